// The program itself started on a machine profile it cannot use: it ends at once with a plain
// non-zero exit and a message on standard error that names the file and the field, or, for a
// name that is no profile, the profiles there are. It never aborts.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Ended
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString errors;
};

Ended runProgramOn(const QString &machine)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSIV_MACHINE", machine);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.remove("TESSIV_CONTROL_PANEL");
    // Nothing may be reached: a program that got past its profile would try the service here.
    env.insert("TESSIV_API_BASE", "https://127.0.0.1:9/");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESSIV_BINARY_DIR "/src/tessiv"), {});
    Ended ended;
    if (!program.waitForStarted() || !program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        ended.errors = QStringLiteral("did not end by itself");
        return ended;
    }
    ended.status = program.exitStatus();
    ended.code = program.exitCode();
    ended.errors = QString::fromUtf8(program.readAllStandardError());
    return ended;
}

TEST(ProgramStart, AnUnusableProfileEndsWithAMessageAndAPlainExit)
{
    ASSERT_TRUE(QFileInfo::exists(TESSIV_BINARY_DIR "/src/tessiv"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(":/machines/mba-m2.json");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QJsonObject profile = QJsonDocument::fromJson(good).object();
    ASSERT_TRUE(profile.contains("model"));
    profile.insert("model", 42);
    const QByteArray wrongModel = QJsonDocument(profile).toJson();

    const struct
    {
        QString machine;
        QStringList said;
    } cases[] = {
        {write("wrong-model.json", wrongModel), {"wrong-model.json", "model"}},
        {write("cut-short.json", good.left(good.size() / 2)), {"cut-short.json", "not JSON"}},
        {"mba-m3", {"mba-m3", "the profiles are", "imac-intel", "mba-m2", "macmini-m4", "mbp15-intel-touchbar"}},
        {dir.filePath("missing.json"), {"missing.json", "the profiles are", "mba-m2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.machine.toStdString());
        const Ended ended = runProgramOn(c.machine);
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.errors.toStdString();
        EXPECT_EQ(ended.code, 1) << ended.errors.toStdString();
        for (const QString &part : c.said)
            EXPECT_TRUE(ended.errors.contains(part)) << part.toStdString() << " in: " << ended.errors.toStdString();
        EXPECT_FALSE(ended.errors.contains("Aborted"));
    }
}

} // namespace

// The program starts without the web engine: the libraries loaded before its main() hold none of
// it (their loading held the main thread before the window could answer), and the web view module
// that holds it loads when a page first needs a web view.
#include "shell/web_engine_module.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(WebEngineModule, TheProgramStartsWithoutTheWebEngineAndLoadsItForAWebView)
{
    // The dynamic loader lists what it would load for the program, and runs none of it.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESSIV_BINARY_DIR "/src/tessiv"), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    const QByteArray loaded = program.readAllStandardOutput();
    ASSERT_TRUE(loaded.contains("libQt6Widgets")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("libQt6WebEngine")) << loaded.toStdString();

    QString error;
    EXPECT_NE(WebEngineModule::load(&error), nullptr) << error.toStdString();
}

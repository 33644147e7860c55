// Keeping a receipt as a new file: numbered free names, nothing replaced, no link followed, private
// from creation, nothing left of a receipt that could not be written whole.
#include "tradein/receipt_file.h"

#include "support/permissions_apply.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The permission bits of a file, not following a link.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// What `save` gives while files of this process can grow to at most `bytes` (a write past it fails
// as on a full disk, without the signal that would end the process).
ReceiptFile::Saved withFileSizeLimit(rlim_t bytes, const std::function<ReceiptFile::Saved()> &save)
{
    rlimit before {};
    if (::getrlimit(RLIMIT_FSIZE, &before) != 0)
        return {{}, QStringLiteral("no file size limit to set"), ReceiptFile::Failure::WriteFailed, {}};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const ReceiptFile::Saved saved = save();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    return saved;
}

} // namespace

TEST(ReceiptFile, NumberedNamesAsBrowsersGiveThem)
{
    const struct
    {
        QString name;
        int n;
        QString numbered;
    } cases[] = {
        {"receipt-P70001.pdf", 1, "receipt-P70001.pdf"},
        {"receipt-P70001.pdf", 2, "receipt-P70001 (2).pdf"},
        {"r.pdf", 17, "r (17).pdf"},
        {"R.PDF", 3, "R (3).PDF"},
        {"statement", 2, "statement (2)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReceiptFile::numberedName(c.name, c.n), c.numbered) << c.name.toStdString() << " " << c.n;
}

// Whatever holds a name (the user's file, the last receipt, a link to a file outside the folder, a
// link to nowhere) stays as it is, and the receipt takes the first free number, private from its
// creation even under a umask that keeps nothing private.
TEST(ReceiptFile, TakenNamesAreKeptAndTheFirstFreeNumberTaken)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir("PDF"));
    const QString folder = home.filePath("PDF");
    const QString outside = home.filePath("bashrc");
    write(outside, "the user's own");
    write(folder + "/r.pdf", "mine");
    ASSERT_TRUE(QFile::link(outside, folder + "/r (2).pdf"));
    ASSERT_TRUE(QFile::link(home.filePath("planted.pdf"), folder + "/r (3).pdf"));

    const mode_t before = ::umask(0);
    const ReceiptFile::Saved first = ReceiptFile::save(folder, "r.pdf", "%PDF first");
    const ReceiptFile::Saved second = ReceiptFile::save(folder, "r.pdf", "%PDF second");
    ::umask(before);

    EXPECT_EQ(first.path, folder + "/r (4).pdf");
    EXPECT_EQ(second.path, folder + "/r (5).pdf");
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_EQ(contents(first.path), "%PDF first");
    EXPECT_EQ(contents(second.path), "%PDF second");
    EXPECT_EQ(modeOf(first.path), mode_t(0600));
    EXPECT_EQ(contents(folder + "/r.pdf"), "mine");
    EXPECT_EQ(contents(outside), "the user's own");
    EXPECT_FALSE(QFileInfo::exists(home.filePath("planted.pdf")));
    EXPECT_TRUE(QFileInfo(folder + "/r (3).pdf").isSymLink());
}

// A folder that is a link, or none at all, takes no receipt; nothing is written where a link leads.
TEST(ReceiptFile, NoReceiptInAFolderThatIsALinkOrMissing)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir("elsewhere"));
    ASSERT_TRUE(QFile::link(home.filePath("elsewhere"), home.filePath("PDF")));
    for (const QString &folder : {home.filePath("PDF"), home.filePath("missing")}) {
        const ReceiptFile::Saved saved = ReceiptFile::save(folder, "r.pdf", "%PDF");
        EXPECT_TRUE(saved.path.isEmpty()) << folder.toStdString();
        EXPECT_FALSE(saved.error.isEmpty()) << folder.toStdString();
    }
    EXPECT_TRUE(QDir(home.filePath("elsewhere")).isEmpty());
}

// A receipt that cannot be written whole (here the file size limit stops it part way) leaves no
// part of itself, and says why.
TEST(ReceiptFile, APartialReceiptIsRemoved)
{
    QTemporaryDir folder;
    const ReceiptFile::Saved saved =
        withFileSizeLimit(8, [&] { return ReceiptFile::save(folder.path(), "r.pdf", QByteArray(4096, 'x')); });

    EXPECT_TRUE(saved.path.isEmpty());
    EXPECT_TRUE(saved.error.startsWith("the receipt cannot be written: ")) << saved.error.toStdString();
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// A receipt not saved says why, as the operator is told it; a folder that cannot take any file (missing, a
// link, not writable) is passed over for the next, while a folder that could be written but did not
// take this receipt (every name taken, no room for it) stops the save there, leaving the next untouched.
TEST(ReceiptFile, AFailureSaysItsCauseAndOnlyAnUnusableFolderIsPassedOver)
{
    using F = ReceiptFile::Failure;
    QTemporaryDir home;
    const QDir dir(home.path());
    for (const char *folder : {"elsewhere", "locked", "full of names", "spare"})
        ASSERT_TRUE(dir.mkdir(folder));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("link")));
    const QString missing = dir.filePath("missing"), link = dir.filePath("link"), locked = dir.filePath("locked"),
                  names = dir.filePath("full of names"), spare = dir.filePath("spare");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    for (int n = 1; n <= ReceiptFile::kMaxNames; ++n)
        write(names + "/" + ReceiptFile::numberedName("r.pdf", n), "taken");
    const PermissionsApply permissions; // also for root

    const struct
    {
        const char *name;
        QStringList folders;
        F failure;
        QString folder; // where it was saved, or where the failure stopped it
    } cases[] = {
        {"missing", {missing}, F::NoFolder, missing},
        {"a link", {link}, F::NoFolder, link},
        {"not writable", {locked}, F::NotWritable, locked},
        {"every name taken", {names}, F::NamesTaken, names},
        {"none at all", {}, F::NoFolder, {}},
        {"passed over", {missing, link, locked, spare}, F::None, spare},
        {"all passed over: the first not writable named", {missing, locked, link}, F::NotWritable, locked},
        {"every name taken stops there", {names, spare}, F::NamesTaken, names},
    };
    for (const auto &c : cases) {
        const ReceiptFile::Saved saved = ReceiptFile::saveInFirst(c.folders, "r.pdf", "%PDF");
        EXPECT_EQ(saved.failure, c.failure) << c.name;
        EXPECT_EQ(saved.folder, c.folder) << c.name;
        EXPECT_EQ(saved.path.isEmpty(), c.failure != F::None) << c.name;
        EXPECT_EQ(saved.error.isEmpty(), c.failure == F::None) << c.name;
        if (c.failure == F::None)
            QFile::remove(saved.path);
    }
    EXPECT_TRUE(QDir(spare).isEmpty());
    EXPECT_TRUE(QDir(locked).isEmpty());
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());

    // No room for it (here the file size limit): said as such, and nothing left behind.
    const ReceiptFile::Saved tooLarge =
        withFileSizeLimit(8, [&] { return ReceiptFile::saveInFirst({spare, names}, "r.pdf", QByteArray(4096, 'x')); });
    EXPECT_EQ(tooLarge.failure, F::NoSpace);
    EXPECT_EQ(tooLarge.folder, spare);
    EXPECT_TRUE(QDir(spare).isEmpty());
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

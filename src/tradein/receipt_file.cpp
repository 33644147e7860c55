#include "tradein/receipt_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReceiptFile {

namespace {

// A file descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now; false when the close reports an error (data that never reached the file).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

QString reason(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

// The failure the operator is told of for a system error met while opening the folder or making or
// writing the file.
Failure failureOf(int error, bool openingFolder)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Failure::NotWritable;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Failure::NoSpace;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return openingFolder ? Failure::NoFolder : Failure::WriteFailed;
    default:
        return Failure::WriteFailed;
    }
}

Saved notSaved(const QString &folder, const char *what, int error, bool openingFolder)
{
    return {{}, reason(what, error), failureOf(error, openingFolder), folder};
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

// Removes the file that was created, but only while its name still stands for it.
void removeCreated(int folder, const QByteArray &name, const struct stat &created)
{
    struct stat named {};
    if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && created.st_dev == named.st_dev
        && created.st_ino == named.st_ino)
        ::unlinkat(folder, name.constData(), 0);
}

} // namespace

QString numberedName(const QString &name, int n)
{
    if (n <= 1)
        return name;
    const QString number = QStringLiteral(" (%1)").arg(n);
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return name + number;
    return name.left(name.size() - 4) + number + name.right(4);
}

Saved save(const QString &folder, const QString &name, const QByteArray &data)
{
    // The folder is opened once and every name is made in what was opened: a folder swapped for a
    // link after this point is not followed.
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return notSaved(folder, "the folder cannot be opened", errno, true);
    for (int n = 1; n <= kMaxNames; ++n) {
        const QString candidate = numberedName(name, n);
        const QByteArray encoded = QFile::encodeName(candidate);
        // Exclusive creation fails on any name that exists, a link (even a dangling one) included.
        int fd = -1;
        do
            fd = ::openat(dir.get(), encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return notSaved(folder, "the receipt cannot be created", errno, false);
        Descriptor file(fd);
        struct stat created {};
        const bool known = ::fstat(file.get(), &created) == 0;
        bool written = writeAll(file.get(), data);
        int error = written ? 0 : errno;
        // A close that fails may have lost what was written.
        if (!file.close() && written) {
            written = false;
            error = errno;
        }
        if (written)
            return {QDir(folder).filePath(candidate), {}, Failure::None, folder};
        if (known)
            removeCreated(dir.get(), encoded, created);
        return notSaved(folder, "the receipt cannot be written", error, false);
    }
    return {{}, QStringLiteral("no free name for the receipt"), Failure::NamesTaken, folder};
}

Saved saveInFirst(const QStringList &folders, const QString &name, const QByteArray &data)
{
    Saved last{{}, QStringLiteral("no folder for the receipt"), Failure::NoFolder, {}};
    for (const QString &folder : folders) {
        Saved saved = save(folder, name, data);
        if (saved.failure != Failure::NoFolder && saved.failure != Failure::NotWritable)
            return saved;
        // An unwritable folder tells more than a missing one, and the first such is named.
        if (last.failure == Failure::NoFolder)
            last = std::move(saved);
    }
    return last;
}

} // namespace ReceiptFile

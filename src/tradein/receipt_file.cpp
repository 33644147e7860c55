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
        return {{}, reason("the folder cannot be opened", errno)};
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
            return {{}, reason("the receipt cannot be created", errno)};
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
            return {QDir(folder).filePath(candidate), {}};
        if (known)
            removeCreated(dir.get(), encoded, created);
        return {{}, reason("the receipt cannot be written", error)};
    }
    return {{}, QStringLiteral("no free name for the receipt")};
}

} // namespace ReceiptFile

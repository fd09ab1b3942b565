#include "platform/file_write.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool fail(QString* why, const QString& path, int error) {
    if (why) *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

// Writes everything, then closes; the first error wins and the descriptor is closed either way.
int writeAllAndClose(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0 && !error) error = errno;
    return error;
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* why) {
    if (path.isEmpty()) return fail(why, path, ENOENT);
    QByteArray target = QFile::encodeName(path);
    struct stat st {};
    if (::stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            // Never replace a device or a pipe: hand it the bytes where it is.
            const int fd = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return fail(why, path, errno);
            const int error = writeAllAndClose(fd, bytes);
            return error ? fail(why, path, error) : true;
        }
        // Rename over the link's target, so the link stays a link.
        if (char* real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(why, path, errno);
    // The replacement keeps the permissions of the file it replaces, or the
    // usual ones for a new file.
    const mode_t mode = st.st_mode ? (st.st_mode & 07777) : [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    ::fchmod(fd, mode);
    int error = writeAllAndClose(fd, bytes);
    if (!error && ::rename(temp.constData(), target.constData()) != 0) error = errno;
    if (error) {
        ::unlink(temp.constData());
        return fail(why, path, error);
    }
    return true;
}

bool writeNewFile(const QString& path, const QByteArray& bytes, bool* exists, QString* why) {
    if (exists) *exists = false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST && exists) *exists = true;
        return fail(why, path, errno);
    }
    const int error = writeAllAndClose(fd, bytes);
    if (error) {
        ::unlink(name.constData());
        return fail(why, path, error);
    }
    return true;
}

}  // namespace platform

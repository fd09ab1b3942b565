/*
 * Turns a path into a descriptor or into bytes, refusing whatever is not a regular file.
 * openRegularFile() checks the type by name, opens, checks the descriptor again and puts it back
 * into blocking mode; readRegularFile() then reads from it in chunks up to a limit and closes it.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Returns -1 so that openRegularFile() can report and return in one statement; a null `why` drops
// the text.
int fail(QString* why, const QString& path, const QString& reason) {
    if (why) *why = QStringLiteral("%1: %2").arg(path, reason);
    return -1;
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

int openRegularFile(const QString& path, QString* why) {
    const QByteArray name = QFile::encodeName(path);
    // A NUL inside the name would end the C string early: "a\0b" would open "a".
    if (name.isEmpty() || name.contains('\0')) return fail(why, path, QStringLiteral("not a file name"));
    struct stat st {};
    // The type first: opening a pipe or a device has effects of its own.
    if (::stat(name.constData(), &st) != 0) return fail(why, path, errorText(errno));
    if (!S_ISREG(st.st_mode)) return fail(why, path, QStringLiteral("not a regular file"));
    // Non-blocking all the same: the name may have been replaced since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(why, path, errorText(errno));
    // fstat() asks about the file really opened, whatever the name points to by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(why, path, QStringLiteral("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* why) {
    const int fd = openRegularFile(path, why);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    char buffer[64 * 1024];
    // Reaching the limit is no error: a longer file is cut silently, and a limit of 0 gives an
    // empty array.
    while (bytes.size() < maxBytes) {
        // With maxBytes 100000 the first read asks for 65536 bytes and, if that is filled, the
        // second for 34464.
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(sizeof buffer, maxBytes - bytes.size())));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Reported before close(), which may overwrite errno.
            fail(why, path, errorText(errno));
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace platform

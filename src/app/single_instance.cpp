/*
 * Turns the session's display into a file name and takes a non-blocking flock on that file in the
 * first folder that can be used. acquire() walks the folders, skips those privateFolder() rejects
 * and lets lockAt() decide: a lock held elsewhere ends the walk, an unusable path moves it on. fd_
 * carries the state: from 0 up, the lock is ours until the destructor closes it. heldByAnother()
 * makes the same walk with a descriptor of its own, and the two must build the same path or they
 * would look at different files.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <QFileInfo>
#include <cctype>

namespace app {
namespace {

// Readable and injective: every byte outside [A-Za-z0-9._-] as %XX.
QString fileSafe(const QString& s) {
    // A slash becomes %2F, so a key cannot leave its folder, and "%" itself becomes %25, which
    // keeps two different inputs from meeting in one name.
    QString out;
    for (const char c : s.toUtf8()) {
        if (std::isalnum(uchar(c)) || c == '.' || c == '_' || c == '-') out += QLatin1Char(c);
        else out += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// "localhost:10.0" gives x11-localhost-10 and ":85" gives x11--85, the host being empty. Text of
// another form is kept whole, only escaped.
QString x11Key(const QString& display) {
    // [host]:number[.screen]; "unix" is the local socket, as is no host.
    static const QRegularExpression form(QStringLiteral(R"(^(.*):(\d+)(?:\.\d+)?$)"));
    const auto m = form.match(display);
    if (!m.hasMatch()) return QStringLiteral("x11-") + fileSafe(display);
    QString host = m.captured(1).toLower();
    if (host == QLatin1String("unix")) host.clear();
    const QString number = QString::number(m.captured(2).toULongLong());
    return QStringLiteral("x11-") + fileSafe(host) + QLatin1Char('-') + number;
}

QString waylandKey(const QString& display, const QString& runtimeDir) {
    QString path = display;
    if (!path.startsWith(QLatin1Char('/')) && !runtimeDir.isEmpty()) path = runtimeDir + QLatin1Char('/') + path;
    path = QDir::cleanPath(path);
    if (!runtimeDir.isEmpty()) {
        // The closing slash makes this a match on whole folder names: /run/user/10 is no prefix of
        // /run/user/1000/wayland-1. A socket outside the runtime folder keeps its full path in the
        // key.
        const QString base = QDir::cleanPath(runtimeDir) + QLatin1Char('/');
        if (path.startsWith(base)) path = path.mid(base.size());
    }
    return QStringLiteral("wayland-") + fileSafe(path);
}

// A folder of ours alone: a real directory (not a link), owned by us,
// that no one else may write. Created 0700 when missing.
bool privateFolder(const QString& folder) {
    const QByteArray f = QFile::encodeName(folder);
    if (f.isEmpty() || f[0] != '/') return false;
    if (::mkdir(f.constData(), 0700) != 0 && errno != EEXIST) {
        // A missing parent (a fresh cache folder): make it, then ours.
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(folder).path()) || ::mkdir(f.constData(), 0700) != 0)
            return false;
    }
    // An existing entry got past mkdir and is judged here. lstat reports a link as a link, so one
    // pointing at a good folder fails S_ISDIR. Mode 0755 passes, 0775 does not.
    struct stat st {};
    if (::lstat(f.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QStringList defaultFolders() {
    QStringList folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/'))) folders << runtime;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.startsWith(QLatin1Char('/'))) cache = QDir::homePath() + "/.cache";
    folders << cache + "/kirune-shot";
    // /tmp is shared by all users, so the user id keeps their folders apart.
    folders << QStringLiteral("/tmp/kirune-shot-%1").arg(::geteuid());
    return folders;
}

enum class Outcome { held, taken, unusable };

// Opens (creating when needed) and locks the file. Whatever sits under the
// name in our own folder (a link, a directory, a file we may not open) is
// cleared away once and the name used again.
Outcome lockAt(const QString& path, int* fd) {
    const QByteArray p = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW makes a link fail to open, O_NONBLOCK keeps a FIFO from blocking the start,
        // and O_CLOEXEC keeps a program we start from inheriting the descriptor and the lock with
        // it.
        const int f = ::open(p.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat st {};
        if (f >= 0 && ::fstat(f, &st) == 0 && S_ISREG(st.st_mode)) {
            if (::flock(f, LOCK_EX | LOCK_NB) == 0) {
                *fd = f;
                return Outcome::held;
            }
            // Saved first, since close() may overwrite errno.
            const int e = errno;
            ::close(f);
            return e == EWOULDBLOCK ? Outcome::taken : Outcome::unusable;
        }
        if (f >= 0) ::close(f);
        // unlink takes files, links and FIFOs, rmdir an empty directory, and the recursive removal
        // a filled one.
        if (::unlink(p.constData()) != 0 && ::rmdir(p.constData()) != 0 &&
            !QDir(path).removeRecursively())
            return Outcome::unusable;
    }
    return Outcome::unusable;
}

}  // namespace

QString sessionKey(const QString& x11Display, const QString& waylandDisplay, const QString& runtimeDir) {
    // The X display wins when both are set, so such a session has one key whichever way it is
    // reached.
    if (!x11Display.isEmpty()) return x11Key(x11Display);
    if (!waylandDisplay.isEmpty()) return waylandKey(waylandDisplay, runtimeDir);
    return QStringLiteral("none");
}

QString sessionKey() {
    return sessionKey(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                      qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

SingleInstance::SingleInstance(const QString& key, QStringList folders)
    : key_(key), folders_(folders.isEmpty() ? defaultFolders() : std::move(folders)) {}

SingleInstance::~SingleInstance() {
    // Closing releases the lock; the file stays where it is.
    if (fd_ >= 0) ::close(fd_);
}

bool SingleInstance::acquire() {
    // Must come first: flock belongs to the open descriptor, so opening the file again would find
    // our own lock and report it taken.
    if (fd_ >= 0) return true;
    // One byte fewer is passed on below, so the name ends in a zero even when it is cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    for (const QString& folder : folders_) {
        if (!privateFolder(folder)) continue;
        // The host in the name: a home folder may be shared between machines.
        const QString path = folder + "/kirune-shot-" + key_ + "@" + fileSafe(QString::fromLocal8Bit(host)) + ".lock";
        switch (lockAt(path, &fd_)) {
        case Outcome::held: path_ = path; return true;
        // No further folder is tried, as a lock gained there would let two copies run.
        case Outcome::taken: return false;
        case Outcome::unusable: break;
        }
    }
    std::fprintf(stderr, "kirune-shot: no lock could be made against a second copy (%s); starting anyway.\n",
                 qPrintable(folders_.join(", ")));
    // fd_ is still -1 and path_ empty here, which is how an unguarded run differs from a held
    // lock.
    return true;
}

bool SingleInstance::heldByAnother() {
    if (fd_ >= 0) return false;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    for (const QString& folder : folders_) {
        if (!privateFolder(folder)) continue;
        const QString path = folder + "/kirune-shot-" + key_ + "@" + fileSafe(QString::fromLocal8Bit(host)) + ".lock";
        int fd = -1;
        switch (lockAt(path, &fd)) {
        // The lock was free, so it is given back at once; fd_ and path_ stay untouched.
        case Outcome::held: ::close(fd); return false;
        case Outcome::taken: return true;
        case Outcome::unusable: break;
        }
    }
    return false;
}

}  // namespace app

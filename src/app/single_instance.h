#pragma once
// One running copy per user and display: an flock on a file in a folder only
// the user can write, held on an open descriptor for the life of the
// process, so the kernel lets go of it when the process dies, however it
// dies. What the file holds is never read.
#include <QString>
#include <QStringList>

namespace app {

// The display a session runs on, as one file-name-safe key: the X display
// as host and display number (":85", ":85.0" and "unix:85" are one display,
// the screen is not part of it); without an X display, the Wayland socket
// (`wayland-1` and "$XDG_RUNTIME_DIR/wayland-1" are one). Empty values count
// as unset.
QString sessionKey(const QString& x11Display, const QString& waylandDisplay, const QString& runtimeDir);
// The key of this process's environment.
QString sessionKey();

class SingleInstance {
public:
    // `key`: the display the copy runs on (sessionKey()). `folders`: where
    // the lock may live, tried in order; empty: the user's runtime folder,
    // else a private folder in the user's cache, else one in /tmp, each
    // used only when it is the user's own and closed to everyone else.
    explicit SingleInstance(const QString& key, QStringList folders = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another live process holds the lock. Where no lock
    // can be made at all this copy runs unguarded (said on standard error)
    // rather than never starting.
    bool acquire();
    // Another live process holds the lock now (asked without taking it).
    bool heldByAnother();
    // The lock file in use; empty before acquire() or when running unguarded.
    const QString& path() const { return path_; }

private:
    QString key_;
    QStringList folders_;
    QString path_;
    int fd_ = -1;
};

}  // namespace app

#pragma once
// A benchmark's stop watch on a save folder: the moment a PNG written there
// is closed.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QString>

namespace bench {

// Waits until a PNG is closed after writing in the folder `fd` watches
// (IN_CLOSE_WRITE on `dir`); its path, or empty on timeout.
inline QString waitClosed(int fd, const QString& dir, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    alignas(inotify_event) char buf[4096];
    while (t.elapsed() < timeoutMs) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < n;) {
            auto* e = reinterpret_cast<inotify_event*>(buf + i);
            if ((e->mask & IN_CLOSE_WRITE) && e->len) {
                const QString name = QString::fromUtf8(e->name);
                if (name.endsWith(".png")) return dir + "/" + name;
            }
            i += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return {};
}

}  // namespace bench

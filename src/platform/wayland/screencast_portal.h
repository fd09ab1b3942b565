#pragma once
// A screen cast of one monitor through the desktop portal's ScreenCast
// interface, read over PipeWire. The desktop asks once which screen to share;
// the restore token it gives back (persist_mode 2, kept in the settings
// store under "screencastRestoreToken") lets every later session start
// without a dialog.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class SettingsStore;
}

namespace platform::wayland {

class PipeWireStream;

// How the pointer comes with a cast: left out, drawn into the frames by the
// desktop, or beside them as metadata for us to draw.
enum class CastCursor { hidden, embedded, metadata };

class ScreenCastSession {
public:
    // The portal offers org.freedesktop.portal.ScreenCast (version read, with a bounded wait).
    static bool available();
    // A restore token is kept: the desktop's consent was given before, and
    // a session opens without a dialog (unless the user revoked it since).
    static bool consentKept();
    // The same, as `store` keeps it (before the settings are installed).
    static bool consentKept(const SettingsStore& store);
    // Opens a session on one monitor with the pointer drawn into the frames
    // (`cursor`) or left out (stills). `done` runs once on the main thread
    // with the session, or with none and the reason. Main thread only.
    static void open(bool cursor, std::function<void(std::shared_ptr<ScreenCastSession>, QString error)> done);
    // The same with the pointer as asked, where the desktop offers that mode
    // (metadata falls back to embedded, embedded to hidden: cursor() tells),
    // frames read from shared memory or DMA-BUF, at most `maxFps` asked of the
    // desktop (0: its own rate).
    static void open(CastCursor cursor, double maxFps,
                     std::function<void(std::shared_ptr<ScreenCastSession>, QString error)> done);

    ~ScreenCastSession();
    ScreenCastSession(const ScreenCastSession&) = delete;
    ScreenCastSession& operator=(const ScreenCastSession&) = delete;

    // The next complete frame (see PipeWireStream::nextFrame). Any thread
    // may call; it waits at most `timeoutMs`. None once the session ended
    // (closed by us, by the desktop or by the user).
    std::optional<QImage> nextFrame(int timeoutMs, QString* why);
    // The monitor's size in pixels.
    QSize size() const;
    // How the pointer comes in this session.
    CastCursor cursor() const;
    // Where the shared monitor lies in the desktop's layout, where the portal says.
    std::optional<QPoint> position() const;
    // The stream itself, for readers that follow it frame by frame; null once closed.
    std::shared_ptr<PipeWireStream> stream() const;
    // Ends the stream and the portal session. Main thread.
    void close();

    struct Private;

private:
    ScreenCastSession();
    std::shared_ptr<Private> d;
};

}  // namespace platform::wayland

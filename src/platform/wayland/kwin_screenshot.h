#pragma once
// Stills through KWin's own screenshot interface (org.kde.KWin.ScreenShot2):
// no dialog and no file, the raw pixels come through a pipe. KWin lets only
// programs whose desktop entry names the interface in
// X-KDE-DBUS-Restricted-Interfaces use it (ours does, once installed).
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace platform::wayland {

class KWinScreenshot {
public:
    // KWin offers the interface on the session bus (its version read, with a bounded wait).
    static bool available();
    // The whole workspace (`output` empty) or the output of that name
    // ("DP-1"), without the pointer. `done` runs once on the main thread.
    static void take(const QString& output, std::function<void(std::optional<QImage>, QString error)> done);
};

}  // namespace platform::wayland

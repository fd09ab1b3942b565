#pragma once
// Stills through the desktop portal's Screenshot interface, without its
// interactive dialog. The desktop asks for consent once (GNOME and KDE keep
// the answer in their permission store); after that no dialog shows.
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace platform::wayland {

class PortalScreenshot {
public:
    // The portal offers org.freedesktop.portal.Screenshot on the session bus
    // (its version read, with a bounded wait).
    static bool available();
    // A picture of the whole desktop, or the reason there is none. `done`
    // runs once on the main thread. The file the portal wrote is ours, not
    // the user's: it is read and then removed.
    static void take(std::function<void(std::optional<QImage>, QString error)> done);
    // What the desktop's permission store says of our screenshots: true
    // once granted, false once refused, none while never asked (or the
    // store cannot be read). A bounded wait.
    static std::optional<bool> consent();
};

}  // namespace platform::wayland

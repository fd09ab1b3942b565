#pragma once
// Which kind of Wayland desktop runs, from what the session tells every
// client: each kind offers its own best paths to the screen and the keys.
#include <QString>

namespace platform::wayland {

enum class WaylandDesktop { wlroots, gnome, kde, other };

// From XDG_CURRENT_DESKTOP (and SWAYSOCK, which only sway sets).
WaylandDesktop currentDesktop();
WaylandDesktop desktopFrom(const QString& currentDesktop, bool swaySocket);

}  // namespace platform::wayland

/*
 * Sorts the session into a kind of desktop by the names in XDG_CURRENT_DESKTOP, where the first
 * known name decides: "ubuntu:GNOME" is settled by "ubuntu".
 */
#include "platform/wayland/wayland_desktop.h"

#include <QStringList>

namespace platform::wayland {

WaylandDesktop desktopFrom(const QString& currentDesktop, bool swaySocket) {
    // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first.
    for (const QString& part : currentDesktop.split(':', Qt::SkipEmptyParts)) {
        const QString d = part.trimmed().toLower();
        if (d == "gnome" || d == "gnome-classic" || d == "ubuntu" || d == "unity") return WaylandDesktop::gnome;
        if (d == "kde" || d == "plasma") return WaylandDesktop::kde;
        if (d == "sway" || d == "hyprland" || d == "river" || d == "wayfire" || d == "labwc" || d == "wlroots" ||
            d == "niri")
            return WaylandDesktop::wlroots;
    }
    // Reached when the list is empty or holds no known name; a known name outweighs the socket, so
    // "KDE" gives kde even with SWAYSOCK set.
    return swaySocket ? WaylandDesktop::wlroots : WaylandDesktop::other;
}

WaylandDesktop currentDesktop() {
    return desktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), !qEnvironmentVariableIsEmpty("SWAYSOCK"));
}

}  // namespace platform::wayland

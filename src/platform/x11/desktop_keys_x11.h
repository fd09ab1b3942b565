#pragma once
// Picks the running desktop's screenshot shortcuts at start.
#include <QString>
#include <memory>

#include "platform/desktop_keys.h"

namespace platform::x11 {

// From XDG_CURRENT_DESKTOP ("ubuntu:GNOME", "KDE"): GNOME's when its schemas
// are installed, Plasma's, or none for any other desktop.
std::shared_ptr<DesktopBindings> desktopBindings(const QString& currentDesktop);

// The preferences store to install: the desktop's shortcuts over the files.
std::shared_ptr<Preferences> desktopKeysPreferences();

}  // namespace platform::x11

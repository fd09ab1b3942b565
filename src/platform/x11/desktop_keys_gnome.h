#pragma once
// GNOME's screenshot keybindings in GSettings (org.gnome.shell.keybindings,
// and org.gnome.settings-daemon.plugins.media-keys where it still has them).
// GSettings puts a change into effect at once.
#include <QString>
#include <memory>
#include <optional>

#include "platform/desktop_keys.h"

namespace platform::x11 {

struct GSettingsSource {
    // A folder of compiled schemas; the system's schemas when empty.
    QString schemaDir;
    // A key file to keep the values in; the default backend when empty.
    QString keyfile;
};

// None when neither schema with screenshot keys is installed.
std::shared_ptr<DesktopBindings> gnomeBindings(const GSettingsSource& source = {});

// The parser of GTK accelerators ("<Shift>Print", "<Primary><Alt>4").
std::optional<QKeyCombination> parseGtkAccelerator(const QString& text);

}  // namespace platform::x11

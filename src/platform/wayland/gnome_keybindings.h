#pragma once
// GNOME's custom keyboard shortcuts (Settings → Keyboard → Custom
// Shortcuts), kept in GSettings: the media-keys "custom-keybindings" list of
// paths and one relocatable custom-keybinding schema at each path. We add,
// change and remove only our own entries, at paths
// .../custom-keybindings/kirune-shot-<n>/; the user's other entries stay
// exactly as they are. The GSettings backend is the session's own (dconf,
// or whatever GSETTINGS_BACKEND names). Main thread only.
#include <QString>
#include <vector>

namespace platform::wayland {

struct GnomeKeybinding {
    QString name;     // shown in GNOME's settings
    QString binding;  // GTK accelerator text, "<Ctrl><Shift>3"
    QString command;  // run by the desktop when the keys are pressed

    bool operator==(const GnomeKeybinding&) const = default;
};

// The schemas are installed (gnome-settings-daemon's media-keys plugin).
bool gnomeKeybindingsAvailable();
// Makes our entries exactly `bindings`, in that order: ours beyond them are
// removed. False (with the reason) when a value is unusable or the schemas
// are missing; nothing is written then.
bool writeGnomeKeybindings(const std::vector<GnomeKeybinding>& bindings, QString* why);
// Removes every entry of ours.
bool removeGnomeKeybindings(QString* why);
// Our entries, in the order of the list.
std::vector<GnomeKeybinding> readGnomeKeybindings();

}  // namespace platform::wayland

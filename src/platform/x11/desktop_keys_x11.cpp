/*
 * Matches the desktop's name list against GNOME first and KDE second, then puts the shortcuts
 * found over the file preferences.
 */
#include "platform/x11/desktop_keys_x11.h"

#include <QProcessEnvironment>

#include "platform/x11/desktop_keys_gnome.h"
#include "platform/x11/desktop_keys_kde.h"

namespace platform::x11 {

std::shared_ptr<DesktopBindings> desktopBindings(const QString& currentDesktop) {
    // "ubuntu:GNOME" becomes UBUNTU and GNOME, so whole entries are compared, whatever their case.
    const QStringList names = currentDesktop.toUpper().split(':', Qt::SkipEmptyParts);
    if (names.contains("GNOME")) return gnomeBindings();
    if (names.contains("KDE")) return kdeBindings(kdeShortcutFile());
    return nullptr;
}

std::shared_ptr<Preferences> desktopKeysPreferences() {
    const QString desktop = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return desktopPreferences(desktopBindings(desktop), filePreferences());
}

}  // namespace platform::x11

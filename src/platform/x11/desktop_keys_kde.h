#pragma once
// Plasma's screenshot tool shortcuts in kglobalshortcutsrc, put into effect
// through the global shortcut service (org.kde.kglobalaccel) when it runs.
#include <QDBusConnection>
#include <QString>
#include <optional>
#include <memory>

#include "platform/desktop_keys.h"

namespace platform::x11 {

// `config` is the shortcut file; `bus` the one the service is on, none to
// keep to the file alone.
std::shared_ptr<DesktopBindings> kdeBindings(const QString& config,
                                             std::optional<QDBusConnection> bus = QDBusConnection::sessionBus());

// The user's own shortcut file.
QString kdeShortcutFile();

}  // namespace platform::x11

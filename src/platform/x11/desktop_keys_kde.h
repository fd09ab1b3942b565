#pragma once
// Plasma's screenshot tool shortcuts in kglobalshortcutsrc, put into effect
// through the global shortcut service (org.kde.kglobalaccel) when it runs.
#include <QString>
#include <memory>

#include "platform/desktop_keys.h"

namespace platform::x11 {

// `config` is the shortcut file; `useService` false keeps to the file alone.
std::shared_ptr<DesktopBindings> kdeBindings(const QString& config, bool useService = true);

// The user's own shortcut file.
QString kdeShortcutFile();

}  // namespace platform::x11

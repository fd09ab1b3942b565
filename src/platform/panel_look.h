#pragma once
// What the desktop says about the panel that shows our tray icon, so that
// the icon's single ink reads on it.
#include <QColor>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class PanelLook {
public:
    virtual ~PanelLook() = default;
    // The ink the desktop asks tray icons to use, or none when it says
    // nothing. `done` runs once, on the main thread, possibly later.
    virtual void ink(std::function<void(std::optional<QColor>)> done) = 0;
};

PanelLook& panelLook();
void setPanelLook(std::shared_ptr<PanelLook> service);

}  // namespace platform

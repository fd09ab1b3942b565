#pragma once
// The panel's ink on X11: the XEmbed tray's own foreground colour
// (_NET_SYSTEM_TRAY_COLORS on the tray manager) where it sets one, else the
// desktop's light or dark preference from the settings portal.
#include "platform/panel_look.h"

namespace platform::x11 {

class X11PanelLook final : public PanelLook {
public:
    void ink(std::function<void(std::optional<QColor>)> done) override;
};

// The normal foreground of a _NET_SYSTEM_TRAY_COLORS value (twelve 16-bit
// channels: normal, error, warning, success); none when it is too short.
std::optional<QColor> trayForeground(const std::vector<uint32_t>& colors);
// The ink for a portal "color-scheme" value: 1 prefers dark (white ink),
// 2 prefers light (black ink), anything else says nothing.
std::optional<QColor> inkForScheme(uint32_t scheme);

}  // namespace platform::x11

// The panel's ink from what the desktop says.
#include <gtest/gtest.h>

#include "platform/x11/panel_look_x11.h"

namespace {

using platform::x11::inkForScheme;
using platform::x11::trayForeground;

TEST(PanelLook, TrayColoursGiveTheirNormalForegroundInSixteenBitChannels) {
    // normal (0xFFFF, 0x8000, 0x0000), then error, warning, success.
    const std::vector<uint32_t> colors = {0xFFFF, 0x8000, 0x0000, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0};
    EXPECT_EQ(trayForeground(colors), QColor(255, 128, 0));
    EXPECT_EQ(trayForeground({0x1200, 0x3400}), std::nullopt) << "too short to hold a colour";
}

TEST(PanelLook, ColourSchemeDarkGivesWhiteLightGivesBlackOtherwiseNothing) {
    EXPECT_EQ(inkForScheme(1), QColor(Qt::white));
    EXPECT_EQ(inkForScheme(2), QColor(Qt::black));
    EXPECT_EQ(inkForScheme(0), std::nullopt);
    EXPECT_EQ(inkForScheme(7), std::nullopt);
}

}  // namespace

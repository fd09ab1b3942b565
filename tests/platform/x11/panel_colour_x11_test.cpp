// The tray's colour read through the capture service on the test display.
#include <gtest/gtest.h>

#include "platform/backends.h"
#include "platform/panel_colour.h"
#include "support/wait.h"
#include "support/x11_window.h"

namespace {

// Foreign windows play a tray strip and its icon, and findPanelColour() must answer with the
// strip's colour, not the icon's. Without an icon rectangle or a desktop name it must answer that
// there is none.
TEST(PanelColourX11, IsReadFromThePixelsAroundTheIcon) {
    QString why;
    ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    qunsetenv("XDG_CURRENT_DESKTOP");
    for (uint32_t tray : {0xEEEEECu, 0x282830u}) {
        // A tray strip with a glyph of the opposite tone in the icon's place.
        testsupport::ForeignWindow strip(QRect(600, 300, 120, 30), tray);
        testsupport::ForeignWindow icon(QRect(650, 307, 16, 16), tray == 0xEEEEECu ? 0x000000u : 0xFFFFFFu);
        ASSERT_TRUE(testsupport::waitUntil([&] { return strip.viewable() && icon.viewable(); }));
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // a colour.
        std::optional<std::optional<QColor>> answer;
        // The rectangle reaches 4 pixels past the 16x16 icon on each side, so strip pixels lie
        // inside it.
        platform::findPanelColour(QRect(646, 303, 24, 24), [&](std::optional<QColor> c) { answer = c; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ((*answer)->rgb() & 0xFFFFFF, tray);
    }
}

TEST(PanelColourX11, WithoutAnIconRectangleOnlyTheDesktopSays) {
    QString why;
    ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    qunsetenv("XDG_CURRENT_DESKTOP");
    std::optional<std::optional<QColor>> answer;
    platform::findPanelColour(QRect(), [&](std::optional<QColor> c) { answer = c; });
    // No waiting here: the callback must run before findPanelColour() returns.
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
}

}  // namespace

// Tool tips over a panel that never takes the focus, on the test display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QToolTip>

#include "kit/buttons.h"
#include "kit/hud_panel.h"
#include "platform/backends.h"
#include "support/wait.h"

namespace {

// Qt by default shows tool tips only in active windows, so this needs a panel that shows its tip
// although all its flags keep the focus away. The check for inactivity is made before and after
// the tip, since a panel that took the focus would get its tip the ordinary way and prove nothing.
TEST(HudPanelToolTip, ShowsOverAPanelThatIsNeverActive) {
    QString why;
    ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    kit::HudPanel panel(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    panel.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel.setGeometry(300, 300, 120, 60);
    kit::SymbolButton* button = kit::iconButton("folder", "ファイルマネージャで表示", {}, false, &panel);
    button->move(40, 16);
    panel.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel.isVisible() && button->isVisible(); }));
    ASSERT_FALSE(panel.isActiveWindow());
    QCursor::setPos(button->mapToGlobal(QPoint(10, 10)));
    // The second position is still inside the button, so it arrives as a move over it, which
    // starts the tip's delay.
    QCursor::setPos(button->mapToGlobal(QPoint(20, 14)));
    EXPECT_TRUE(testsupport::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), "ファイルマネージャで表示");
    EXPECT_FALSE(panel.isActiveWindow());
    // Tip and pointer are shared by the whole process, so both are put away for later tests.
    QToolTip::hideText();
    QCursor::setPos(10, 10);
}

}  // namespace

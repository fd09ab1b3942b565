#include "app/app.h"

#include <QApplication>
#include <cstdio>

#include "shortcuts/app_icon.h"

namespace app {
namespace {

// Most Linux panels are dark; the tray cannot tell us its colour.
const QColor kAssumedPanel(40, 40, 44);

}  // namespace

App::App() {
    QAction* quit = menu_.addAction("終了");
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    tray_.setIcon(AppIcon::menuImage().icon(AppIcon::menuInk(kAssumedPanel)));
    tray_.setToolTip("きるねショット");
    tray_.setContextMenu(&menu_);
    tray_.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fprintf(stderr, "kirune-shot: this desktop shows no tray; the shortcuts still work.\n");
}

}  // namespace app

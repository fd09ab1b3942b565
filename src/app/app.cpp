#include "app/app.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace app {
namespace {

// A stand-in until the application icon is drawn: a rounded frame with a lens.
QIcon placeholderIcon() {
    QImage img(44, 44, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.drawRoundedRect(QRectF(5, 11, 34, 24), 5, 5);
    p.drawEllipse(QPointF(22, 23), 6.5, 6.5);
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

}  // namespace

App::App() {
    QAction* quit = menu_.addAction("終了");
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    tray_.setIcon(placeholderIcon());
    tray_.setToolTip("きるねショット");
    tray_.setContextMenu(&menu_);
    tray_.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fprintf(stderr, "kirune-shot: this desktop shows no tray; the shortcuts still work.\n");
}

}  // namespace app

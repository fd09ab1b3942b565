/*
 * Detects an X11 compositing manager and draws a rounded panel to suit. The answer is taken once,
 * in the constructor, and kept in translucent_, which then decides the background attribute, the
 * fill, the painting and the window mask together.
 */
#include "output/hud_panel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cstdlib>
#include <cstring>

#include "platform/x11/connection.h"

bool compositingActive() {
    // Other Qt platforms count as not composited, so panels there are opaque and masked.
    if (QGuiApplication::platformName() != "xcb") return false;
    platform::x11::Connection c;
    if (!c.ok()) return false;
    // The default screen of the display; Qt's xcb platform uses the same.
    const char* display = std::getenv("DISPLAY");
    int screen = 0;
    if (display) {
        const char* dot = std::strrchr(display, '.');
        const char* colon = std::strrchr(display, ':');
        // The dot must come after the colon to be a screen number: ":0.1" gives 1, ":0" keeps 0,
        // and the dots in a host name are ignored.
        if (dot && colon && dot > colon) screen = std::atoi(dot + 1);
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t atom = c.atom(name.constData());
    platform::x11::Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), atom), nullptr));
    // A failed request leaves no reply and counts as no compositor.
    return r && r->owner != XCB_NONE;
}

HudPanel::HudPanel(Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags | Qt::FramelessWindowHint), translucent_(compositingActive()) {
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);
}

void HudPanel::setCornerRadius(double radius) {
    radius_ = radius;
    updateShape();
    update();
}

QColor HudPanel::fill() const { return translucent_ ? QColor(30, 30, 32, 214) : QColor(38, 38, 40); }

void HudPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Source mode writes the fill's alpha of 214 as it is, instead of blending it with what the
    // pixels already hold.
    if (translucent_) p.setCompositionMode(QPainter::CompositionMode_Source);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    // The whole rectangle is filled here because the mask from updateShape() cuts the corners.
    if (!translucent_) p.fillRect(rect(), fill());
    else p.fillPath(path, fill());
    // Back to blending, or the faint outline would replace the fill beneath it.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1 px line inside the widget: at width 100 it runs from 0.5 to
    // 99.5 and covers whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

// The mask is built from rect(), so each new size needs a new one.
void HudPanel::resizeEvent(QResizeEvent*) { updateShape(); }

void HudPanel::updateShape() {
    if (translucent_) {
        clearMask();
        return;
    }
    // Without a compositor the corners are cut by the window's shape.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

/*
 * Converts Qt's screens and pointer position to global coordinates, with the primary screen's
 * geometry as the reference of each conversion. Nothing is cached, so each call sees the screens
 * as Qt has them at that moment. pixelsToGlobal starts from X pixels instead and works on a list
 * the caller passes in, which must have the primary screen first, as screens() builds it.
 */
#include "platform/x11/screens_qt.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/geometry.h"

namespace platform::x11 {

uint32_t displayNumber(const QString& screenName) {
    // The seed is fixed so that the number does not hang on a per-process one. The cast keeps the
    // low 32 bits, which can be 0 even for a nonzero hash.
    const uint32_t h = uint32_t(qHash(screenName, 0x6b69726e));
    return h ? h : 1;
}

namespace {

QRectF primaryRect() {
    QScreen* p = QGuiApplication::primaryScreen();
    return p ? QRectF(p->geometry()) : QRectF();
}

Screen describe(QScreen* s, const QRectF& primary) {
    Screen out;
    out.name = s->name();
    out.number = displayNumber(s->name());
    out.frame = toGlobal(QRectF(s->geometry()), primary);
    out.visibleFrame = toGlobal(QRectF(s->availableGeometry()), primary);
    out.scale = s->devicePixelRatio();
    // Qt keeps a screen's native top-left and scales its size.
    out.pixelGeometry = QRect(s->geometry().topLeft(), (QSizeF(s->geometry().size()) * out.scale).toSize());
    return out;
}

}  // namespace

std::vector<Screen> QtScreenService::screens() const {
    std::vector<Screen> out;
    const QRectF primary = primaryRect();
    QScreen* first = QGuiApplication::primaryScreen();
    // The primary goes first because pixelsToGlobal takes the front entry as its reference.
    if (first) out.push_back(describe(first, primary));
    for (QScreen* s : QGuiApplication::screens())
        if (s != first) out.push_back(describe(s, primary));
    return out;
}

Screen QtScreenService::mainScreen() const {
    QScreen* p = QGuiApplication::primaryScreen();
    return p ? describe(p, primaryRect()) : Screen{};
}

QPointF QtScreenService::pointerLocation() const { return toGlobal(QPointF(QCursor::pos()), primaryRect()); }

QRectF QtScreenService::primaryDesktopRect() const { return primaryRect(); }

QRectF pixelsToGlobal(const std::vector<Screen>& screens, const QRect& pixels) {
    const Screen* holder = nullptr;
    // The centre decides for a rectangle that spans screens, and the last match wins where screens
    // overlap. A centre on no screen falls back to the first one.
    for (const Screen& s : screens)
        if (s.pixelGeometry.contains(pixels.center())) holder = &s;
    if (!holder && !screens.empty()) holder = &screens.front();
    if (!holder) return QRectF(pixels);
    // Desktop (logical) coordinates first, then the one conversion of geometry.h.
    const QPointF origin = holder->pixelGeometry.topLeft();
    // Only the distance from the screen's origin is scaled. With origin (1920, 0) and scale 2,
    // pixels (2120, 100) 400x200 become (2020, 50) 200x100.
    const QRectF desktop((pixels.x() - origin.x()) / holder->scale + origin.x(),
                         (pixels.y() - origin.y()) / holder->scale + origin.y(), pixels.width() / holder->scale,
                         pixels.height() / holder->scale);
    // primary desktop rect: the first screen, whose pixel origin is its desktop origin.
    const Screen& primary = screens.front();
    // The size comes from frame, since that of pixelGeometry is already multiplied by the scale.
    const QRectF primaryDesktop(primary.pixelGeometry.topLeft(), primary.frame.size());
    return toGlobal(desktop, primaryDesktop);
}

}  // namespace platform::x11

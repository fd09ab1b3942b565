/*
 * Gives stills of one screen from three sources behind one interface. The screencopy source asks
 * the compositor for just the wanted part on a background thread and posts the answer to the main
 * thread. The portal and KWin sources fetch a picture of the whole desktop, and their shared base
 * class cuts the screen and then the wanted pixels out of it. For callers that need the picture at
 * once, that base turns the event loop until the answer comes.
 */
#include "platform/wayland/still_source.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "platform/queues.h"
#include "platform/wayland/kwin_screenshot.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/screencopy.h"

namespace platform::wayland {

namespace {

// The part of a picture of the whole desktop (its top-left at the layout's
// top-left) that shows `screen`, then `pixels` inside it.
QImage cutScreen(const QImage& desktop, const QRectF& layout, const Screen& screen, QRect pixels) {
    // Guards the division below; grab() turns the null image into an error.
    if (layout.isEmpty() || desktop.isNull()) return {};
    // The desktop picture may be in device pixels of a scaled layout.
    const double f = desktop.width() / layout.width();
    // With a layout 3840 wide and a picture 7680 wide, f is 2, so a 1920-wide screen at x 1920 is
    // cut from x 3840 with a width of 3840.
    const QRectF logical(screen.pixelGeometry.topLeft(), screen.frame.size());
    const QRect part(int(std::lround((logical.x() - layout.x()) * f)), int(std::lround((logical.y() - layout.y()) * f)),
                     int(std::lround(logical.width() * f)), int(std::lround(logical.height() * f)));
    QImage shot = desktop.copy(part.intersected(desktop.rect()));
    // Applied to the cut picture, so `pixels` counts from the screen's own corner.
    if (!pixels.isEmpty()) shot = shot.copy(pixels.intersected(shot.rect()));
    return shot;
}

// The bounding box of all screens in Qt's logical coordinates; its corner may be negative, which
// is why cutScreen() subtracts it.
QRectF layoutRect() {
    QRectF all;
    for (QScreen* s : QGuiApplication::screens()) all |= QRectF(s->geometry());
    return all;
}

// Waits on the main thread, turning the loop, until `start`'s result comes or the time is up.
std::optional<QImage> waitFor(const std::function<void(StillSource::Done)>& start, int timeoutMs) {
    QEventLoop loop;
    auto result = std::make_shared<std::optional<QImage>>();
    auto over = std::make_shared<bool>(false);
    // The result and the flag are shared because the answer may come after waitFor() has returned.
    // The flag then stops it before it touches the loop, which is gone by that time.
    start([result, over, &loop](std::optional<QImage> img, QString) {
        if (*over) return;
        *result = std::move(img);
        loop.quit();
    });
    if (!result->has_value()) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // User input is held back, so no click or key can start something else in the middle of
        // the wait.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    *over = true;
    return *result;
}

class ScreencopyStills final : public StillSource {
public:
    explicit ScreencopyStills(std::shared_ptr<Screencopy> sc) : sc_(std::move(sc)) {}
    QString name() const override { return "wlr-screencopy"; }

    void grab(const Screen& screen, QRect pixels, bool cursor, Done done) override {
        const QString output = screen.name;
        // Screencopy takes the part in layout coordinates (logical pixels).
        const QPoint origin = screen.pixelGeometry.topLeft();
        // At scale 2 and origin (1920, 0), pixels (101, 50, 301 x 200) become x 1970.5 and width
        // 150.5, which toAlignedRect() widens to x 1970 and width 151. Rounding outwards loses no
        // wanted pixel.
        const double s = screen.scale > 0 ? screen.scale : 1;
        const QRect region = pixels.isEmpty()
                                 ? QRect()
                                 : QRectF(origin.x() + pixels.x() / s, origin.y() + pixels.y() / s, pixels.width() / s,
                                          pixels.height() / s)
                                       .toAlignedRect();
        // The background job owns the connection it copies through.
        runInBackground(QueuePriority::userInitiated, [sc = sc_, output, region, cursor, done] {
            QString why;
            auto img = sc->grab(output, region, cursor, &why);
            onMain([done, img, why] { done(img, why); });
        });
    }

    // Blocks the calling thread until the copy is done, without the pointer; the reason for a
    // failure is dropped.
    std::optional<QImage> grabNow(const Screen& screen) override {
        QString why;
        return sc_->grab(screen.name, {}, false, &why);
    }

private:
    std::shared_ptr<Screencopy> sc_;
};

// Pictures of the whole desktop, cut to the screen asked for.
class DesktopStills : public StillSource {
public:
    // GNOME's animation of a window going away takes 150 ms (KWin's is as short).
    int settleMs() const override { return 200; }
    void grab(const Screen& screen, QRect pixels, bool, Done done) override {
        // Read before the picture is asked for and carried into the callback by value.
        const QRectF layout = layoutRect();
        take([screen, pixels, layout, done](std::optional<QImage> desktop, QString why) {
            if (!desktop) return done(std::nullopt, why);
            QImage shot = cutScreen(*desktop, layout, screen, pixels);
            if (shot.isNull()) return done(std::nullopt, "the desktop's picture does not show the screen");
            done(shot, {});
        });
    }
    std::optional<QImage> grabNow(const Screen& screen) override {
        return waitFor([this, screen](Done d) { grab(screen, {}, false, d); }, 5000);
    }

protected:
    // Must deliver the whole desktop with its top-left at the layout's, as cutScreen() expects, or
    // no picture and the reason.
    virtual void take(Done done) = 0;
};

class PortalStills final : public DesktopStills {
public:
    QString name() const override { return "xdg-desktop-portal Screenshot"; }

protected:
    void take(Done done) override {
        PortalScreenshot::take([done](std::optional<QImage> img, QString why) {
            // Both desktop sources convert to the same format, so callers see no difference
            // between them.
            if (img) *img = img->convertToFormat(QImage::Format_ARGB32);
            done(img, why);
        });
    }
};

class KWinStills final : public DesktopStills {
public:
    QString name() const override { return "org.kde.KWin.ScreenShot2"; }

protected:
    void take(Done done) override {
        KWinScreenshot::take(QString(), [done](std::optional<QImage> img, QString why) {
            if (img) *img = img->convertToFormat(QImage::Format_ARGB32);
            done(img, why);
        });
    }
};

}  // namespace

std::unique_ptr<StillSource> screencopyStills(std::shared_ptr<Screencopy> sc) {
    return std::make_unique<ScreencopyStills>(std::move(sc));
}
std::unique_ptr<StillSource> portalStills() { return std::make_unique<PortalStills>(); }
std::unique_ptr<StillSource> kwinStills() { return std::make_unique<KWinStills>(); }

}  // namespace platform::wayland

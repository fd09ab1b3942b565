/*
 * Turns a filter and configuration into a rectangle of one screen's pixels and hands it to the
 * still or stream source given at construction. Both screenshots and streams get that rectangle
 * from target(), so they agree on coordinates and on when our own windows must be left out. For a
 * still, HiddenWindows takes those windows off the screen before the grab and its destructor
 * brings them back when the source answers; a stream passes the wish on to its source instead.
 * Content lists and early failures are delivered through onMain.
 */
#include "platform/wayland/capture_wayland.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/geometry.h"
#include "platform/queues.h"
#include "platform/wayland/still_source.h"
#include "platform/wayland/stream_source.h"
#include "platform/window_server.h"

namespace platform::wayland {

namespace {

// Our visible top-level windows over `area` (desktop coordinates), hidden
// until the handle goes; one that shows meanwhile (a toast) waits with
// them. Windows elsewhere stay: the scroll capture's frame and bar around
// its area would otherwise blink with every frame it takes.
class HiddenWindows final : public QObject {
public:
    // toAlignedRect rounds outwards, so a window touching a fractional edge still counts: 10.5 to
    // 20.2 becomes 10 to 21.
    explicit HiddenWindows(QRectF area) : area_(area.toAlignedRect()) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->isHidden() && w->windowType() != Qt::Desktop && over(w)) hide(w);
        // The filter sits on the application because a window that shows later may not exist yet,
        // so it could not be watched by itself.
        qApp->installEventFilter(this);
    }
    // The filter goes first: otherwise the show() calls below would be seen as new windows and
    // queued for hiding again.
    ~HiddenWindows() override {
        qApp->removeEventFilter(this);
        for (auto& w : hidden_)
            if (w) w->show();
    }
    bool any() const { return !hidden_.empty(); }

    // Hiding waits for the event loop so that the window finishes its own show handling first. The
    // QPointer covers a window deleted in between, and the call is dropped if this object is
    // destroyed before it runs.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                QMetaObject::invokeMethod(this, [this, p = QPointer<QWidget>(w)] {
                    if (p && p->isVisible() && over(p)) hide(p);
                }, Qt::QueuedConnection);
        // The event is only observed, so the window still receives it.
        return false;
    }

private:
    // A window with a mask (the scroll capture's frame) covers only its mask.
    bool over(const QWidget* w) const {
        // A mask is in the widget's own coordinates, hence the move to the window's position.
        // Without a mask the frame geometry is used, which includes any title bar.
        const QRegion covers = w->mask().isEmpty() ? QRegion(w->frameGeometry()) : w->mask().translated(w->geometry().topLeft());
        return covers.intersects(area_);
    }
    QRect area_;
    void hide(QWidget* w) {
        hidden_.push_back(w);
        w->hide();
    }
    // Guarded pointers: a window may be deleted while hidden, and the destructor then skips it.
    std::vector<QPointer<QWidget>> hidden_;
};

}  // namespace

WaylandCaptureService::WaylandCaptureService(std::shared_ptr<ScreenService> screens, std::shared_ptr<StillSource> stills,
                                             QString missing, std::shared_ptr<StreamSource> frames)
    : screens_(std::move(screens)), stills_(std::move(stills)), missing_(std::move(missing)), frames_(std::move(frames)) {}

QString WaylandCaptureService::pathName() const { return stills_ ? stills_->name() : QString(); }

QString WaylandCaptureService::streamName() const { return frames_ ? frames_->name() : QString(); }

QString WaylandCaptureService::streamsMissing() const {
    if (frames_) return {};
    return QStringLiteral("このデスクトップは録画のための画面の動きを渡しません（wlr-screencopy も、デスクトップポータルの "
                          "ScreenCast もありません）。xdg-desktop-portal とデスクトップ用のバックエンドを入れてください。");
}

void WaylandCaptureService::shareableContent(
    bool, std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) {
    ShareableContent content;
    for (const Screen& s : screens_->screens()) content.displays.push_back({s.number.value_or(0), s.frame});
    // Our own process is listed even when it has no window on screen, and the set keeps a process
    // with several windows to one entry.
    std::set<qint64> pids{qint64(getpid())};
    for (const WindowDescription& d : windowServer().onScreenWindows()) {
        const CaptureWindow w = captureWindowOf(d);
        content.windows.push_back(w);
        if (w.processID) pids.insert(w.processID);
    }
    for (qint64 pid : pids) content.applications.push_back({pid, {}});
    onMain([done, content] { done(content, std::nullopt); });
}

ContentFilter WaylandCaptureService::windowFilter(const CaptureWindow& window) { return windowFilterOf(window); }

// Error codes: 1 no still source, 2 unknown display, 3 window on no part of its screen, 4 the grab
// gave no picture.
void WaylandCaptureService::screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                                       std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) {
    auto fail = [done](int code, QString what) {
        onMain([done, code, what] { done(std::nullopt, CaptureError{"wayland", code, what}); });
    };
    if (!stills_) return fail(1, missing_);
    CaptureError error;
    const auto t = target(filter, config, &error);
    if (!t) return fail(error.code, error.message);
    const Screen screen = t->screen;
    const QRect pixels = t->pixels;
    const bool whole = t->whole;
    const int w = config.width, h = config.height;
    const bool ours = t->leaveOutOurs;
    // Shared because the grab lambda and its callback are copied: resetting the inner pointer
    // through one copy shows the windows again for all of them.
    auto hidden = std::make_shared<std::unique_ptr<HiddenWindows>>();
    if (ours) {
        // The part asked for, in desktop coordinates (where Qt keeps our windows).
        const QPointF origin = toDesktop(screen.frame, screens_->primaryDesktopRect()).topLeft();
        // Pixels are divided by the scale to get desktop units: at scale 2, a part starting at
        // pixel (200, 100) lies (100, 50) from the screen's origin. A scale of zero or less counts
        // as 1.
        const double k = screen.scale > 0 ? screen.scale : 1;
        const QRectF area = whole ? QRectF(origin, screen.frame.size())
                                  : QRectF(origin + QPointF(pixels.topLeft()) / k, QSizeF(pixels.size()) / k);
        *hidden = std::make_unique<HiddenWindows>(area);
        // A round trip: the compositor has taken our windows away before it is asked for a picture.
        if ((*hidden)->any()) QGuiApplication::sync();
    }
    // An empty rectangle stands for the whole screen, here and in makeStream().
    auto grab = [stills = stills_, screen, part = whole ? QRect() : pixels, cursor = config.showsCursor, done, w, h,
                 hidden] {
        stills->grab(screen, part, cursor, [done, w, h, hidden](std::optional<QImage> img, QString why) {
            // Before either outcome is reported, so the windows return on failure too and are back
            // when the caller continues.
            hidden->reset();
            if (!img)
                return done(std::nullopt, CaptureError{"wayland", 4, why.isEmpty() ? "the desktop gave no picture" : why});
            done(fitToSize(*img, w, h), std::nullopt);
        });
    };
    // The delay is spent only when a window was really hidden; otherwise the grab starts at once.
    if (*hidden && (*hidden)->any() && stills_->settleMs() > 0) QTimer::singleShot(stills_->settleMs(), grab);
    else grab();
}

std::optional<WaylandCaptureService::Target> WaylandCaptureService::target(const ContentFilter& filter,
                                                                           const StreamConfiguration& config,
                                                                           CaptureError* error) const {
    const auto screens = screens_->screens();
    Target t;
    QRectF src;  // points, the screen's own top-left coordinates
    if (filter.kind == ContentFilter::Kind::window) {
        // No Wayland desktop gives a client another's pixels: the window's
        // rectangle as the screen shows it (a tiling desktop overlaps nothing).
        t.screen = screenAt(filter.contentRect.center());
        // A window reaching past its screen is cut to the part on the screen holding its centre.
        const QRectF on = filter.contentRect.intersected(t.screen.frame);
        if (on.isEmpty()) {
            *error = {"wayland", 3, "window not available"};
            return std::nullopt;
        }
        // Frames count y upwards, the source rectangle downwards from the top. On a screen at y 0
        // and 1080 high, a window at y 200 and 300 high ends at 500, so its top is 1080 - 500 =
        // 580.
        src = QRectF(on.x() - t.screen.frame.x(), t.screen.frame.bottom() - on.bottom(), on.width(), on.height());
    } else {
        auto it = std::find_if(screens.begin(), screens.end(), [&](const Screen& s) { return s.number == filter.displayID; });
        if (it == screens.end()) {
            *error = {"wayland", 2, "display not found"};
            return std::nullopt;
        }
        t.screen = *it;
        src = config.sourceRect.isEmpty() ? QRectF(QPointF(0, 0), t.screen.frame.size()) : config.sourceRect;
    }
    const double k = t.screen.scale;
    // Position and size are rounded separately, halves away from zero: at scale 1.5, x 101 gives
    // 151.5 and so 152.
    t.pixels = QRect(int(std::lround(src.x() * k)), int(std::lround(src.y() * k)), int(std::lround(src.width() * k)),
                     int(std::lround(src.height() * k)));
    // Decided after rounding, so a source rectangle that happens to span the full screen also
    // takes the whole-screen path.
    t.whole = t.pixels == QRect(QPoint(0, 0), t.screen.pixelGeometry.size());
    // A window's picture is cut from the screen's: what of ours lies over it goes too.
    t.leaveOutOurs = filter.kind == ContentFilter::Kind::window ||
                     std::find(filter.excludedProcessIDs.begin(), filter.excludedProcessIDs.end(), qint64(getpid())) !=
                         filter.excludedProcessIDs.end();
    return t;
}

// Null covers both a desktop without streams and a target that cannot be resolved; the error's
// details are dropped here.
std::unique_ptr<CaptureStream> WaylandCaptureService::makeStream(const ContentFilter& filter,
                                                                 const StreamConfiguration& config) {
    if (!frames_) return nullptr;
    CaptureError error;
    const auto t = target(filter, config, &error);
    if (!t) return nullptr;
    return frames_->make(t->screen, t->whole ? QRect() : t->pixels, config, t->leaveOutOurs);
}

}  // namespace platform::wayland

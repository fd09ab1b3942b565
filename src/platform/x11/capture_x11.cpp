#include "platform/x11/capture_x11.h"

#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "platform/queues.h"
#include "platform/x11/capture_stream_x11.h"
#include "platform/x11/root_background.h"
#include "platform/x11/screens_qt.h"
#include "platform/x11/stack_tracker.h"
#include "platform/x11/window_list.h"
#include "platform/x11/window_server_x11.h"
#include "platform/x11/window_stack.h"

namespace platform::x11 {

namespace {

bool listed(const std::vector<uint32_t>& ids, xcb_window_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

struct X11CaptureService::Shared {
    Connection conn;
    Grabber grabber{conn};
    StackTracker stacks{conn};
    bool composite = false;
    bool cursorImages = false;

    Shared() {
        if (conn.ok() && conn.hasExtension("XFIXES")) {
            Reply<xcb_xfixes_query_version_reply_t> x(
                xcb_xfixes_query_version_reply(conn.get(), xcb_xfixes_query_version(conn.get(), 4, 0), nullptr));
            cursorImages = x && x->major_version >= 1;
        }
        if (!conn.ok() || !conn.hasExtension("Composite")) return;
        auto v = xcb_composite_query_version(conn.get(), 0, 4);
        Reply<xcb_composite_query_version_reply_t> r(xcb_composite_query_version_reply(conn.get(), v, nullptr));
        composite = bool(r);
    }

    // Automatic redirection keeps every top-level window's pixels in a pixmap
    // of its own even where another window covers it, but without a
    // compositing manager it makes the server draw everything twice. So it is
    // on only while one of our windows is on screen (or a grab reads the
    // pixmaps): taken before our window maps, the others' pixmaps hold what
    // our window will cover.
    std::mutex redirectMutex;
    bool redirected = false;
    int reading = 0;  // grabs in flight that read the pixmaps

    void redirectLocked() {
        if (redirected || !composite) return;
        xcb_composite_redirect_subwindows(conn.get(), conn.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        // A round trip: the server has redirected before anything another
        // connection of ours sends after this returns (the window's map).
        Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(conn.get(), xcb_get_input_focus(conn.get()), nullptr));
        redirected = true;
    }
    void redirect() {
        std::lock_guard lock(redirectMutex);
        redirectLocked();
    }
    // Ends the redirection unless a grab still reads the pixmaps; false then.
    bool unredirect() {
        std::lock_guard lock(redirectMutex);
        if (reading) return false;
        if (redirected) {
            xcb_composite_unredirect_subwindows(conn.get(), conn.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            xcb_flush(conn.get());
            redirected = false;
        }
        return true;
    }
    bool isRedirected() {
        std::lock_guard lock(redirectMutex);
        return redirected;
    }
    // Holds the redirection for one grab that reads pixmaps.
    struct Reading {
        Shared* s;
        explicit Reading(Shared* shared) : s(shared) {
            std::lock_guard lock(s->redirectMutex);
            s->redirectLocked();
            ++s->reading;
        }
        ~Reading() {
            std::lock_guard lock(s->redirectMutex);
            --s->reading;
        }
    };

    // Whether a window of this process lies on the screen as a top-level window.
    bool oursShown() {
        const qint64 self = getpid();
        const auto stack = stacks.stack();
        return std::any_of(stack.begin(), stack.end(),
                           [self](const StackWindow& w) { return w.viewable && w.inputOutput && w.pid == self; });
    }

    std::optional<QImage> pixmapOf(xcb_window_t w, const QRect& rect, int depth) {
        xcb_pixmap_t pm = xcb_generate_id(conn.get());
        Reply<xcb_generic_error_t> err(
            xcb_request_check(conn.get(), xcb_composite_name_window_pixmap_checked(conn.get(), w, pm)));
        if (err) return std::nullopt;
        auto img = grabber.grab(pm, rect, depth);
        xcb_free_pixmap(conn.get(), pm);
        return img;
    }

    // Draws the pointer's current image where it lies over `img`, whose
    // top-left is `origin` in root pixels. The server never puts it in a grab.
    void drawCursor(QImage& img, QPoint origin) {
        if (!cursorImages) return;
        Reply<xcb_xfixes_get_cursor_image_reply_t> c(
            xcb_xfixes_get_cursor_image_reply(conn.get(), xcb_xfixes_get_cursor_image(conn.get()), nullptr));
        if (!c || !c->width || !c->height) return;
        // Premultiplied ARGB, one 32-bit word a pixel.
        const QImage cursor(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(c.get())), c->width,
                            c->height, c->width * 4, QImage::Format_ARGB32_Premultiplied);
        const QPoint at(c->x - c->xhot - origin.x(), c->y - c->yhot - origin.y());
        if (!QRect(at, cursor.size()).intersects(img.rect())) return;
        QPainter p(&img);
        p.drawImage(at, cursor);
    }

    bool leftOut(const StackWindow& w, const std::vector<qint64>& excludedPids, const std::vector<uint32_t>& excepting) {
        return w.pid && std::find(excludedPids.begin(), excludedPids.end(), w.pid) != excludedPids.end() &&
               !listed(excepting, w.id) && !listed(excepting, w.client);
    }

    std::optional<QImage> grabPixels(const QRect& pixels, const std::vector<qint64>& excludedPids,
                                     const std::vector<uint32_t>& excepting) {
        auto base = grabber.grab(conn.root(), pixels, 24);
        if (!base || excludedPids.empty() || !composite) return base;
        // After the grab's reply: every change to the stack before it is known.
        const auto stack = stacks.stack();
        QRegion covered;
        for (const StackWindow& w : stack)
            if (w.viewable && w.inputOutput && leftOut(w, excludedPids, excepting))
                covered += w.rect.intersected(pixels);
        if (covered.isEmpty()) return base;
        const Reading reading(this);

        // Rebuild what lies under our own windows from the windows below them,
        // bottom to top, over the desktop's own background. Painted over the
        // grab itself: a copy would cost a pass over every pixel.
        QImage out = std::move(*base);
        base.reset();
        QPainter p(&out);
        p.translate(-pixels.topLeft());
        p.setClipRegion(covered);
        // The desktop's own background only where no opaque window lies under
        // ours: painting it makes and maps a window of ours, which cost as
        // much as the grab itself and delayed the next one as long again.
        QRegion bare = covered;
        for (const StackWindow& w : stack)
            if (w.viewable && w.inputOutput && w.depth != 32 && !leftOut(w, excludedPids, excepting)) bare -= w.rect;
        if (!bare.isEmpty()) {
            const QRect under = bare.boundingRect();
            if (auto background = rootBackground(conn, grabber, under)) p.drawImage(under.topLeft(), *background);
            else p.fillRect(under, Qt::black);
        }
        for (const StackWindow& w : stack) {
            if (!w.viewable || !w.inputOutput) continue;
            if (leftOut(w, excludedPids, excepting)) continue;
            const QRect part = w.rect.intersected(covered.boundingRect());
            if (part.isEmpty()) continue;
            auto pixels = pixmapOf(w.id, part.translated(-w.rect.topLeft()), w.depth);
            if (pixels) p.drawImage(part.topLeft(), *pixels);
        }
        p.end();
        return out;
    }

    std::optional<QImage> grabWindow(uint32_t windowID, const QRect& cut) {
        if (!composite) return std::nullopt;
        const Reading reading(this);
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(conn.get(), xcb_get_geometry(conn.get(), windowID), nullptr));
        if (!g) return std::nullopt;
        const QRect whole(0, 0, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        const QRect rect = cut.isEmpty() ? whole : cut.intersected(whole);
        return pixmapOf(windowID, rect, g->depth);
    }
};

// Redirects the windows as one of ours is about to be shown (Qt sends the
// show event before it maps the window) and ends the redirection once none
// of ours has been on screen for a while.
class X11CaptureService::OwnWindows final : public QObject {
public:
    explicit OwnWindows(std::weak_ptr<Shared> shared) : shared_(std::move(shared)) {
        release_.setInterval(kReleaseMs);
        QObject::connect(&release_, &QTimer::timeout, this, [this] { releaseIfIdle(); });
        qApp->installEventFilter(this);
        const auto windows = QGuiApplication::topLevelWindows();
        if (std::any_of(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); })) shown();
    }

    void shown() {
        if (auto s = shared_.lock()) s->redirect();
        release_.start();
    }
    // After a grab that may have redirected on its own.
    void grabbed() {
        if (!release_.isActive()) release_.start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWindowType() && static_cast<QWindow*>(o)->isTopLevel()) shown();
        return false;
    }

private:
    // Short enough that the desktop soon stops paying; long enough that a
    // toast followed by the preview does not redirect twice.
    static constexpr int kReleaseMs = 3000;

    void releaseIfIdle() {
        auto s = shared_.lock();
        if (!s || (!s->oursShown() && s->unredirect())) release_.stop();
    }

    std::weak_ptr<Shared> shared_;
    QTimer release_;
};

X11CaptureService::X11CaptureService(std::shared_ptr<ScreenService> screens)
    : shared_(std::make_shared<Shared>()), screens_(std::move(screens)) {
    if (!shared_->conn.ok() || !QCoreApplication::instance()) return;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(shared_->conn.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                     [weak = std::weak_ptr<Shared>(shared_)] {
                         if (auto s = weak.lock()) s->stacks.drain();
                     });
    if (shared_->composite && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        ownWindows_ = std::make_unique<OwnWindows>(shared_);
}

bool X11CaptureService::redirecting() const { return shared_->isRedirected(); }

X11CaptureService::~X11CaptureService() = default;

bool X11CaptureService::preflight() { return shared_->conn.canReadScreen(); }

void X11CaptureService::shareableContent(
    bool excludeDesktopWindows,
    std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) {
    content(true, excludeDesktopWindows, std::move(done));
}

void X11CaptureService::shareableDisplays(
    std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) {
    content(false, false, std::move(done));
}

void X11CaptureService::content(bool windows, bool excludeDesktopWindows,
                                std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) {
    if (!shared_->conn.ok()) {
        onMain([done] { done(std::nullopt, CaptureError{"x11", 1, "no X display"}); });
        return;
    }
    ShareableContent content;
    const auto screens = screens_->screens();
    for (const Screen& s : screens) content.displays.push_back({s.number.value_or(0), s.frame});
    std::set<qint64> pids{qint64(getpid())};
    // The tracked stack: no round trip per window when nothing has changed.
    for (const StackWindow& w : shared_->stacks.stack())
        if (w.pid) pids.insert(w.pid);
    if (windows)
        for (const WindowDescription& d : describeWindows(shared_->conn, screens, !excludeDesktopWindows))
            content.windows.push_back(captureWindowOf(d));
    for (qint64 pid : pids) content.applications.push_back({pid, {}});
    onMain([done, content] { done(content, std::nullopt); });
}

ContentFilter X11CaptureService::windowFilter(const CaptureWindow& window) { return windowFilterOf(window); }

std::optional<QImage> X11CaptureService::grabPixels(const QRect& pixels, const std::vector<qint64>& excludedPids) {
    return shared_->grabPixels(pixels, excludedPids, {});
}

std::optional<QImage> X11CaptureService::grabWindow(uint32_t windowID, const QRect& cut) {
    return shared_->grabWindow(windowID, cut);
}

void X11CaptureService::screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                                   std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) {
    auto fail = [done](int code, const char* what) {
        onMain([done, code, what] { done(std::nullopt, CaptureError{"x11", code, what}); });
    };
    if (filter.kind == ContentFilter::Kind::window) {
        // The window's own pixels, from its Composite pixmap: what lies above
        // it does not matter, and a compositor's shadow is not in it.
        const int w = config.width, h = config.height;
        const bool cursor = config.showsCursor;
        const uint32_t id = filter.windowID;
        // The job owns the connection it grabs through: the service may be
        // replaced or destroyed before it runs.
        runInBackground(QueuePriority::userInitiated, [shared = shared_, id, w, h, cursor, done, watch = QPointer(ownWindows_.get())] {
            std::optional<QImage> img;
            const auto windows = listWindows(shared->conn);
            auto l = std::find_if(windows.begin(), windows.end(), [id](const ListedWindow& x) { return x.id == id; });
            if (l != windows.end()) img = shared->grabWindow(id, l->cut);
            if (img && cursor) shared->drawCursor(*img, l->frame.topLeft());
            if (img) img = fitToSize(*img, w, h);
            onMain([done, img, watch] {
                if (watch) watch->grabbed();
                if (img) done(img, std::nullopt);
                else done(std::nullopt, CaptureError{"x11", 3, "window not available"});
            });
        });
        return;
    }
    const auto screens = screens_->screens();
    auto it = std::find_if(screens.begin(), screens.end(), [&](const Screen& s) { return s.number == filter.displayID; });
    if (it == screens.end()) return fail(2, "display not found");
    const Screen screen = *it;
    const QRectF src = config.sourceRect.isEmpty() ? QRectF(QPointF(0, 0), screen.frame.size()) : config.sourceRect;
    const QRect pixels(screen.pixelGeometry.x() + int(std::lround(src.x() * screen.scale)),
                       screen.pixelGeometry.y() + int(std::lround(src.y() * screen.scale)),
                       int(std::lround(src.width() * screen.scale)), int(std::lround(src.height() * screen.scale)));
    const int w = config.width, h = config.height;
    const bool cursor = config.showsCursor;
    runInBackground(QueuePriority::userInitiated, [shared = shared_, pixels, filter, w, h, cursor, done,
                                                   watch = QPointer(ownWindows_.get())] {
        auto img = shared->grabPixels(pixels, filter.excludedProcessIDs, filter.exceptingWindows);
        if (img && cursor) shared->drawCursor(*img, pixels.topLeft());
        if (img) img = fitToSize(*img, w, h);
        onMain([done, img, watch] {
            if (watch) watch->grabbed();
            if (img) done(img, std::nullopt);
            else done(std::nullopt, CaptureError{"x11", 4, "the X server refused the grab"});
        });
    });
}

std::unique_ptr<CaptureStream> X11CaptureService::makeStream(const ContentFilter& filter, const StreamConfiguration& config) {
    if (filter.kind != ContentFilter::Kind::display) return nullptr;
    if (config.pixelFormat != PixelFormat::automatic && config.pixelFormat != PixelFormat::bgra32) return nullptr;
    const auto screens = screens_->screens();
    auto it = std::find_if(screens.begin(), screens.end(), [&](const Screen& s) { return s.number == filter.displayID; });
    if (it == screens.end()) return nullptr;
    const QRectF src = config.sourceRect.isEmpty() ? QRectF(QPointF(0, 0), it->frame.size()) : config.sourceRect;
    StreamSource s;
    s.pixels = QRect(it->pixelGeometry.x() + int(std::lround(src.x() * it->scale)),
                     it->pixelGeometry.y() + int(std::lround(src.y() * it->scale)),
                     int(std::lround(src.width() * it->scale)), int(std::lround(src.height() * it->scale)))
                   .intersected(it->pixelGeometry);
    if (s.pixels.isEmpty()) return nullptr;
    s.size = config.width > 0 && config.height > 0 ? QSize(config.width, config.height) : s.pixels.size();
    s.showsCursor = config.showsCursor;
    s.intervalNs = int64_t(std::llround(config.minimumFrameInterval * 1e9));
    s.queueDepth = std::max(1, config.queueDepth);
    s.leftOut = {filter.excludedProcessIDs, filter.exceptingWindows};
    return std::make_unique<X11CaptureStream>(std::move(s));
}

}  // namespace platform::x11

/*
 * Answers window questions from a fresh swayViews() query on each call, so nothing about windows
 * is cached between calls. Without sway the list is empty, the frontmost application is unknown
 * and activation does nothing, while still pictures and covers work from the still source and Qt
 * alone. The id from frontmostApplication() is what activate() later sends back to sway.
 */
#include "platform/wayland/window_server_wayland.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/geometry.h"
#include "platform/wayland/our_windows.h"
#include "platform/wayland/still_source.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/sway_placement.h"

namespace platform::wayland {

WaylandWindowServer::WaylandWindowServer(std::shared_ptr<ScreenService> screens, std::shared_ptr<StillSource> stills,
                                         bool sway)
    : screens_(std::move(screens)), stills_(std::move(stills)), sway_(sway) {
    // SwayPlacement installs its event filter on qApp, so the QApplication must exist by now.
    if (sway_) placement_ = std::make_unique<SwayPlacement>();
}

// Defined here because the header only forward-declares SwayPlacement, and unique_ptr needs the
// complete type to delete it.
WaylandWindowServer::~WaylandWindowServer() = default;

std::vector<WindowDescription> WaylandWindowServer::onScreenWindows() {
    std::vector<WindowDescription> out;
    if (!sway_) return out;  // no other desktop tells clients where windows are
    QString why;
    const auto views = swayViews(&why);
    if (!views) return out;
    const QRectF primary = screens_->primaryDesktopRect();
    for (const SwayView& v : *views) {
        WindowDescription d;
        d.number = uint32_t(v.id);
        d.layer = 0;
        // A pid of 0 means sway gave none, so the owner stays unset.
        if (v.pid) d.ownerPID = v.pid;
        d.alpha = 1.0;
        d.bounds = toGlobal(QRectF(v.rect), primary);
        d.name = v.title;
        out.push_back(d);
    }
    return out;
}

std::optional<RunningApplication> WaylandWindowServer::frontmostApplication() {
    if (!sway_) return std::nullopt;
    QString why;
    const auto views = swayViews(&why);
    if (!views) return std::nullopt;
    for (const SwayView& v : *views)
        if (v.focused) return RunningApplication{v.pid, uint32_t(v.id)};
    return std::nullopt;
}

void WaylandWindowServer::activate(const RunningApplication& app) {
    // Window 0 stands for no window; 12 would become "[con_id=12] focus".
    if (!sway_ || !app.window) return;
    QString why;
    swayRun(QStringLiteral("[con_id=%1] focus").arg(app.window), &why);
}

std::optional<QImage> WaylandWindowServer::screenPicture(const Screen& screen) {
    if (!stills_) return std::nullopt;
    auto picture = stills_->grabNow(screen);
    // Taken before the cover shows: what a recording's panel will hide.
    if (picture) rememberScreen(screen.name, *picture);
    return picture;
}

std::shared_ptr<void> WaylandWindowServer::holdInput(QWindow* window) {
    // A full-screen window of ours has the keyboard once the compositor maps
    // it; there is no grab to hold beyond that.
    if (window) window->requestActivate();
    // A non-null token that owns nothing: dropping it releases no grab.
    return std::make_shared<int>(0);
}

void WaylandWindowServer::showCovering(QWidget* cover, const Screen& screen) {
    // Forces the native window into being, since windowHandle() is null before that and the screen
    // must be chosen before showing.
    cover->winId();
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == screen.name && cover->windowHandle()) cover->windowHandle()->setScreen(s);
    cover->showFullScreen();
}

}  // namespace platform::wayland

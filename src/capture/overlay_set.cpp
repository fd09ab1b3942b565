/*
 * Covers each screen with an overlay, gives one of them the keyboard and holds the input on it,
 * then undoes this in close(). The constructor notes the frontmost application before an overlay
 * can take its place. The windows are kept as QPointers, so one deleted elsewhere turns null and
 * is skipped.
 */
#include "capture/overlay_set.h"

#include <QWindow>

#include "platform/compositor.h"
#include "platform/geometry.h"

namespace capture {

OverlaySet::OverlaySet() : prevApp_(platform::windowServer().frontmostApplication()) {}

OverlaySet::~OverlaySet() {
    // The hold was taken on one of these windows, so it goes before they do.
    hold_.reset();
    for (auto& w : windows_)
        if (w) delete w.data();
}

void OverlaySet::open(const std::function<QWidget*(OverlayWindow&)>& makeView) {
    const auto screens = platform::screenService().screens();
    // Every picture is taken before the first overlay covers its screen.
    std::vector<std::optional<QImage>> backdrops(screens.size());
    // A screen without a picture leaves its entry empty, and its overlay is then translucent.
    if (!platform::compositing() || platform::windowServer().coversNeedPicture())
        for (size_t i = 0; i < screens.size(); ++i) backdrops[i] = platform::windowServer().screenPicture(screens[i]);

    for (size_t i = 0; i < screens.size(); ++i) {
        auto* w = new OverlayWindow(screens[i], backdrops[i]);
        w->setContent(makeView(*w));
        windows_.push_back(w);
        platform::windowServer().showCovering(w, screens[i]);
    }
    for (auto& w : windows_) w->raise();

    const QPointF mouse = platform::screenService().pointerLocation();
    OverlayWindow* key = nullptr;
    for (auto& w : windows_)
        if (!key && platform::screenHolds(w->screen().frame, mouse)) key = w;
    // The pointer may lie on no listed screen; the first overlay then takes the keys.
    if (!key && !windows_.empty()) key = windows_.front();
    if (!key) return;
    key->raise();
    key->activateWindow();
    if (key->content()) key->content()->setFocus(Qt::ActiveWindowFocusReason);
    // windowHandle() is null until a widget has its native window, so this follows showCovering().
    hold_ = platform::windowServer().holdInput(key->windowHandle());
}

void OverlaySet::close() {
    hold_.reset();
    for (auto& w : windows_) {
        if (!w) continue;
        w->hide();
        // Closing runs inside the overlay's own event handlers.
        w->deleteLater();
    }
    // Emptied so that the destructor does not delete at once a window whose event handler is still
    // running.
    windows_.clear();
    if (prevApp_) platform::windowServer().activate(*prevApp_);
}

std::vector<OverlayWindow*> OverlaySet::windows() const {
    std::vector<OverlayWindow*> out;
    for (const auto& w : windows_)
        if (w) out.push_back(w.data());
    return out;
}

}  // namespace capture

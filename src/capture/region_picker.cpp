/*
 * Runs one selection across all screens: each overlay gets a SelectView, and the first view to
 * report ends the whole picker. The callbacks all pass through finish(), which lets one of them
 * through, then close the overlays and hand on the result. finished_ is not set back, so a picker
 * serves a single pick.
 */
#include "capture/region_picker.h"

#include "platform/geometry.h"
#include "platform/screens.h"

#include <QStringList>

namespace capture {

void RegionPicker::pick(std::function<void(std::optional<Region>)> done) {
    done_ = std::move(done);
    // The picker owns the overlays and so the views; a strong pointer in their callbacks would
    // form a cycle and keep it alive for good.
    std::weak_ptr<RegionPicker> weak = weak_from_this();
    // What the keys do here, for a user who does not know yet.
    QStringList keys;
    // onSpace and enterTakesScreen are read during this call, so they must be set before it.
    if (onSpace) keys << QStringLiteral("Space：ウィンドウ");
    if (enterTakesScreen) keys << QStringLiteral("Return：全画面");
    keys << QStringLiteral("Esc：やめる");
    const QString hint = keys.join(QStringLiteral("　"));
    const QPointF mouse = platform::screenService().pointerLocation();
    overlays_.open([&](OverlayWindow& window) -> QWidget* {
        const platform::Screen screen = window.screen();
        auto* view = new SelectView(screen.frame.size());
        if (platform::screenHolds(screen.frame, mouse)) view->showHint(platform::toTopDown(mouse, screen.frame), hint);
        view->onDone = [weak, screen](std::optional<QRectF> rect) {
            auto self = weak.lock();
            if (!self || !self->finish()) return;
            // Closed before the result is given, so the overlays are hidden when done_ runs. self
            // keeps the picker alive until then.
            self->close();
            if (!rect) return self->done_(std::nullopt);
            // The view reports points relative to its screen. On a screen whose frame starts at
            // (1440, 0), a rectangle at (10, 20) becomes (1450, 20).
            self->done_(Region(screen, rect->translated(screen.frame.topLeft())));
        };
        if (onSpace)
            view->onSpace = [weak] {
                auto self = weak.lock();
                if (!self || !self->finish()) return;
                self->close();
                if (self->onSpace) self->onSpace();
            };
        if (enterTakesScreen)
            view->onEnter = [weak, screen] {
                auto self = weak.lock();
                if (!self || !self->finish()) return;
                // Asked again, since the mouse may have moved to another screen while the keys
                // still go to this view. If no screen holds it, this view's own is taken.
                const QPointF mouse = platform::screenService().pointerLocation();
                platform::Screen target = screen;
                for (const auto& s : platform::screenService().screens())
                    if (platform::screenHolds(s.frame, mouse)) {
                        target = s;
                        break;
                    }
                self->close();
                self->done_(Region(target, target.frame));
            };
        return view;
    });
}

bool RegionPicker::finish() {
    if (finished_) return false;
    finished_ = true;
    return true;
}

// Called from outside, this takes the overlays down without calling done_ or setting finished_.
void RegionPicker::close() { overlays_.close(); }

std::vector<SelectView*> RegionPicker::views() const {
    std::vector<SelectView*> out;
    for (OverlayWindow* w : overlays_.windows())
        if (auto* v = qobject_cast<SelectView*>(w->content())) out.push_back(v);
    return out;
}

}  // namespace capture

/*
 * Takes one snapshot of the windows, opens the overlays and waits for a click, Enter or a cancel.
 * Moves from any view reach highlight(), which searches the snapshot and updates all views. Each
 * ending passes finish() first, so `done_` runs once. The callbacks hold only weak references, so
 * the caller must keep the picker alive.
 */
#include "capture/window_picker.h"

#include "platform/desktop.h"

namespace capture {

void WindowPicker::pick(std::function<void(std::optional<uint32_t>)> done) {
    done_ = std::move(done);
    wins_ = onScreenWindows();
    std::weak_ptr<WindowPicker> weak = weak_from_this();
    // Every callback does nothing once the picker is gone.
    auto call = [weak](void (WindowPicker::*f)()) {
        return [weak, f] {
            if (auto self = weak.lock()) (self.get()->*f)();
        };
    };
    overlays_.open([&](OverlayWindow& window) -> QWidget* {
        auto* view = new WindowPickView(window.screen().frame.size());
        view->onMove = [weak](QPointF p) {
            if (auto self = weak.lock()) self->highlight(p);
        };
        view->onClick = call(&WindowPicker::click);
        view->onCancel = call(&WindowPicker::cancel);
        view->onEnter = call(&WindowPicker::enter);
        return view;
    });
    // Highlights at once, without waiting for a first move; the views must already exist.
    highlight(platform::screenService().pointerLocation());
}

void WindowPicker::highlight(QPointF point) {
    current_.reset();
    for (const WinInfo& w : wins_)
        if (w.frame.contains(point)) {
            current_ = w;
            break;
        }
    for (auto [window, view] : views()) {
        // In y-up coordinates topLeft() is the screen's lowest corner: a window at (2000, 100) on
        // a screen at (1920, 0) gets a hover at (80, 100).
        view->hover = current_ ? std::optional(current_->frame.translated(-window->screen().frame.topLeft()))
                               : std::nullopt;
        view->update();
    }
}

bool WindowPicker::finish() {
    if (finished_) return false;
    finished_ = true;
    return true;
}

void WindowPicker::click() {
    if (!finish()) return;
    close();
    done_(current_ ? std::optional(current_->id) : std::nullopt);
}

void WindowPicker::cancel() {
    if (!finish()) return;
    close();
    done_(std::nullopt);
}

void WindowPicker::enter() {
    // Unlike a click, Enter on no window leaves the picker open.
    if (!current_) return platform::sounds().beep();
    if (!finish()) return;
    close();
    done_(current_->id);
}

void WindowPicker::close() { overlays_.close(); }

std::vector<std::pair<OverlayWindow*, WindowPickView*>> WindowPicker::views() const {
    std::vector<std::pair<OverlayWindow*, WindowPickView*>> out;
    for (OverlayWindow* w : overlays_.windows())
        if (auto* v = qobject_cast<WindowPickView*>(w->content())) out.emplace_back(w, v);
    return out;
}

}  // namespace capture

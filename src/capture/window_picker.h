#pragma once
// Lets the user point at one window and hands back its identifier, or none
// when cancelled or when the click hit no listed window.
#include <functional>
#include <memory>
#include <optional>

#include "capture/overlay_set.h"
#include "capture/win_info.h"
#include "capture/window_pick_view.h"

namespace capture {

class WindowPicker : public std::enable_shared_from_this<WindowPicker> {
public:
    // Remembers the frontmost application.
    static std::shared_ptr<WindowPicker> create() { return std::shared_ptr<WindowPicker>(new WindowPicker); }

    // `done` runs once, on the main thread.
    void pick(std::function<void(std::optional<uint32_t>)> done);
    // Highlights the front-most candidate containing `point` (global coordinates).
    void highlight(QPointF point);
    void close();

    bool finished() const { return finished_; }
    const std::vector<WinInfo>& wins() const { return wins_; }
    const std::optional<WinInfo>& current() const { return current_; }
    std::vector<std::pair<OverlayWindow*, WindowPickView*>> views() const;
    const std::optional<platform::RunningApplication>& prevApp() const { return overlays_.prevApp(); }

private:
    WindowPicker() = default;
    void click();
    void cancel();
    void enter();
    // True when this call is the one that finishes the picker.
    bool finish();

    OverlaySet overlays_;
    std::vector<WinInfo> wins_;
    std::optional<WinInfo> current_;
    bool finished_ = false;
    std::function<void(std::optional<uint32_t>)> done_;
};

}  // namespace capture

#pragma once
// Lets the user drag one rectangle on any screen and hands back the Region,
// or none when cancelled. Optionally Return takes the whole screen under the
// mouse and Space hands over to another picker.
#include <functional>
#include <memory>
#include <optional>

#include "capture/overlay_set.h"
#include "capture/region.h"
#include "capture/select_view.h"

namespace capture {

class RegionPicker : public std::enable_shared_from_this<RegionPicker> {
public:
    // Remembers the frontmost application.
    static std::shared_ptr<RegionPicker> create() { return std::shared_ptr<RegionPicker>(new RegionPicker); }

    std::function<void()> onSpace;  // when set, Space before a drag closes the picker and calls it
    bool enterTakesScreen = false;  // Return or keypad Enter before a drag selects the screen under the mouse

    // `done` runs once, on the main thread, unless Space hands over.
    void pick(std::function<void(std::optional<Region>)> done);
    void close();

    bool finished() const { return finished_; }
    std::vector<OverlayWindow*> windows() const { return overlays_.windows(); }
    std::vector<SelectView*> views() const;
    const std::optional<platform::RunningApplication>& prevApp() const { return overlays_.prevApp(); }

private:
    RegionPicker() = default;
    // True when this call is the one that finishes the picker.
    bool finish();

    OverlaySet overlays_;
    bool finished_ = false;
    std::function<void(std::optional<Region>)> done_;
};

}  // namespace capture

#pragma once
// How each Wayland path to posted scrolling takes a distance: the sign of
// its axis values and whether they are pixels or whole wheel clicks. As a
// Qt 6 client received them:
// - the wlroots virtual pointer with a finger source: a value of 10 arrives
//   as exactly 10 pixels towards the end of the page;
// - GNOME's RemoteDesktop portal (NotifyPointerAxis): the same;
// - KDE 5.27's RemoteDesktop portal: a value of 10 arrives as one wheel
//   click the other way, with no pixels at all.
#include <vector>

#include "platform/wheel_input.h"

namespace platform::wayland {

enum class AxisPath { virtualPointer, gnomePortal, kdePortal };

// One axis event in the path's own units and sign.
struct AxisEvent {
    double horizontal = 0;
    double vertical = 0;
    bool operator==(const AxisEvent&) const = default;
};

class AxisConverter {
public:
    // The value KDE's portal turns into one click.
    static constexpr double kdeUnitsPerClick = 10;

    explicit AxisConverter(AxisPath path) : path_(path) {}

    AxisPath path() const { return path_; }
    bool exactPixels() const { return path_ != AxisPath::kdePortal; }
    // The events for (dx, dy) pixels as WheelInput::post takes them (negative
    // towards the end of a page). A click path sends one event a whole click
    // and keeps the rest for the next amount; none when nothing is whole yet.
    std::vector<AxisEvent> convert(double dx, double dy);

    void setPixelsPerClick(double figure);
    double pixelsPerClick() const { return vertical_.pixelsPerClick(); }
    // Whole clicks sent so far (none on an exact path).
    WheelClicks clicksPosted() const { return {horizontal_.total(), vertical_.total()}; }

private:
    AxisPath path_;
    ClickCounter horizontal_, vertical_;
};

}  // namespace platform::wayland

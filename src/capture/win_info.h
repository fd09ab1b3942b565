#pragma once
// The ordinary windows of other applications that are on screen.
#include <QRectF>
#include <cstdint>
#include <vector>

namespace capture {

struct WinInfo {
    uint32_t id = 0;  // the window server's window number
    QRectF frame;     // global points: origin at the primary screen's bottom-left, y up

    bool operator==(const WinInfo&) const = default;
};

// Front-most first. Only ordinary windows wider and taller than 40 points,
// not transparent, and not of this process.
std::vector<WinInfo> onScreenWindows();

}  // namespace capture

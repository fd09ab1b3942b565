#pragma once
// Leaving some applications' windows out of a grab: where they cover the
// grabbed rectangle, the pixels are rebuilt from the Composite pixmaps of
// the windows below and above them. Windows count by their bounding shape,
// so a shaped window (a frame drawn around an area) covers only its outline.
#include <QImage>
#include <QRect>
#include <QRegion>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/grabber.h"
#include "platform/x11/window_stack.h"

namespace platform::x11 {

struct LeftOut {
    std::vector<qint64> pids;          // applications whose windows are left out
    std::vector<uint32_t> excepting;   // windows of theirs that are kept all the same

    bool empty() const { return pids.empty(); }
    bool leaves(const StackWindow& w) const;
};

// The part of `area` (root pixels) that the left-out windows of `stack` cover.
QRegion coveredBy(const Connection& c, const std::vector<StackWindow>& stack, const LeftOut& out, const QRect& area);

// Repaints `covered` (root pixels) of `image`, whose top-left lies at
// `origin`, from the kept windows' pixmaps, bottom to top; the bare root
// shows black.
void paintUnder(const Connection& c, Grabber& grabber, const std::vector<StackWindow>& stack, const LeftOut& out,
                const QRegion& covered, QImage& image, QPoint origin);

}  // namespace platform::x11

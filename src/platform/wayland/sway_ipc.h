#pragma once
// sway's own IPC ($SWAYSOCK, the i3 framing): the windows on screen with their rectangles, and
// commands. Every call connects, asks and reads with a bounded wait, so a dead or silent socket
// costs at most a few seconds and never hangs; calls may come from any thread.
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::wayland {

struct SwayView {
    int64_t id = 0;
    qint64 pid = 0;
    QString title;
    QString appId;  // the Wayland app id, or the X11 class of an Xwayland window
    QRect rect;     // global layout pixels, top-left origin, title bar and borders included
    bool focused = false;
    bool floating = false;
    bool operator==(const SwayView&) const = default;
};

// The views shown on the visible workspaces, front to back: full-screen ones first, then floating
// ones (the top one first), then tiled ones (the focused first); the focused workspace before the
// others. nullopt and the reason when sway does not answer.
std::optional<std::vector<SwayView>> swayViews(QString* why);

// Runs sway commands ("[app_id=x] focus; fullscreen enable"): true when every one succeeded, else
// false with sway's errors in `why`.
bool swayRun(const QString& command, QString* why);

// SWAYSOCK is set and sway answers on it.
bool swayAvailable();

}  // namespace platform::wayland

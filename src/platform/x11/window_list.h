#pragma once
// The windows a user can point at, as the window manager sees them: its
// stacking list, or the window tree when no window manager runs.
#include <QRect>
#include <QString>
#include <vector>

#include "platform/x11/connection.h"

namespace platform::x11 {

struct ListedWindow {
    enum class Type { normal, dialog, dock, desktop, other };

    xcb_window_t id = 0;      // the top-level window: the frame when a window manager reparents
    xcb_window_t client = 0;  // the application's own window
    qint64 pid = 0;           // _NET_WM_PID; 0 when unknown
    Type type = Type::normal;
    double opacity = 1;       // _NET_WM_WINDOW_OPACITY
    QRect frame;              // root pixels: decorations included, client-side shadow margins cut off
    QRect cut;                // the same rectangle in the pixels of the top-level window's pixmap
    uint8_t depth = 24;
    QString title;
};

// An EWMH window manager runs: the root names a check window that names itself.
// The root's properties outlive a window manager that has quit.
bool windowManagerRunning(const Connection& c);

// Viewable windows, front-most first.
std::vector<ListedWindow> listWindows(const Connection& c);

// The stacking layer a window of this type lives in; 0 for ordinary windows.
int layerOf(ListedWindow::Type type);

}  // namespace platform::x11

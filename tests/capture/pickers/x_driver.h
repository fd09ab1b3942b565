#pragma once
// Real input and real windows on the test display: XTest for the pointer
// and the keyboard, and windows of one colour that the window manager
// manages, owned by the process id the test chooses.
#include <xcb/xcb.h>

#include <QMargins>
#include <QRect>
#include <cstdint>
#include <optional>

namespace xdriver {

// Keysyms used by the tests.
constexpr uint32_t kReturn = 0xff0d, kKeypadEnter = 0xff8d, kEscape = 0xff1b, kSpace = 0x20;

class Input {
public:
    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    void moveTo(QPoint desktop);
    void button(int button, bool down);
    void key(uint32_t keysym, bool down);
    void tap(uint32_t keysym) { key(keysym, true), key(keysym, false); }
    // A left-button drag from `a` to `b`, in steps; the button is released at the end.
    void drag(QPoint a, QPoint b);
    // Keyboard focus as the X server has it, and the window manager's active window.
    xcb_window_t inputFocus() const;
    xcb_window_t activeWindow() const;

private:
    void sync() const;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

class ManagedWindow {
public:
    struct Kind {
        const char* type = nullptr;    // a _NET_WM_WINDOW_TYPE_* name; none: no type at all
        QMargins shadow;               // _GTK_FRAME_EXTENTS, when not null
    };
    // `rect` in desktop pixels (the client area); `pid` lands in _NET_WM_PID.
    ManagedWindow(const QRect& rect, uint32_t rgb, uint32_t pid, bool decorated, Kind kind);
    ManagedWindow(const QRect& rect, uint32_t rgb, uint32_t pid, bool decorated)
        : ManagedWindow(rect, rgb, pid, decorated, Kind{}) {}
    ~ManagedWindow();
    ManagedWindow(const ManagedWindow&) = delete;
    ManagedWindow& operator=(const ManagedWindow&) = delete;

    xcb_window_t id() const { return window_; }
    // Where the window was asked to be; the window manager puts its frame's corner there.
    const QRect& requested() const { return requested_; }
    bool viewable() const;
    // Asks the window manager to make it the active window.
    void activate() const;
    // The client area in root pixels.
    QRect rootRect() const;

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    QRect requested_;
};

}  // namespace xdriver

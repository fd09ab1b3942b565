#pragma once
// A plain window of one colour owned by another X client (its own
// connection, no _NET_WM_PID), for tests of what captures show.
#include <xcb/xcb.h>

#include <QRect>
#include <cstdint>

namespace testsupport {

class ForeignWindow {
public:
    // `rgb` as 0xRRGGBB; override-redirect keeps the window manager's hands off.
    ForeignWindow(const QRect& rect, uint32_t rgb, bool overrideRedirect = true);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    xcb_window_t id() const { return window_; }
    bool viewable() const;
    void raise();
    void lower();
    void moveTo(int x, int y);
    void map();
    void unmap();

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t window_ = 0;
};

}  // namespace testsupport

#pragma once
// A window of another X client (its own connection, no _NET_WM_PID) that
// repaints itself 60 times a second: a green field with a red block that
// moves 8 pixels a frame, for recordings that must see motion.
#include <xcb/xcb.h>

#include <QRect>
#include <atomic>
#include <thread>

namespace testsupport {

class MovingPattern {
public:
    static constexpr uint32_t field = 0x28a028, block = 0xc83c3c;
    static constexpr int blockSide = 60;
    static constexpr int blockTop = 20;

    explicit MovingPattern(const QRect& rect);
    ~MovingPattern();
    bool viewable() const;
    int repaints() const { return repaints_; }

private:
    void run();
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t window_ = 0;
    QRect rect_;
    std::atomic<bool> stop_{false};
    std::atomic<int> repaints_{0};
    std::thread thread_;
};

}  // namespace testsupport

#pragma once
// The seconds before a delayed capture, shown large in the middle of a
// screen; Escape (grabbed for the countdown's life) cancels it. Main thread.
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/screens.h"

class QLabel;
class QWidget;

namespace app {

class Countdown {
public:
    // `done(true)` once the time is up and the panel is gone, `done(false)`
    // on Escape. Never called after the countdown is destroyed.
    Countdown(double seconds, const platform::Screen& screen, std::function<void(bool)> done);
    ~Countdown();
    Countdown(const Countdown&) = delete;
    Countdown& operator=(const Countdown&) = delete;

    void cancel();
    QWidget* panel() const;  // for tests and screenshots
    int shown() const { return shown_; }

private:
    void tick();
    void end(bool elapsed);

    double seconds_;
    QElapsedTimer clock_;
    QTimer timer_;
    QPointer<QWidget> panel_;
    QLabel* number_ = nullptr;
    int shown_ = -1;
    bool ended_ = false;
    std::function<void(bool)> done_;
    std::shared_ptr<int> life_ = std::make_shared<int>();
};

}  // namespace app

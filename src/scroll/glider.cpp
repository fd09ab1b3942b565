/*
 * Each beat moves one share of the distance from left_ to carry_ and posts the whole part of
 * carry_, so their sum is what is still unposted. The last beat and flush() round that sum, then
 * stop() clears it.
 */
#include "scroll/glider.h"

#include <cmath>

#include "scroll/wheel.h"

namespace scroll {
Glider::Glider() = default;
Glider::~Glider() = default;

void Glider::start(double dx, double dy, double over, QPointF at) {
    int n = int(over * hz + 1e-9);  // 0.6 s is 36 beats, not 35.999…
    // A zero or very short time gives one beat with the whole distance.
    if (n < 2) n = 1;
    left_ = {dx, dy};
    per_ = {dx / n, dy / n};
    carry_ = {0, 0};
    at_ = at;
    // A running timer keeps its rhythm and takes up the new amounts.
    if (timer_) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(1000 / hz);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start();
}

void Glider::tick() {
    auto step = [](double& left, double per, double& carry) {
        const double t = std::abs(left) <= std::abs(per) ? left : per;
        left -= t;
        carry += t;
    };
    double lx = left_.x(), ly = left_.y(), cx = carry_.x(), cy = carry_.y();
    step(lx, per_.x(), cx);
    step(ly, per_.y(), cy);
    const bool done = std::abs(lx) < 0.001 && std::abs(ly) < 0.001;
    // Fractions wait until the last beat, which rounds what is left.
    auto whole = [done](double& carry) {
        // 100 over 36 beats is 2.78 a beat: the first posts 2 and keeps 0.78, the second posts 3
        // of 3.56.
        const double i = done ? std::round(carry) : std::trunc(carry);
        carry -= i;
        return int(i);
    };
    const int ix = whole(cx), iy = whole(cy);
    left_ = {lx, ly};
    carry_ = {cx, cy};
    if (ix || iy) Wheel::post(ix, iy, at_, true);
    if (done) stop();
}

void Glider::flush() {
    if (!timer_) return;
    const QPointF rest = left_ + carry_;
    const int ix = int(std::round(rest.x())), iy = int(std::round(rest.y()));
    stop();
    if (ix || iy) Wheel::post(ix, iy, at_, true);
}

void Glider::stop() {
    // The last beat stops the glide from inside the timer's own signal.
    if (timer_) {
        timer_->stop();
        // Deleting it here could destroy a timer that is still emitting; gliding() turns false at
        // once.
        timer_.release()->deleteLater();
    }
    left_ = {0, 0};
    carry_ = {0, 0};
}

}  // namespace scroll

#pragma once
// Spreads one scroll over small wheel events at 60 a second, so that pages
// animate and load lazily as they do under a user's hand. The posted
// integers of one glide add up to the amount exactly.
#include <QPointF>
#include <QTimer>
#include <memory>

namespace scroll {

class Glider {
public:
    static constexpr int hz = 60;

    Glider();
    ~Glider();
    Glider(const Glider&) = delete;
    Glider& operator=(const Glider&) = delete;

    // A glide that starts while another runs replaces the rest of it.
    void start(double dx, double dy, double over, QPointF at);
    void stop();
    // Posts at once what the running glide has still to post, then stops:
    // where scrolling lands in exact pixels, a decision's distance is kept whole.
    void flush();
    bool gliding() const { return timer_ != nullptr; }
    // One beat of the timer (tests call it directly).
    void tick();

private:
    std::unique_ptr<QTimer> timer_;  // owned: it cannot outlive the glider
    QPointF left_, per_, carry_, at_;
};

}  // namespace scroll

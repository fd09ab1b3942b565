/*
 * Records each posted scroll, then reports it as exact pixels or as the whole clicks that one
 * counter per axis makes of it. Watches enter their callbacks in a list shared with the wheel, and
 * hand() calls them in the order they were added.
 */
#include "platform/fake/fake_wheel.h"

#include <algorithm>

namespace platform::fake {
namespace {

class FakeWatch final : public HandWatch {
public:
    FakeWatch(std::shared_ptr<std::vector<std::function<void()>*>> list, std::function<void()> cb)
        : list_(std::move(list)), cb_(std::move(cb)) {
        list_->push_back(&cb_);
    }
    ~FakeWatch() override { list_->erase(std::remove(list_->begin(), list_->end(), &cb_), list_->end()); }

private:
    // Shared, so a watch that outlives the wheel can still remove its entry.
    std::shared_ptr<std::vector<std::function<void()>*>> list_;
    // The list holds this member's address, so a watch must stay where it was built.
    std::function<void()> cb_;
};

}  // namespace

void FakeWheel::post(double dx, double dy, QPointF at, bool continuous) {
    posts.push_back({dx, dy, at, continuous});
    // Exact posts bypass the counters, so clicksPosted() stays as it was.
    if (exact) {
        if (onPixels) onPixels(dx, dy);
        return;
    }
    const int cx = x_.add(dx), cy = y_.add(dy);
    if ((cx || cy) && onClicks) onClicks(cx, cy);
}

void FakeWheel::prepare(std::function<void(bool)> done) {
    if (!asks) return WheelInput::prepare(std::move(done));
    asking.push_back(std::move(done));
}

std::optional<QPointF> FakeWheel::pointer() const {
    if (!tellsPointer) return std::nullopt;
    return WheelInput::pointer();
}

void FakeWheel::setPixelsPerClick(double figure) {
    x_.setPixelsPerClick(figure);
    y_.setPixelsPerClick(figure);
}

std::unique_ptr<HandWatch> FakeWheel::watchHands(std::function<void()> onHand) {
    if (!watchable) return nullptr;
    return std::make_unique<FakeWatch>(watches_, std::move(onHand));
}

void FakeWheel::hand() {
    // A callback may end its own watch: call copies.
    std::vector<std::function<void()>> calls;
    for (auto* f : *watches_) calls.push_back(*f);
    // A watch ended by an earlier callback in this round is still called.
    for (auto& f : calls) f();
}

int FakeWheel::watching() const { return int(watches_->size()); }

}  // namespace platform::fake

#pragma once
// What the pointer looks like now: the hand that applications show over a
// link (and that calls up its address, a tooltip or a hover menu), or any
// other shape. Automatic scrolling rests the pointer where it is no hand.
#include <memory>

namespace platform {

enum class PointerShape {
    unknown,  // the desktop does not tell
    hand,
    other,
};

class PointerShapes {
public:
    virtual ~PointerShapes() = default;
    // The shape the pointer shows at this moment, wherever it is. Main thread.
    virtual PointerShape current() = 0;
};

// For desktops that show no client the pointer's picture.
class UnknownPointerShapes final : public PointerShapes {
public:
    PointerShape current() override { return PointerShape::unknown; }
};

PointerShapes& pointerShapes();
void setPointerShapes(std::shared_ptr<PointerShapes> service);

}  // namespace platform

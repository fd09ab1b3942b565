#pragma once
// The pointer's shape as the test lays it out (an arrow unless told).
#include <QPointF>
#include <functional>

#include "platform/pointer_shape.h"

namespace platform::fake {

class FakePointerShapes final : public PointerShapes {
public:
    std::function<PointerShape()> shape = [] { return PointerShape::other; };
    int asked = 0;
    PointerShape current() override {
        ++asked;
        return shape();
    }
};

}  // namespace platform::fake

#pragma once
// A panel that says what the test tells it to.
#include "platform/panel_look.h"

namespace platform::fake {

class FakePanelLook final : public PanelLook {
public:
    std::optional<QColor> value;
    int asked = 0;
    void ink(std::function<void(std::optional<QColor>)> done) override {
        ++asked;
        done(value);
    }
};

}  // namespace platform::fake

#pragma once
// The compositing manager on X11: whoever owns the selection
// _NET_WM_CM_S<screen>. Asked once; XFixes then tells of every new owner.
#include <memory>

#include "platform/compositor.h"

class QSocketNotifier;

namespace platform::x11 {

class Connection;

class X11Compositor final : public Compositor {
public:
    X11Compositor();
    ~X11Compositor() override;
    bool active() const override { return active_; }

private:
    void drain();
    std::unique_ptr<Connection> conn_;
    QSocketNotifier* notifier_ = nullptr;
    uint32_t atom_ = 0;
    uint8_t selectionNotify_ = 0;
    bool active_ = false;
};

}  // namespace platform::x11

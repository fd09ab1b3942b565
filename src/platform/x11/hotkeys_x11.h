#pragma once
// Global hot keys as passive key grabs on the root window, on a connection
// of our own whose events are read on the main thread.
#include <QObject>
#include <map>
#include <vector>

#include "platform/hotkey_service.h"
#include "platform/x11/connection.h"

class QSocketNotifier;

namespace platform::x11 {

class X11HotKeys final : public QObject, public HotKeyService {
public:
    X11HotKeys();
    ~X11HotKeys() override;

    bool ok() const { return conn_.ok(); }
    void installHandler(std::function<void(HotKeyID)> handler) override;
    std::optional<HotKeyRef> registerHotKey(uint32_t code, uint32_t mods, HotKeyID id) override;
    void unregisterHotKey(HotKeyRef ref) override;

private:
    struct Grab {
        xcb_keycode_t keycode;
        uint16_t mask;
        // The mask together with each combination of the lock modifiers.
        std::vector<uint16_t> variants;
        uint16_t lockBits;
        HotKeyID id;
    };
    void ungrab(const Grab& g);
    void readEvents();

    Connection conn_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::function<void(HotKeyID)>> handlers_;
    std::map<HotKeyRef, Grab> grabs_;
    HotKeyRef next_ = 1;
};

}  // namespace platform::x11

#pragma once
// Hot keys and a keyboard map for tests that need no X server.
#include <QString>
#include <map>
#include <set>
#include <vector>

#include "platform/hotkey_service.h"
#include "platform/keys.h"

namespace platform::fake {

class FakeHotKeys final : public HotKeyService {
public:
    struct Registration {
        uint32_t code;
        uint32_t mods;
        HotKeyID id;
    };
    // Keys (code, mods) that "another process" holds.
    std::set<std::pair<uint32_t, uint32_t>> heldElsewhere;
    std::map<HotKeyRef, Registration> registered;
    int handlersInstalled = 0;

    void installHandler(std::function<void(HotKeyID)> handler) override;
    std::optional<HotKeyRef> registerHotKey(uint32_t code, uint32_t mods, HotKeyID id) override;
    void unregisterHotKey(HotKeyRef ref) override;

    // Delivers a press as the desktop would; false when no registration has the key.
    bool press(uint32_t code, uint32_t mods);
    int registrationsOf(uint32_t id) const;

private:
    std::vector<std::function<void(HotKeyID)>> handlers_;
    HotKeyRef next_ = 1;
};

// A US layout: native keys are the virtual codes offset by 8.
class FakeKeyboardMap final : public KeyboardMap {
public:
    // Overrides of what a key types, e.g. another layout's letter.
    std::map<uint16_t, QString> text;
    std::optional<uint32_t> nativeKey(uint16_t code) const override;
    std::optional<uint16_t> code(uint32_t nativeKey) const override;
    std::optional<QString> unmodifiedText(uint16_t code) const override;
};

}  // namespace platform::fake

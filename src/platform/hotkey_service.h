#pragma once
// The desktop's global hot keys: a key with modifiers that reaches this
// process whichever window is active.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Travels with a registration and comes back with each press.
struct HotKeyID {
    uint32_t signature = 0;
    uint32_t id = 0;
    bool operator==(const HotKeyID&) const = default;
};

using HotKeyRef = uint64_t;

class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // Adds a handler, called on the main thread for every press of a key
    // registered by this process.
    virtual void installHandler(std::function<void(HotKeyID)> handler) = 0;
    // `code` is a virtual key code, `mods` the hot-key modifier mask. None
    // when the key cannot be had (another client holds it, the keyboard has
    // no such key, or this process registered it already).
    virtual std::optional<HotKeyRef> registerHotKey(uint32_t code, uint32_t mods, HotKeyID id) = 0;
    virtual void unregisterHotKey(HotKeyRef ref) = 0;
};

HotKeyService& hotKeyService();
std::shared_ptr<HotKeyService> sharedHotKeyService();
void setHotKeyService(std::shared_ptr<HotKeyService> service);

}  // namespace platform

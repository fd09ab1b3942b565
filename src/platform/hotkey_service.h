#pragma once
// The desktop's global hot keys: a key with modifiers that reaches this
// process whichever window is active.
#include <QString>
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

// How the keys reach this process, for the settings window.
struct KeyRoute {
    QString how;          // one sentence; empty where nothing needs saying (key grabs)
    QString configLines;  // lines the user may add to the desktop's own configuration
};

// A question to ask once before the service may change the desktop's own settings.
struct KeyConsent {
    QString title;
    QString text;
    QString yes;
    QString no;
};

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

    virtual KeyRoute route() const { return {}; }
    // A question still to ask (none where no consent is needed or it was given or refused).
    virtual std::optional<KeyConsent> consentNeeded() const { return std::nullopt; }
    // The answer; registrations are redone by the caller afterwards.
    virtual void setConsent(bool) {}
};

HotKeyService& hotKeyService();
std::shared_ptr<HotKeyService> sharedHotKeyService();
void setHotKeyService(std::shared_ptr<HotKeyService> service);

}  // namespace platform

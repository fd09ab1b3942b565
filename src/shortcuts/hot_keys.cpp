/*
 * Keeps callbacks, refusals and registration references in one State. apply() releases the old
 * command keys and registers the stored ones; presses return through the handler that service()
 * installs, which finds the callback by identifier. Escape has its own reference, so suspend() and
 * apply() leave it alone.
 */
#include "shortcuts/hot_keys.h"

#include <optional>
#include <vector>

#include "platform/hotkey_service.h"
#include "platform/queues.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"

namespace HotKeys {
namespace {

struct State {
    std::map<uint32_t, std::function<void()>> actions;
    std::set<uint32_t> failed;
    std::vector<platform::HotKeyRef> refs;
    std::optional<platform::HotKeyRef> escRef;
    // The service the press handler went to: installed once per service,
    // so a service swapped in (tests) gets its own.
    std::weak_ptr<platform::HotKeyService> installedOn;
};
State& state() {
    static State s;
    return s;
}

platform::HotKeyService& service() {
    State& s = state();
    auto current = platform::sharedHotKeyService();
    // An expired weak pointer locks to null, so a replaced service also gets the handler.
    if (current && s.installedOn.lock() != current) {
        s.installedOn = current;
        current->installHandler([](platform::HotKeyID pressed) {
            // Deferred one turn so the callback runs outside the press delivery.
            platform::onMain([id = pressed.id] {
                // Looked up only now, because releaseEsc may have erased the entry since the
                // press.
                auto it = state().actions.find(id);
                if (it == state().actions.end() || !it->second) return;
                // Copied first: a callback that erases its own entry, say through releaseEsc,
                // would otherwise destroy itself while running.
                auto callback = it->second;
                callback();
            });
        });
    }
    return platform::hotKeyService();
}

}  // namespace

std::map<uint32_t, std::function<void()>>& actions() { return state().actions; }
std::set<uint32_t>& failed() { return state().failed; }

void apply() {
    platform::HotKeyService& hk = service();
    suspend();
    State& s = state();
    s.failed.clear();
    for (const auto& a : Shortcuts::actions()) {
        const auto key = Shortcuts::combo(a.id);
        if (!key) continue;
        if (auto ref = hk.registerHotKey(key->code, key->mods, {signature, a.id})) s.refs.push_back(*ref);
        else s.failed.insert(a.id);
        // A clashing key stays registered; it is only reported as failed as well.
        if (SystemKeys::clashes(*key)) s.failed.insert(a.id);
    }
}

void suspend() {
    State& s = state();
    if (s.refs.empty()) return;
    platform::HotKeyService& hk = service();
    for (auto ref : s.refs) hk.unregisterHotKey(ref);
    s.refs.clear();
}

void grabEsc(std::function<void()> callback) {
    platform::HotKeyService& hk = service();
    State& s = state();
    if (s.escRef) hk.unregisterHotKey(*s.escRef);
    s.escRef.reset();
    s.actions.erase(escID);
    s.actions[escID] = std::move(callback);
    // If this is refused, escRef stays empty and there is nothing to release later.
    s.escRef = hk.registerHotKey(53, 0, {signature, escID});
}

void releaseEsc() {
    State& s = state();
    if (s.escRef) service().unregisterHotKey(*s.escRef);
    s.escRef.reset();
    s.actions.erase(escID);
}

}  // namespace HotKeys

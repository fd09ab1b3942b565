/*
 * Keeps hot-key registrations and a keyboard map in memory. What registerHotKey stores is what
 * press searches, and the stored id is what the installed handlers receive. The map converts
 * between virtual codes and native keys by a fixed offset, for codes in the key table only.
 */
#include "platform/fake/fake_hotkeys.h"

namespace platform::fake {

void FakeHotKeys::installHandler(std::function<void(HotKeyID)> handler) {
    ++handlersInstalled;
    handlers_.push_back(std::move(handler));
}

std::optional<HotKeyRef> FakeHotKeys::registerHotKey(uint32_t code, uint32_t mods, HotKeyID id) {
    if (heldElsewhere.count({code, mods})) return std::nullopt;
    // The id plays no part: a second registration of the same code and modifiers is refused even
    // under another id.
    for (const auto& [ref, r] : registered)
        if (r.code == code && r.mods == mods) return std::nullopt;
    const HotKeyRef ref = next_++;
    registered.emplace(ref, Registration{code, mods, id});
    return ref;
}

void FakeHotKeys::unregisterHotKey(HotKeyRef ref) { registered.erase(ref); }

bool FakeHotKeys::press(uint32_t code, uint32_t mods) {
    for (const auto& [ref, r] : registered) {
        if (r.code != code || r.mods != mods) continue;
        const HotKeyID id = r.id;
        // Id and handlers are copied first, so a handler may unregister this key or install
        // another handler without upsetting the loop.
        const auto handlers = handlers_;
        for (const auto& h : handlers) h(id);
        return true;
    }
    return false;
}

int FakeHotKeys::registrationsOf(uint32_t id) const {
    int n = 0;
    for (const auto& [ref, r] : registered) n += r.id.id == id;
    return n;
}

std::optional<uint32_t> FakeKeyboardMap::nativeKey(uint16_t code) const {
    if (!keys::byCode(code)) return std::nullopt;
    return uint32_t(code) + 8;
}

std::optional<uint16_t> FakeKeyboardMap::code(uint32_t nativeKey) const {
    // The range is checked before narrowing: 65544 - 8 is 65536, which would wrap to code 0.
    if (nativeKey < 8 || nativeKey > 0xFFFF + 8 || !keys::byCode(uint16_t(nativeKey - 8))) return std::nullopt;
    return uint16_t(nativeKey - 8);
}

std::optional<QString> FakeKeyboardMap::unmodifiedText(uint16_t code) const {
    if (auto it = text.find(code); it != text.end()) return it->second;
    const keys::KeyPosition* k = keys::byCode(code);
    if (!k || !k->qtKey || k->qtKey > 0x7e) return std::nullopt;
    return QString(QChar(k->qtKey)).toLower();
}

}  // namespace platform::fake

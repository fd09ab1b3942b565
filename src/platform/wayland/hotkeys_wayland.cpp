/*
 * Registers global keys by whichever route the desktop offers and passes presses to the installed
 * handlers. registerHotKey spells a key in the desktop's own syntax and records it in bindings_,
 * the state the other methods work from. Sway is told of each change at once, while for GNOME and
 * the portal a timer gathers changes into one sync. Presses return as a sway binding event, a
 * D-Bus call or a portal activation, and all three end in pressed(), which looks the id up in
 * bindings_. On GNOME nothing is registered until the user's consent is stored.
 */
#include "platform/wayland/hotkeys_wayland.h"

#include <QDBusConnection>

#include "platform/keys.h"
#include "platform/settings_store.h"
#include "platform/wayland/gnome_keybindings.h"
#include "platform/wayland/global_shortcuts_portal.h"
#include "platform/wayland/keymap_xkb.h"
#include "platform/wayland/sway_events.h"
#include "platform/wayland/sway_ipc.h"

namespace platform::wayland {

namespace {

// registerHotKey accepts this id on sway only, and route() leaves it out of the lines it suggests.
constexpr uint32_t escapeID = 900;
const char* consentKey = "desktopShortcutsConsent";

struct ModName {
    uint32_t bit;
    const char* sway;
    const char* gnome;
    const char* portal;
};
// command = Ctrl, control = Super, option = Alt.
constexpr ModName modNames[] = {
    {HotKeyMods::command, "Ctrl", "<Ctrl>", "CTRL"},
    {HotKeyMods::shift, "Shift", "<Shift>", "SHIFT"},
    {HotKeyMods::option, "Mod1", "<Alt>", "ALT"},
    {HotKeyMods::control, "Mod4", "<Super>", "LOGO"},
};

QString shortcutId(HotKeyID id) { return QStringLiteral("kirune-%1-%2").arg(id.signature).arg(id.id); }

// The identifier after `prefix` in "<prefix> <signature> <id>", split at `sep`.
std::optional<HotKeyID> idAfter(const QString& text, const QStringList& prefix, QChar sep) {
    // simplified() folds runs of whitespace, so spacing does not matter for the space-separated
    // form. "nop kirune-shot 5 3" splits into four parts, two of prefix and two numbers, and gives
    // signature 5, id 3. An extra or missing part, another prefix or a non-number gives nullopt.
    const QStringList parts = text.simplified().split(sep);
    if (parts.size() != prefix.size() + 2 || parts.mid(0, prefix.size()) != prefix) return std::nullopt;
    bool a = false, b = false;
    HotKeyID id{parts[prefix.size()].toUInt(&a), parts[prefix.size() + 1].toUInt(&b)};
    if (!a || !b) return std::nullopt;
    return id;
}

std::optional<HotKeyID> parseShortcutId(const QString& s) { return idAfter(s, {"kirune"}, '-'); }

}  // namespace

void KeyPresses::Press(uint signature, uint id) {
    if (onPress) onPress(HotKeyID{signature, id});
}

// The uint32 arguments must match the two uint parameters of KeyPresses::Press, and the path must
// be the one registered in the constructor, or the call finds no slot.
QString pressCommand(HotKeyID id) {
    return QStringLiteral("dbus-send --session --type=method_call --dest=com.kirune.shot %1 com.kirune.shot.Keys.Press "
                          "uint32:%2 uint32:%3")
        .arg(keysPath)
        .arg(id.signature)
        .arg(id.id);
}

// fromSwayCommand reads this text back out of the binding event, so the two must change together.
QString swayCommand(HotKeyID id) { return QStringLiteral("nop kirune-shot %1 %2").arg(id.signature).arg(id.id); }

std::optional<HotKeyID> fromSwayCommand(const QString& command) { return idAfter(command, {"nop", "kirune-shot"}, ' '); }

// Modifiers follow the order of modNames, whatever the caller had in mind: command and shift with
// "4" give "Ctrl+Shift+4". Equal keys therefore get equal strings, which the duplicate check in
// registerHotKey relies on.
QString swayChord(uint32_t mods, const QString& keysym) {
    QStringList parts;
    for (const ModName& m : modNames)
        if (mods & m.bit) parts << m.sway;
    parts << keysym;
    return parts.join('+');
}

QString gnomeAccelerator(uint32_t mods, const QString& keysym) {
    QString out;
    for (const ModName& m : modNames)
        if (mods & m.bit) out += m.gnome;
    return out + keysym;
}

QString portalTrigger(uint32_t mods, const QString& keysym) {
    QStringList parts;
    for (const ModName& m : modNames)
        if (mods & m.bit) parts << m.portal;
    parts << keysym;
    return parts.join('+');
}

WaylandHotKeys::WaylandHotKeys(KeyPath path, std::shared_ptr<XkbKeyboardMap> keymap)
    : path_(path), keymap_(std::move(keymap)), presses_(std::make_unique<KeyPresses>()) {
    presses_->onPress = [this](HotKeyID id) { pressed(id); };
    if (path_ == KeyPath::swayBindings)
        swayEvents_ = std::make_unique<SwayBindingEvents>([this](const QString& command) {
            if (auto id = fromSwayCommand(command)) pressed(*id);
        });
    // ExportScriptableSlots exposes only slots marked Q_SCRIPTABLE, so Press needs that mark to be
    // callable from the bus.
    if (path_ == KeyPath::gnomeKeybindings)
        QDBusConnection::sessionBus().registerObject(keysPath, presses_.get(), QDBusConnection::ExportScriptableSlots);
    syncTimer_.setSingleShot(true);
    // A zero interval fires on the next pass of the event loop, and restarting a running timer
    // does not add a second shot. Seven registrations in a row thus cause one sync.
    syncTimer_.setInterval(0);
    connect(&syncTimer_, &QTimer::timeout, this, [this] { sync(); });
}

// Sway's run-time bindings are undone one by one here. GNOME's entries are left in its settings,
// where setConsent(false) removes them.
WaylandHotKeys::~WaylandHotKeys() {
    *alive_ = false;
    if (path_ == KeyPath::swayBindings)
        for (const auto& [ref, b] : bindings_) {
            QString why;
            swayRun("unbindsym " + b.chord, &why);
        }
    QDBusConnection::sessionBus().unregisterObject(keysPath);
}

void WaylandHotKeys::installHandler(std::function<void(HotKeyID)> handler) { handlers_.push_back(std::move(handler)); }

// Ids with no current binding are dropped, which covers a stored desktop shortcut that outlives
// its registration. The return right after the handlers also means a handler may unregister the
// key without the loop touching an erased element.
void WaylandHotKeys::pressed(HotKeyID id) {
    for (const auto& [ref, b] : bindings_)
        if (b.id == id) {
            for (const auto& h : handlers_) h(id);
            return;
        }
}

bool WaylandHotKeys::consented() const { return settings().value(consentKey).toBool(); }

std::optional<HotKeyRef> WaylandHotKeys::registerHotKey(uint32_t code, uint32_t mods, HotKeyID id) {
    // The keyboard map takes 16-bit codes, so a larger value is refused rather than cut down to
    // some other key.
    if (path_ == KeyPath::none || code > 0xFFFF || !keymap_) return std::nullopt;
    const auto keycode = keymap_->nativeKey(uint16_t(code));
    const QString keysym = keymap_->keysymName(uint16_t(code));
    if (!keycode || keysym.isEmpty()) return std::nullopt;
    Binding b{code, mods, id, {}};
    switch (path_) {
    case KeyPath::swayBindings: b.chord = swayChord(mods, keysym); break;
    case KeyPath::gnomeKeybindings: b.chord = gnomeAccelerator(mods, keysym); break;
    case KeyPath::shortcutsPortal: b.chord = portalTrigger(mods, keysym); break;
    case KeyPath::none: return std::nullopt;
    }
    // One chord can have one owner; a second registration of it fails even under a different id.
    for (const auto& [ref, other] : bindings_)
        if (other.chord == b.chord) return std::nullopt;
    if (path_ != KeyPath::swayBindings) {
        // A desktop-wide Escape would take the key from every application for good.
        if (id.id == escapeID) return std::nullopt;
        if (path_ == KeyPath::gnomeKeybindings && !consented()) return std::nullopt;
    } else {
        QString why;
        // Sway is asked before anything is recorded, so a refused chord leaves no entry in
        // bindings_ and the caller gets nullopt.
        if (!swayRun(QStringLiteral("bindsym --no-repeat %1 %2").arg(b.chord, swayCommand(id)), &why)) {
            qWarning("kirune-shot: sway took no binding for %s (%s)", qPrintable(b.chord), qPrintable(why));
            return std::nullopt;
        }
    }
    const HotKeyRef ref = next_++;
    bindings_[ref] = b;
    scheduleSync();
    return ref;
}

void WaylandHotKeys::unregisterHotKey(HotKeyRef ref) {
    auto it = bindings_.find(ref);
    if (it == bindings_.end()) return;
    if (path_ == KeyPath::swayBindings) {
        QString why;
        // The chord must be the exact text given to bindsym, which is why Binding keeps it.
        swayRun("unbindsym " + it->second.chord, &why);
    }
    bindings_.erase(it);
    scheduleSync();
}

void WaylandHotKeys::scheduleSync() {
    if (path_ == KeyPath::gnomeKeybindings || path_ == KeyPath::shortcutsPortal) syncTimer_.start();
}

// One write (or one portal session) for a whole round of registrations.
void WaylandHotKeys::sync() {
    if (path_ == KeyPath::gnomeKeybindings) {
        // Consent may be withdrawn between the timer's start and this call; without the check the
        // entries just removed would be written again.
        if (!consented()) return;
        std::vector<GnomeKeybinding> list;
        // The map is ordered by ref and refs only grow, so entries are written in order of
        // registration.
        for (const auto& [ref, b] : bindings_)
            list.push_back({QStringLiteral("きるねショット %1").arg(b.id.id), b.chord, pressCommand(b.id)});
        QString why;
        if (!writeGnomeKeybindings(list, &why))
            qWarning("kirune-shot: the GNOME shortcuts could not be written (%s)", qPrintable(why));
        return;
    }
    if (path_ != KeyPath::shortcutsPortal) return;
    std::vector<Shortcut> list;
    for (const auto& [ref, b] : bindings_)
        list.push_back({shortcutId(b.id), QStringLiteral("きるねショット %1").arg(b.id.id), b.chord});
    // A changed set of keys gets a new session in place of the old one. With no keys left, the old
    // session is closed and none is opened.
    if (portal_) portal_->close();
    portal_.reset();
    if (list.empty()) return;
    GlobalShortcutsSession::open(list, [this, alive = std::weak_ptr<bool>(alive_)](
                                           std::shared_ptr<GlobalShortcutsSession> s, QString why) {
        // The answer can arrive after this object is gone. Destroying alive_ makes the weak
        // pointer expire, so lock() must succeed before any member is used.
        if (!alive.lock()) return;
        if (!s) {
            qWarning("kirune-shot: the desktop's global shortcuts are not available (%s)", qPrintable(why));
            return;
        }
        s->onActivated = [this, alive](const QString& id) {
            if (!alive.lock()) return;
            if (auto h = parseShortcutId(id)) pressed(*h);
        };
        portal_ = s;
    });
}

KeyRoute WaylandHotKeys::route() const {
    QStringList lines;
    switch (path_) {
    case KeyPath::swayBindings:
        // Escape is left out because a line in sway's own configuration would hold the key
        // permanently, not just while we need it.
        for (const auto& [ref, b] : bindings_)
            if (b.id.id != escapeID) lines << QStringLiteral("bindsym --no-repeat %1 %2").arg(b.chord, swayCommand(b.id));
        return {"キーは動いている間だけ sway に登録しています。次の行を sway の設定に加えると、いつでも使えます。",
                lines.join('\n')};
    case KeyPath::gnomeKeybindings:
        return {consented() ? "キーは GNOME のキーボードショートカット（カスタム）に登録しています。"
                            : "キーを GNOME のキーボードショートカットに登録していません。",
                {}};
    case KeyPath::shortcutsPortal:
        return {"キーはデスクトップのグローバルショートカットで受け取っています。", {}};
    case KeyPath::none:
        break;
    }
    return {"このデスクトップはキーを渡してくれません。デスクトップのショートカット設定に次のコマンドを登録してください。",
            "gdbus call --session --dest com.kirune.shot --object-path /com/kirune/shot "
            "--method com.kirune.shot.Commands.CaptureArea"};
}

std::optional<KeyConsent> WaylandHotKeys::consentNeeded() const {
    // The test is whether an answer is stored, not which one, so a refusal is remembered and the
    // question is not put again.
    if (path_ != KeyPath::gnomeKeybindings || settings().contains(consentKey)) return std::nullopt;
    return KeyConsent{"ショートカットを GNOME に登録しますか？",
                      "Wayland の GNOME ではアプリがキーを直接受け取れません。きるねショットの 7 つのキーを "
                      "GNOME のキーボードショートカット（カスタム）に登録します。設定からいつでも外せます。",
                      "登録する", "登録しない"};
}

// Consent makes sync write what bindings_ holds. Keys that registerHotKey refused earlier for lack
// of consent are not in there and have to be registered again. Withdrawal takes the entries out at
// once but leaves bindings_ as it is.
void WaylandHotKeys::setConsent(bool given) {
    settings().setValue(consentKey, given);
    if (path_ != KeyPath::gnomeKeybindings) return;
    if (given) {
        scheduleSync();
        return;
    }
    QString why;
    if (!removeGnomeKeybindings(&why)) qWarning("kirune-shot: the GNOME shortcuts could not be removed (%s)", qPrintable(why));
}

}  // namespace platform::wayland

#pragma once
// Global keys on Wayland, where no client may grab keys: each desktop's own
// way of starting a command on a key. On sway the keys are bound at run time
// through its IPC; on GNOME they are written into its custom keyboard
// shortcuts (with the user's consent); where the GlobalShortcuts portal
// exists (KDE) through it. sway's bindings run a no-op whose binding event
// reaches us over its IPC (no process is started on a key); GNOME's reach us
// as a call on the session bus, which this service answers.
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/hotkey_service.h"
#include "platform/wayland/wayland_desktop.h"

namespace platform::wayland {

class XkbKeyboardMap;
class GlobalShortcutsSession;
class SwayBindingEvents;

// The route a desktop's keys take.
enum class KeyPath { swayBindings, gnomeKeybindings, shortcutsPortal, none };

// The object the desktop's bindings call: com.kirune.shot.Keys.Press(signature, id).
class KeyPresses : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kirune.shot.Keys")
public:
    std::function<void(HotKeyID)> onPress;
public slots:
    Q_SCRIPTABLE void Press(uint signature, uint id);
};

inline constexpr const char* keysPath = "/com/kirune/shot/keys";

// The shell command a binding runs for `id`: fixed text and two numbers, nothing from outside.
QString pressCommand(HotKeyID id);
// What a sway binding runs for `id`: nothing but a note that its binding event carries to us.
QString swayCommand(HotKeyID id);
std::optional<HotKeyID> fromSwayCommand(const QString& command);
// "Ctrl+Shift+4" as sway's bindsym takes it: the key's unshifted symbol,
// which sway matches whatever the modifiers make of it.
QString swayChord(uint32_t mods, const QString& keysym);
// "<Ctrl><Shift>4" as GNOME's accelerators take it.
QString gnomeAccelerator(uint32_t mods, const QString& keysym);
// "CTRL+SHIFT+4" as the GlobalShortcuts portal takes a preferred trigger.
QString portalTrigger(uint32_t mods, const QString& keysym);

class WaylandHotKeys final : public QObject, public HotKeyService {
public:
    WaylandHotKeys(KeyPath path, std::shared_ptr<XkbKeyboardMap> keymap);
    ~WaylandHotKeys() override;

    void installHandler(std::function<void(HotKeyID)> handler) override;
    std::optional<HotKeyRef> registerHotKey(uint32_t code, uint32_t mods, HotKeyID id) override;
    void unregisterHotKey(HotKeyRef ref) override;
    KeyRoute route() const override;
    std::optional<KeyConsent> consentNeeded() const override;
    void setConsent(bool given) override;

    KeyPath path() const { return path_; }

private:
    struct Binding {
        uint32_t code;
        uint32_t mods;
        HotKeyID id;
        QString chord;  // the desktop's own spelling of the key
    };
    void pressed(HotKeyID id);
    void scheduleSync();
    void sync();
    bool consented() const;

    KeyPath path_;
    std::shared_ptr<XkbKeyboardMap> keymap_;
    std::unique_ptr<KeyPresses> presses_;
    std::vector<std::function<void(HotKeyID)>> handlers_;
    std::map<HotKeyRef, Binding> bindings_;
    HotKeyRef next_ = 1;
    QTimer syncTimer_;
    std::shared_ptr<GlobalShortcutsSession> portal_;
    std::unique_ptr<SwayBindingEvents> swayEvents_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::wayland

#pragma once
// Global shortcuts through the desktop portal's GlobalShortcuts interface:
// the desktop binds our shortcuts (asking the user as it sees fit) and tells
// us when one is pressed, whichever window has the focus.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace platform::wayland {

struct Shortcut {
    QString id;                // ours, given back on activation
    QString description;       // shown by the desktop
    QString preferredTrigger;  // the desktop's syntax, "CTRL+SHIFT+3"
};

// A shortcut as the desktop bound it.
struct BoundShortcut {
    QString id;
    QString triggerDescription;  // the desktop's own wording of the keys; may be empty
};

class GlobalShortcutsSession {
public:
    // The portal offers org.freedesktop.portal.GlobalShortcuts (version read, with a bounded wait).
    static bool available();
    // Creates a session and binds `shortcuts`. KDE Plasma 5.27 binds only
    // the shortcuts given with the session and ignores BindShortcuts' list
    // (opening its settings instead), so there they go with the session
    // alone; elsewhere through BindShortcuts. `done` runs once on the main
    // thread. Main thread only.
    static void open(std::vector<Shortcut> shortcuts,
                     std::function<void(std::shared_ptr<GlobalShortcutsSession>, QString error)> done);

    ~GlobalShortcutsSession();
    GlobalShortcutsSession(const GlobalShortcutsSession&) = delete;
    GlobalShortcutsSession& operator=(const GlobalShortcutsSession&) = delete;

    // Runs on the main thread with the shortcut's id when it is pressed.
    std::function<void(QString id)> onActivated;
    // What the desktop said it bound.
    std::vector<BoundShortcut> bound() const;
    // Ends the session: the desktop forgets the bindings' activations for us.
    void close();

    struct Private;

private:
    GlobalShortcutsSession();
    std::shared_ptr<Private> d;
};

}  // namespace platform::wayland

/*
 * Chooses between X11 and Wayland and registers the implementations that the rest of the program
 * reaches through the platform services. The choice is made twice: from environment variables
 * while Qt's platform is still open, then from the platform name Qt reports. So
 * selectDesktopPlatform has to run before the QGuiApplication is constructed, and
 * installDesktopBackends after it. A second, smaller set of services serves drawing without a
 * desktop, and the remaining functions report what the session permits, going by the environment
 * again.
 */
#include "platform/backends.h"

#include <QGuiApplication>

#include "platform/capture_service.h"
#include "platform/compositor.h"
#include "platform/desktop.h"
#include "platform/hotkey_service.h"
#include "platform/keys.h"
#include "platform/login_item.h"
#include "platform/pointer_shape.h"
#include "platform/screens.h"
#include "platform/settings_store.h"
#include "platform/wheel_input.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "platform/wayland/backends_wayland.h"
#include "platform/x11/capture_x11.h"
#include "platform/x11/compositor_x11.h"
#include "platform/x11/connection.h"
#include "platform/x11/desktop_keys_x11.h"
#include "platform/x11/desktop_qt.h"
#include "platform/x11/hotkeys_x11.h"
#include "platform/x11/keymap_x11.h"
#include "platform/x11/login_item_xdg.h"
#include "platform/x11/pointer_shape_x11.h"
#include "platform/x11/screens_qt.h"
#include "platform/x11/wheel_x11.h"
#include "platform/x11/window_server_x11.h"
#include "platform/x11/workspace_xdg.h"
#include "platform/compositor.h"
#include "platform/preferences.h"
#include "platform/settings_store.h"

namespace platform {

// An empty variable counts as unset. With WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0, the answer is
// true only if XDG_SESSION_TYPE is exactly "wayland"; "x11" or "tty" gives false. Without DISPLAY
// the session type is not consulted.
bool waylandSession() {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    // Xwayland's display shows only its own clients: the session's screen is Wayland's.
    return qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland";
}

// Overwrites a QT_QPA_PLATFORM the user may have set. Qt reads it while the application object is
// constructed, so a later call changes nothing.
void selectDesktopPlatform() { qputenv("QT_QPA_PLATFORM", waylandSession() ? "wayland" : "xcb"); }

bool desktopReachable(QString* why) {
    const QString wanted = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Another platform, such as "wayland" or "offscreen", passes without a test. An unset
    // variable, "xcb" or "xcb:" with options goes on to try a real X connection, which closes
    // again at once.
    if (!wanted.isEmpty() && wanted != QLatin1String("xcb") && !wanted.startsWith(QLatin1String("xcb:"))) return true;
    if (x11::Connection().ok()) return true;
    if (why) {
        const QString display = qEnvironmentVariable("DISPLAY");
        *why = display.isEmpty() ? QStringLiteral("no display: DISPLAY is not set")
                                 : QStringLiteral("the X display %1 cannot be opened").arg(display);
    }
    return false;
}

bool installDesktopBackends(QString* why) {
    // From here `why` and the result are entirely the Wayland installer's.
    if (QGuiApplication::platformName() == "wayland") return wayland::installBackends(why);
    if (QGuiApplication::platformName() != "xcb") {
        if (why) *why = QStringLiteral("an X11 display or a Wayland session is needed (Qt platform is \"%1\")").arg(QGuiApplication::platformName());
        return false;
    }
    // Capture, window server and wheel share this one screen service, so they resolve displays
    // against the same list.
    auto screens = std::make_shared<x11::QtScreenService>();
    setScreenService(screens);
    // The constructor sets up its socket notifier and the watch on our own windows only if the
    // application object already exists.
    setCaptureService(std::make_shared<x11::X11CaptureService>(screens));
    setCompositor(std::make_shared<x11::X11Compositor>());
    setClipboard(std::make_shared<x11::QtClipboard>());
    setSounds(std::make_shared<x11::DesktopSounds>());
    setAccessibility(std::make_shared<x11::XTestAccessibility>());
    setKeyboardMap(std::make_shared<x11::X11KeyboardMap>());
    setHotKeyService(std::make_shared<x11::X11HotKeys>());
    setWindowServer(std::make_shared<x11::X11WindowServer>(screens));
    setWorkspace(std::make_shared<x11::XdgWorkspace>());
    setSettings(userSettings());
    setPreferences(x11::desktopKeysPreferences());
    setLoginItem(std::make_shared<x11::XdgAutostart>());
    setWheelInput(std::make_shared<x11::XTestWheel>(screens));
    setPointerShapes(std::make_shared<x11::X11PointerShapes>());
    return true;
}

namespace {
// A surface that is never shown on a screen: panels are drawn as over a
// compositing desktop, translucent with their soft edges.
class PictureCompositor final : public Compositor {
public:
    bool active() const override { return true; }
};
}  // namespace

// Registers no capture, hot keys, window server, keyboard map, accessibility, wheel or pointer
// shapes, so code drawn this way must not count on them. The login item is kept under `configDir`
// rather than the default location.
void installPictureBackends(std::shared_ptr<SettingsStore> settings, const QString& configDir) {
    setScreenService(std::make_shared<x11::QtScreenService>());
    setCompositor(std::make_shared<PictureCompositor>());
    setClipboard(std::make_shared<x11::QtClipboard>());
    setSounds(std::make_shared<x11::DesktopSounds>());
    setWorkspace(std::make_shared<x11::XdgWorkspace>());
    setSettings(std::move(settings));
    setPreferences(filePreferences());
    setLoginItem(std::make_shared<x11::XdgAutostart>(configDir + "/autostart"));
}

bool screenCaptureAllowed() {
    if (waylandSession()) return !wayland::choosePaths().stills.isEmpty();
    return x11::Connection().canReadScreen();
}

QString screenCapturePath() {
    if (!waylandSession()) return {};
    const auto p = wayland::choosePaths();
    // The multi-argument arg() substitutes in one pass, so a "%2" inside a value is not expanded
    // again.
    QString out = QStringLiteral("Wayland (%1): 画面=%2 録画=%3 キー=%4 クリップボード=%5")
                      .arg(p.desktop, p.stills.isEmpty() ? QStringLiteral("なし") : p.stills,
                           p.stream.isEmpty() ? QStringLiteral("なし") : p.stream, p.keys, p.clipboard);
    if (!p.consent.isEmpty()) out += QStringLiteral(" 同意=") + p.consent;
    if (!p.framesConsent.isEmpty()) out += QStringLiteral(" 録画の同意=") + p.framesConsent;
    if (!p.missing.isEmpty()) out += QStringLiteral("\n") + p.missing;
    return out;
}

bool accessibilityAllowed() {
    if (waylandSession()) return wayland::postedScrollingAvailable();
    x11::Connection c;
    // ok() comes first so that the extension is queried only on an open connection.
    return c.ok() && c.hasExtension("XTEST");
}

}  // namespace platform

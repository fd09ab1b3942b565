#include "platform/wayland/backends_wayland.h"

#include <QGuiApplication>

#include "platform/capture_service.h"
#include "platform/compositor.h"
#include "platform/desktop.h"
#include "platform/hotkey_service.h"
#include "platform/keys.h"
#include "platform/login_item.h"
#include "platform/pointer_shape.h"
#include "platform/preferences.h"
#include "platform/screens.h"
#include "platform/settings_store.h"
#include "platform/wayland/capture_wayland.h"
#include "platform/wayland/data_control.h"
#include "platform/wayland/global_shortcuts_portal.h"
#include "platform/wayland/gnome_keybindings.h"
#include "platform/wayland/hotkeys_wayland.h"
#include "platform/wayland/keymap_xkb.h"
#include "platform/wayland/kwin_screenshot.h"
#include "platform/wayland/our_windows.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/portal_stream.h"
#include "platform/wayland/screencast_portal.h"
#include "platform/wayland/remote_desktop_wheel.h"
#include "platform/wayland/screencopy.h"
#include "platform/wayland/still_source.h"
#include "platform/wayland/stream_source.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/virtual_pointer.h"
#include "platform/wayland/wl_client.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/wayland/window_server_wayland.h"
#include "platform/wheel_input.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "platform/x11/desktop_keys_x11.h"
#include "platform/x11/desktop_qt.h"
#include "platform/x11/login_item_xdg.h"
#include "platform/x11/screens_qt.h"
#include "platform/x11/workspace_xdg.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

// Every Wayland compositor composes; covers still need a still (see the window server).
class WaylandCompositor final : public Compositor {
public:
    bool active() const override { return true; }
};

// Posted input goes through the wheel the desktop offers, when it offers one.
class WheelAccessibility final : public Accessibility {
public:
    explicit WheelAccessibility(std::shared_ptr<WheelInput> wheel) : wheel_(std::move(wheel)) {}
    bool trusted(bool ask) override { return wheel_->trusted(ask); }

private:
    std::shared_ptr<WheelInput> wheel_;
};

// Where the desktop offers no way to post scrolling: the scroll session says so.
class NoWheel final : public WheelInput {
public:
    bool trusted(bool) override { return false; }
    void post(double, double, QPointF, bool) override {}
    void moveMouse(QPointF) override {}
    void setPixelsPerClick(double figure) override { counter_.setPixelsPerClick(figure); }
    double pixelsPerClick() const override { return counter_.pixelsPerClick(); }
    WheelClicks clicksPosted() const override { return {}; }
    // Null means that no watch exists; the callback is discarded and will never run, so callers
    // have to accept an empty pointer.
    std::unique_ptr<HandWatch> watchHands(std::function<void()>) override { return nullptr; }

private:
    ClickCounter counter_;
};

const char* desktopLabel(WaylandDesktop d) {
    switch (d) {
    case WaylandDesktop::wlroots: return "wlroots";
    case WaylandDesktop::gnome: return "GNOME";
    case WaylandDesktop::kde: return "KDE Plasma";
    // Leaves the switch for the shared return below, which also covers a value outside the enum.
    // Without a default case, compilers can warn when a new desktop is added but not named here.
    case WaylandDesktop::other: break;
    }
    return "other";
}

struct Chosen {
    Paths paths;
    std::shared_ptr<StillSource> stills;
    std::shared_ptr<Clipboard> clipboard;
    KeyPath keys = KeyPath::none;
    bool sway = false;
    bool screencopy = false;
    bool portalCast = false;  // GNOME and KDE give a moving screen only through the ScreenCast portal
};

Chosen choose() {
    Chosen c;
    const WaylandDesktop desktop = currentDesktop();
    c.paths.desktop = desktopLabel(desktop);
    c.sway = swayAvailable();
    QString why;
    // Screencopy wherever the compositor offers it: no dialog, exact pixels.
    if (auto sc = Screencopy::connect(&why)) {
        c.stills = screencopyStills(std::move(sc));
        c.screencopy = true;
        c.paths.stream = "wlr-screencopy";
    } else if (desktop == WaylandDesktop::kde && KWinScreenshot::available()) c.stills = kwinStills();
    // Not the ScreenCast portal, though a fresh session gives a frame sooner: GNOME draws its
    // "screen is shared" mark into the frames of every cast (bench_wayland_still).
    else if (PortalScreenshot::available()) c.stills = portalStills();
    if (c.stills && c.stills->name().startsWith("xdg-desktop-portal")) {
        const auto consent = PortalScreenshot::consent();
        c.paths.consent = !consent ? "to be asked once by the desktop" : *consent ? "given" : "refused";
    }
    if (!c.screencopy && (desktop == WaylandDesktop::gnome || desktop == WaylandDesktop::kde) &&
        ScreenCastSession::available()) {
        c.portalCast = true;
        c.paths.stream = portalStreams()->name();
        // The user's own store: this runs before the settings are installed, and for --perm.
        c.paths.framesConsent = ScreenCastSession::consentKept(*userSettings()) ? "given (restore token kept)"
                                                                                 : "to be asked once by the desktop";
    }
    if (c.stills) c.paths.stills = c.stills->name();
    else
        c.paths.missing = "このデスクトップは画面を撮る方法を用意していません（wlr-screencopy も、"
                          "デスクトップポータルの Screenshot もありません）。xdg-desktop-portal とデスクトップ用の"
                          "バックエンドを入れてください。";

    // Data-control serves the selection without our window having the focus.
    if (auto dc = DataControlClipboard::connect(&why)) {
        c.clipboard = std::move(dc);
        c.paths.clipboard = "wlr-data-control";
    } else {
        c.clipboard = std::make_shared<x11::QtClipboard>();
        c.paths.clipboard = "Qt (wl_data_device)";
    }

    if (c.sway) c.keys = KeyPath::swayBindings;
    else if (GlobalShortcutsSession::available()) c.keys = KeyPath::shortcutsPortal;
    else if (desktop == WaylandDesktop::gnome && gnomeKeybindingsAvailable()) c.keys = KeyPath::gnomeKeybindings;
    switch (c.keys) {
    case KeyPath::swayBindings: c.paths.keys = "sway IPC bindings"; break;
    case KeyPath::shortcutsPortal: c.paths.keys = "GlobalShortcuts portal"; break;
    case KeyPath::gnomeKeybindings: c.paths.keys = "GNOME custom keybindings"; break;
    case KeyPath::none: c.paths.keys = "none (session bus commands only)"; break;
    }
    return c;
}

bool portalDesktop() {
    const WaylandDesktop d = currentDesktop();
    return d == WaylandDesktop::gnome || d == WaylandDesktop::kde;
}

// A virtual pointer of our own where the compositor offers one (no consent, exact pixels);
// else the RemoteDesktop portal of GNOME and KDE.
std::shared_ptr<WheelInput> chooseWheel(std::shared_ptr<ScreenService> screens) {
    QString why;
    if (auto vp = VirtualPointerWheel::connect(screens, &why)) return vp;
    if (portalDesktop() && RemoteDesktopWheel::available())
        return std::make_shared<RemoteDesktopWheel>(
            screens, currentDesktop() == WaylandDesktop::kde ? AxisPath::kdePortal : AxisPath::gnomePortal);
    return std::make_shared<NoWheel>();
}

}  // namespace

// Runs the whole probe again on each call, connections included, and installs nothing. The objects
// it opened are released with the temporary, so the labels describe the session at the time of the
// call.
Paths choosePaths() { return choose().paths; }

bool postedScrollingAvailable() {
    QString why;
    auto client = WlClient::connect(&why);
    if (client && client->version(zwlr_virtual_pointer_manager_v1_interface.name) > 0) return true;
    return portalDesktop() && RemoteDesktopWheel::available();
}

bool installBackends(QString* why) {
    if (QGuiApplication::platformName() != "wayland") {
        if (why) *why = QStringLiteral("a Wayland session is needed (Qt platform is \"%1\")").arg(QGuiApplication::platformName());
        return false;
    }
    Chosen c = choose();
    auto screens = std::make_shared<x11::QtScreenService>();
    setScreenService(screens);
    // Each stream opens a connection of its own: the compositor keeps damage per client.
    std::shared_ptr<StreamSource> frames;
    if (c.screencopy) frames = screencopyStreams(OurWindows::create(c.sway));
    else if (c.portalCast) frames = portalStreams();
    setCaptureService(std::make_shared<WaylandCaptureService>(screens, c.stills, c.paths.missing, std::move(frames)));
    setCompositor(std::make_shared<WaylandCompositor>());
    setClipboard(c.clipboard);
    setSounds(std::make_shared<x11::DesktopSounds>());
    std::shared_ptr<WheelInput> wheel = chooseWheel(screens);
    setAccessibility(std::make_shared<WheelAccessibility>(wheel));
    auto keymap = std::make_shared<XkbKeyboardMap>();
    setKeyboardMap(keymap);
    setWindowServer(std::make_shared<WaylandWindowServer>(screens, c.stills, c.sway));
    setWorkspace(std::make_shared<x11::XdgWorkspace>());
    setSettings(userSettings());
    setHotKeyService(std::make_shared<WaylandHotKeys>(c.keys, keymap));
    setPreferences(x11::desktopKeysPreferences());
    setLoginItem(std::make_shared<x11::XdgAutostart>());
    // No Wayland compositor shows a client the pointer's picture.
    setPointerShapes(std::make_shared<UnknownPointerShapes>());
    setWheelInput(wheel);
    return true;
}

}  // namespace platform::wayland

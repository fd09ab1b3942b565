/*
 * Answers window queries and activation over a connection of its own, and takes input grabs over
 * Qt's. Window descriptions come from listWindows and are converted to global points with the
 * current screens. InputHold keeps the keyboard and pointer grabbed for as long as the handle
 * returned by holdInput lives, retrying from a timer while the window cannot be grabbed yet.
 */
#include "platform/x11/window_server_x11.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/geometry.h"
#include "platform/x11/screens_qt.h"
#include "platform/x11/window_list.h"

namespace platform::x11 {
namespace {

// Null when there is no application or Qt runs on another platform plugin; callers must check
// before each use.
xcb_connection_t* qtConnection() {
    if (!qGuiApp || QGuiApplication::platformName() != "xcb") return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Grabs made on Qt's connection with owner events: whatever happens over one
// of our windows is reported to it as usual, everything else to the grab window.
class InputHold {
public:
    // Tries at once, then every 20 ms from the event loop. The lambda captures this, which holds
    // because the timer is a member and its connection ends with the object.
    explicit InputHold(QWindow* window) : window_(window) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tryGrab(); });
        tryGrab();
        if (!done()) timer_.start();
    }
    // Releases only what was obtained. The flush matters: the ungrab requests would otherwise sit
    // in the buffer and input would stay held.
    ~InputHold() {
        xcb_connection_t* c = qtConnection();
        if (!c) return;
        if (keyboard_) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        if (pointer_) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }

private:
    // Gives up after 150 attempts, about 3 seconds at 20 ms each, and then keeps whichever single
    // grab succeeded.
    bool done() const { return (keyboard_ && pointer_) || attempts_ >= 150; }

    void tryGrab() {
        xcb_connection_t* c = qtConnection();
        // The QPointer turns null when the window is destroyed, which ends the retries.
        if (!c || !window_) return timer_.stop();
        ++attempts_;
        const xcb_window_t w = xcb_window_t(window_->winId());
        // A window that is not viewable yet cannot be grabbed; the timer retries.
        if (!keyboard_) {
            // Each grab is requested only until it succeeds, so a retry asks just for the missing
            // one. The second argument, 1, turns on owner events. The reply is waited for, since
            // only its status tells whether the grab holds.
            Reply<xcb_grab_keyboard_reply_t> k(xcb_grab_keyboard_reply(
                c, xcb_grab_keyboard(c, 1, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
            keyboard_ = k && k->status == XCB_GRAB_STATUS_SUCCESS;
        }
        if (!pointer_) {
            const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                  XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                  XCB_EVENT_MASK_LEAVE_WINDOW;
            Reply<xcb_grab_pointer_reply_t> p(xcb_grab_pointer_reply(
                c,
                xcb_grab_pointer(c, 1, w, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                 XCB_CURRENT_TIME),
                nullptr));
            pointer_ = p && p->status == XCB_GRAB_STATUS_SUCCESS;
        }
        if (done()) timer_.stop();
    }

    QPointer<QWindow> window_;
    QTimer timer_;
    bool keyboard_ = false;
    bool pointer_ = false;
    int attempts_ = 0;
};

}  // namespace

X11WindowServer::X11WindowServer(std::shared_ptr<ScreenService> screens) : screens_(std::move(screens)) {}

// Keeps the front-to-back order of listWindows. An unknown pid and an empty title leave their
// fields unset, so readers can tell "unknown" from a value.
std::vector<WindowDescription> describeWindows(const Connection& c, const std::vector<Screen>& screens, bool withDesktop) {
    std::vector<WindowDescription> out;
    for (const ListedWindow& l : listWindows(c)) {
        if (!withDesktop && l.type == ListedWindow::Type::desktop) continue;
        WindowDescription d;
        d.number = l.id;
        d.layer = layerOf(l.type);
        if (l.pid) d.ownerPID = l.pid;
        d.alpha = l.opacity;
        d.bounds = pixelsToGlobal(screens, l.frame);
        if (!l.title.isEmpty()) d.name = l.title;
        out.push_back(d);
    }
    return out;
}

std::vector<WindowDescription> X11WindowServer::onScreenWindows() { return describeWindows(conn_, screens_->screens(), false); }

std::optional<RunningApplication> X11WindowServer::frontmostApplication() {
    if (!conn_.ok()) return std::nullopt;
    auto active = conn_.cardinal(conn_.root(), conn_.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    xcb_window_t w = active.value_or(0);
    // No active window is named, either because the property is missing or because it holds 0, so
    // the input focus is used instead. None, pointer-root and the root window itself stand for no
    // particular application.
    if (!w) {
        Reply<xcb_get_input_focus_reply_t> f(
            xcb_get_input_focus_reply(conn_.get(), xcb_get_input_focus(conn_.get()), nullptr));
        if (f && f->focus != XCB_NONE && f->focus != XCB_INPUT_FOCUS_POINTER_ROOT && f->focus != conn_.root())
            w = f->focus;
    }
    if (!w) return std::nullopt;
    RunningApplication app;
    app.window = w;
    // A window without the property still yields a result with pid 0; activate needs only the
    // window.
    app.pid = conn_.cardinal(w, conn_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0);
    return app;
}

void X11WindowServer::activate(const RunningApplication& app) {
    if (!conn_.ok() || !app.window) return;
    if (windowManagerRunning(conn_)) {
        // Source 2 (a pager): the user asked for it, so no focus-stealing rule applies.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = app.window;
        ev.type = conn_.atom("_NET_ACTIVE_WINDOW");
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with the substructure masks because that is where the window manager
        // listens; it then decides about raising and focus.
        xcb_send_event(conn_.get(), 0, conn_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    } else {
        // With no manager to ask, focus is set directly and the stacking order stays as it is.
        // Should the window later become unviewable, focus reverts to its parent.
        xcb_set_input_focus(conn_.get(), XCB_INPUT_FOCUS_PARENT, app.window, XCB_CURRENT_TIME);
    }
    xcb_flush(conn_.get());
}

std::optional<QImage> X11WindowServer::screenPicture(const Screen& screen) {
    // The primary screen stands in when no Qt screen bears the requested name.
    QScreen* target = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == screen.name) target = s;
    if (!target) return std::nullopt;
    QImage img = target->grabWindow(0).toImage();
    if (img.isNull()) return std::nullopt;
    return img;
}

std::shared_ptr<void> X11WindowServer::holdInput(QWindow* window) {
    if (!window || !qtConnection()) return nullptr;
    window->raise();
    // The shared_ptr<void> still remembers how to destroy an InputHold, so dropping the last copy
    // releases the grabs.
    return std::make_shared<InputHold>(window);
}

}  // namespace platform::x11

/*
 * Scrolls and moves the pointer by sending Notify calls on a RemoteDesktop session of the desktop
 * portal. prepare() builds the session through three answered requests and opened() keeps its path
 * in session_; a non-empty session_ is what lets post(), moveMouse() and lift() send. post() has
 * axis_ turn distances into events, and a smooth stream keeps liftTimer_ running so that lift()
 * ends it after a pause. close() and the portal's Closed signal both go through onClosed(), after
 * which prepare() can start over.
 */
#include "platform/wayland/remote_desktop_wheel.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QWidget>

#include "platform/geometry.h"
#include "platform/wayland/portal_request.h"

namespace platform::wayland {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// The same bit is asked for in SelectDevices and looked for in what Start grants.
constexpr uint kPointer = 2;  // SelectDevices types
constexpr int kStepTimeoutMs = 15000;
constexpr int kDialogTimeoutMs = 120000;  // the user reads GNOME's dialog

void closeSession(const QString& session) {
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(kPortalService, session, kSession, QStringLiteral("Close")));
}

}  // namespace

bool RemoteDesktopWheel::available() { return portalVersion(kInterface) > 0; }

RemoteDesktopWheel::RemoteDesktopWheel(std::shared_ptr<ScreenService> screens, AxisPath path)
    : WaylandWheel(path), screens_(std::move(screens)) {
    // Each smooth post() restarts it, so it fires once, liftMs after the last one.
    liftTimer_.setSingleShot(true);
    liftTimer_.setInterval(liftMs);
    connect(&liftTimer_, &QTimer::timeout, this, [this] { lift(); });
}

RemoteDesktopWheel::~RemoteDesktopWheel() { close(); }

// Callers that come while a session is being opened only join waiting_, so they share one session
// and one dialog and get the same answer from opened().
void RemoteDesktopWheel::prepare(std::function<void(bool)> done) {
    if (!session_.isEmpty()) return done(true);
    waiting_.push_back(std::move(done));
    if (opening_) return;
    opening_ = true;
    // Each step answers through a Request; the next runs once it has.
    std::weak_ptr<int> alive = alive_;
    // An answer may come after this object is gone: alive_ goes with it, the weak copy then locks
    // to null and no member is touched.
    auto fail = [this, alive](const QString& session) {
        if (alive.lock()) opened(session, false);
    };
    callPortalRequest(kInterface, QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), portalToken()}},
                      kStepTimeoutMs, [this, alive, fail](PortalResponse r) {
        if (!alive.lock()) return;
        const QString session = r.code == 0 ? portalHandle(r.results.value(QStringLiteral("session_handle"))) : QString();
        if (session.isEmpty()) return fail({});
        const QVariant handle = QVariant::fromValue(QDBusObjectPath(session));
        callPortalRequest(kInterface, QStringLiteral("SelectDevices"), {handle}, {{QStringLiteral("types"), kPointer}},
                          kStepTimeoutMs, [this, alive, fail, session, handle](PortalResponse r) {
            if (!alive.lock()) return;
            if (r.code != 0) return fail(session);
            callPortalRequest(kInterface, QStringLiteral("Start"), {handle, QString()}, {}, kDialogTimeoutMs,
                              [this, alive, fail, session](PortalResponse r) {
                if (!alive.lock()) return;
                const uint devices = r.results.value(QStringLiteral("devices")).toUInt();
                // A granted Start may still lack the pointer: devices 3 holds bit 2 and passes, 1
                // does not, and a missing entry reads as 0.
                if (r.code != 0 || !(devices & kPointer)) return fail(session);
                opened(session, true);
            });
        });
    });
}

void RemoteDesktopWheel::opened(const QString& session, bool ok) {
    opening_ = false;
    if (ok) {
        session_ = session;
        // The slot is looked up by its text at run time, so renaming onClosed() or changing its
        // parameter breaks this without a compile error.
        QDBusConnection::sessionBus().connect(kPortalService, session_, kSession, QStringLiteral("Closed"), this,
                                              SLOT(onClosed(QVariantMap)));
    } else if (!session.isEmpty()) {
        // Refused or failed half way: the portal's half-made session goes too.
        closeSession(session);
    }
    // A caller may ask again from inside its answer.
    auto calls = std::move(waiting_);
    // A moved-from vector has no promised content; it must be empty before the callbacks can add
    // to it.
    waiting_.clear();
    for (auto& done : calls) done(ok);
}

void RemoteDesktopWheel::onClosed(const QVariantMap&) {
    // The desktop (or the user, from its indicator) ended remote control.
    QDBusConnection::sessionBus().disconnect(kPortalService, session_, kSession, QStringLiteral("Closed"), this,
                                             SLOT(onClosed(QVariantMap)));
    // Only now, since the disconnect above still needs the path.
    session_.clear();
    streaming_ = false;
    liftTimer_.stop();
}

// The order matters: lift() can send only while session_ is set, and the path is copied because
// onClosed() clears it.
void RemoteDesktopWheel::close() {
    if (session_.isEmpty()) return;
    lift();
    const QString session = session_;
    onClosed({});
    closeSession(session);
}

void RemoteDesktopWheel::send(const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface, method);
    // The session comes first, then the arguments with the D-Bus type of each variant: a plain 0
    // in place of 0.0 would go out as an integer.
    m << QVariant::fromValue(QDBusObjectPath(session_));
    for (const QVariant& a : args) m << a;
    // In order on our one connection; no answer is awaited.
    QDBusConnection::sessionBus().send(m);
}

void RemoteDesktopWheel::post(double dx, double dy, QPointF, bool continuous) {
    if (session_.isEmpty()) return;
    for (const AxisEvent& e : axis_.convert(dx, dy)) {
        if (axis_.exactPixels())
            send(QStringLiteral("NotifyPointerAxis"), {QVariantMap{{QStringLiteral("finish"), false}}, e.horizontal, e.vertical});
        else
            send(QStringLiteral("NotifyPointerAxis"), {QVariantMap{}, e.horizontal, e.vertical});
    }
    if (continuous && axis_.exactPixels()) {
        streaming_ = true;
        liftTimer_.start();
    }
}

void RemoteDesktopWheel::lift() {
    if (!streaming_ || session_.isEmpty()) return;
    streaming_ = false;
    // The end of a smooth stream, as a finger leaves a touchpad.
    send(QStringLiteral("NotifyPointerAxis"), {QVariantMap{{QStringLiteral("finish"), true}}, 0.0, 0.0});
}

void RemoteDesktopWheel::moveMouse(QPointF to) {
    if (session_.isEmpty()) return;
    // Qt knows the pointer only while it is over one of our windows.
    bool ours = false;
    for (QWidget* w : QApplication::topLevelWidgets()) ours = ours || (w->isVisible() && w->underMouse());
    if (!ours) return;
    const QPointF target = toDesktop(to, screens_->primaryDesktopRect());
    // The portal takes a relative step: from 480,310 to 500,300 it is 20,-10.
    const QPointF delta = target - QPointF(QCursor::pos());
    if (delta.isNull()) return;
    send(QStringLiteral("NotifyPointerMotion"), {QVariantMap{}, delta.x(), delta.y()});
}

}  // namespace platform::wayland

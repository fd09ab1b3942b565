/*
 * Sends a method call to the desktop portal and turns its later Response signal into one callback.
 * callPortalRequest() brings the work to the main thread, where callOnMain() derives the request
 * path from a token, subscribes a RequestWaiter to it and then sends the call. A failed call, the
 * Response and the timeout all end in the waiter's finish(), and the first to get there wins. The
 * other functions build tokens and paths, read a property with a blocking call and word failures.
 */
#include "platform/wayland/portal_request.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "platform/queues.h"

namespace platform::wayland {
namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// How long the portal may take to hand back its Request object (not the
// user's answer: that is the Response, with its own limit).
constexpr int kCallTimeoutMs = 15000;

// Lives on the main thread from the subscription until the one answer.
class RequestWaiter : public QObject {
    Q_OBJECT
public:
    RequestWaiter(QDBusConnection bus, std::function<void(PortalResponse)> done)
        : bus_(std::move(bus)), done_(std::move(done)) {}

    // A path already watched is not subscribed again, so a portal that confirms the predicted path
    // does not get its Response delivered twice.
    bool listen(const QString& path) {
        if (paths_.contains(path)) return true;
        if (!bus_.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                          SLOT(onResponse(uint, QVariantMap))))
            return false;
        paths_ << path;
        return true;
    }

    // Gives the one answer; a null done_ marks a waiter that has answered and makes later calls do
    // nothing.
    void finish(PortalResponse r) {
        if (!done_) return;
        for (const QString& p : paths_)
            bus_.disconnect(kPortalService, p, kRequestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
        // A moved-from std::function has no defined content, hence the explicit null.
        // deleteLater() because this may run inside the waiter's own slot; the callback comes
        // last, so it may start another request.
        auto done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        done(std::move(r));
    }

    // Closes the Request on the portal (a dialog still open goes away).
    void closeRequests() {
        for (const QString& p : paths_)
            bus_.asyncCall(QDBusMessage::createMethodCall(kPortalService, p, kRequestInterface, QStringLiteral("Close")));
    }

public slots:
    void onResponse(uint code, const QVariantMap& results) {
        // Qt delivers only signals from the portal's owner on our paths.
        finish(PortalResponse{int(code), results, {}});
    }

private:
    QDBusConnection bus_;
    std::function<void(PortalResponse)> done_;
    QStringList paths_;
};

// ":1.42" becomes "1_42", the form the portal uses in its object paths.
QString senderPart(const QDBusConnection& bus) {
    QString s = bus.baseService();
    if (s.startsWith(':')) s.remove(0, 1);
    return s.replace('.', '_');
}

// Runs on the main thread. `done` may run before this returns, when there is no bus or the
// subscription fails.
void callOnMain(const QString& interface, const QString& method, const QVariantList& args, QVariantMap options,
                int responseTimeoutMs, std::function<void(PortalResponse)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(PortalResponse{-1, {}, QStringLiteral("no session bus: %1").arg(bus.lastError().message())});
        return;
    }
    // A token set by the caller is kept. It goes back into the options because the path watched
    // below is made from the same one.
    const QString token = options.value(QStringLiteral("handle_token")).toString().isEmpty()
                              ? portalToken()
                              : options.value(QStringLiteral("handle_token")).toString();
    options.insert(QStringLiteral("handle_token"), token);
    // No one else owns the waiter: it frees itself in finish(), which the timer at the end reaches
    // at the latest.
    auto* waiter = new RequestWaiter(bus, std::move(done));
    // Subscribed before the call: a fast portal answers before the call returns.
    if (!waiter->listen(portalObjectPath(QStringLiteral("request"), token))) {
        waiter->finish(PortalResponse{-1, {}, QStringLiteral("cannot watch the portal's answer: %1").arg(bus.lastError().message())});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
    QVariantList all = args;
    all << options;
    call.setArguments(all);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), waiter);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, waiter, [waiter, watcher, interface, method] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            waiter->finish(PortalResponse{-1, {}, QStringLiteral("%1.%2 failed: %3").arg(interface, method, reply.error().message())});
            return;
        }
        // Portals older than the handle_token scheme name another path.
        if (!waiter->listen(reply.value().path()))
            waiter->finish(PortalResponse{-1, {}, QStringLiteral("cannot watch the portal's answer")});
    });
    // The time counts from the call, not from the portal's reply. The timer is tied to the waiter,
    // so it does not fire once that is deleted.
    QTimer::singleShot(responseTimeoutMs, waiter, [waiter, interface, method, responseTimeoutMs] {
        waiter->closeRequests();
        waiter->finish(PortalResponse{-1, {}, QStringLiteral("%1.%2: no answer within %3 s").arg(interface, method).arg(responseTimeoutMs / 1000.0)});
    });
}

}  // namespace

bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The counter alone keeps tokens apart within the process, and being atomic it serves any thread.
// Letters, digits and underscores are all that an object path element may hold.
QString portalToken() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("kirune_%1_%2").arg(QRandomGenerator::global()->generate()).arg(++counter);
}

// Kind "request", bus name ":1.42" and token "kirune_7_1" give
// /org/freedesktop/portal/desktop/request/1_42/kirune_7_1.
QString portalObjectPath(const QString& kind, const QString& token) {
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, senderPart(QDBusConnection::sessionBus()), token);
}

void callPortalRequest(const QString& interface, const QString& method, const QVariantList& args, QVariantMap options,
                       int responseTimeoutMs, std::function<void(PortalResponse)> done) {
    if (onMainThread()) {
        callOnMain(interface, method, args, std::move(options), responseTimeoutMs, std::move(done));
        return;
    }
    // The arguments are copied, as the caller's references may be gone by the time this runs.
    onMain([=, done = std::move(done)]() mutable { callOnMain(interface, method, args, options, responseTimeoutMs, std::move(done)); });
}

uint portalVersion(const QString& interface, int timeoutMs) {
    return busPropertyUInt(kPortalService, kPortalPath, interface, QStringLiteral("version"), timeoutMs);
}

// Blocks the calling thread for up to `timeoutMs` without running its event loop. A property whose
// value is 0 cannot be told from a missing one.
uint busPropertyUInt(const QString& service, const QString& path, const QString& interface, const QString& property,
                     int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m << interface << property;
    const QDBusMessage reply = bus.call(m, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    return reply.arguments().first().value<QDBusVariant>().variant().toUInt();
}

QString portalHandle(const QVariant& v) {
    return v.userType() == qMetaTypeId<QDBusObjectPath>() ? v.value<QDBusObjectPath>().path() : v.toString();
}

// Code 0 gives an empty text. `error` is used for -1 alone, since a real Response leaves it empty.
QString portalFailureText(const PortalResponse& r, const QString& what) {
    switch (r.code) {
    case 0: return {};
    case 1: return QStringLiteral("%1: the desktop did not give its consent (the request was cancelled)").arg(what);
    // x-d-p also answers 2 when the permission store says no.
    case 2: return QStringLiteral("%1: the desktop portal refused the request or could not complete it (its permission may be turned off)").arg(what);
    case -1: return QStringLiteral("%1: %2").arg(what, r.error);
    default: return QStringLiteral("%1: the desktop portal answered with the unknown code %2").arg(what).arg(r.code);
    }
}

}  // namespace platform::wayland

#include "portal_request.moc"

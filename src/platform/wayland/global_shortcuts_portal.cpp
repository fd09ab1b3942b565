/*
 * Gets global keys from the desktop portal over D-Bus. open() runs a chain of asynchronous
 * requests: it creates a session, subscribes to its signals, then binds the shortcuts or, where
 * creation has already bound them, lists them, and hands over the session with what was bound.
 * After that a listener passes activations of this session to its onActivated callback. The
 * chain's lambdas keep the session alive while it is being set up; the listener refers to it only
 * weakly, so dropping the last reference closes it on the bus.
 */
#include "platform/wayland/global_shortcuts_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QObject>
#include <QProcessEnvironment>

#include "platform/queues.h"
#include "platform/wayland/portal_request.h"

namespace platform::wayland {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Binding may ask the user to confirm the keys.
constexpr int kBindTimeoutMs = 120000;
constexpr int kStepTimeoutMs = 15000;

// One element of the portal's a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace
}  // namespace platform::wayland

// The macro must stand at global scope, which is why the namespaces are closed above and opened
// again below.
Q_DECLARE_METATYPE(platform::wayland::PortalShortcut)

namespace platform::wayland {
namespace {

// Field order is the wire format: the id, then the property map, as in (sa{sv}). Qt's own list
// operators add the array around it.
QDBusArgument& operator<<(QDBusArgument& a, const PortalShortcut& s) {
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, PortalShortcut& s) {
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

// The static initializer runs once however often open() is called. It must come before the first
// list is sent, because QtDBus can only marshal registered types.
void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)once;
}

QList<PortalShortcut> portalList(const std::vector<Shortcut>& shortcuts) {
    QList<PortalShortcut> out;
    for (const Shortcut& s : shortcuts) {
        QVariantMap p{{QStringLiteral("description"), s.description}};
        if (!s.preferredTrigger.isEmpty()) p.insert(QStringLiteral("preferred_trigger"), s.preferredTrigger);
        out << PortalShortcut{s.id, p};
    }
    return out;
}

// QtDBus leaves a nested structure inside a variant undecoded, as a QDBusArgument. Anything else,
// such as a missing entry, gives an empty list, and a shortcut without a trigger description gets
// an empty string.
std::vector<BoundShortcut> boundList(const QVariant& v) {
    std::vector<BoundShortcut> out;
    if (v.userType() != qMetaTypeId<QDBusArgument>()) return out;
    QList<PortalShortcut> list;
    v.value<QDBusArgument>() >> list;
    for (const auto& s : list) out.push_back({s.id, s.properties.value(QStringLiteral("trigger_description")).toString()});
    return out;
}

// Plasma 5's backend binds what CreateSession names and nothing else.
bool bindsAtCreation() {
    // The desktop variable is a colon-separated list, so KDE may be one name among several. A
    // missing session version counts as 5: KDE with 5 or none gives true, with 6 false.
    const auto env = QProcessEnvironment::systemEnvironment();
    return env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(':').contains(QStringLiteral("KDE")) &&
           env.value(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5")).toInt() <= 5;
}

}  // namespace

// Hears Activated for our session and the session's end; lives on the main thread.
class ShortcutListener : public QObject {
    Q_OBJECT
public:
    // Weak, because the session owns this listener through its Private; a strong pointer would
    // form a cycle and the session would never close.
    std::weak_ptr<GlobalShortcutsSession> owner;
    QString handle;
public slots:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
        // The signal comes from the portal's common object path, so activations of other sessions
        // may arrive here too. Once onClosed has cleared the handle, none match.
        if (session.path() != handle) return;
        // The callback may close or drop the session: keep it alive meanwhile.
        if (auto s = owner.lock())
            if (s->onActivated) s->onActivated(id);
    }
    void onClosed(const QVariantMap&) { handle.clear(); }
};

struct GlobalShortcutsSession::Private {
    QString handle;
    std::vector<BoundShortcut> bound;
    std::unique_ptr<ShortcutListener> listener;

    // The handle is cleared last because both the Closed subscription and the Close call need it.
    // A second call finds no listener and no handle and does nothing to the session. The reply to
    // Close is not awaited.
    void end() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (listener) {
            bus.disconnect(kPortalService, kPortalPath, kInterface, QStringLiteral("Activated"), listener.get(),
                           SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
            bus.disconnect(kPortalService, handle, kSessionInterface, QStringLiteral("Closed"), listener.get(),
                           SLOT(onClosed(QVariantMap)));
            listener.reset();
        }
        if (!handle.isEmpty())
            bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, handle, kSessionInterface, QStringLiteral("Close")));
        handle.clear();
    }
};

GlobalShortcutsSession::GlobalShortcutsSession() : d(std::make_shared<Private>()) {}
GlobalShortcutsSession::~GlobalShortcutsSession() { close(); }

bool GlobalShortcutsSession::available() { return portalVersion(kInterface) > 0; }

std::vector<BoundShortcut> GlobalShortcutsSession::bound() const { return d->bound; }

// The queued call holds `d`, not `this`: the destructor also comes through here, and the session
// is gone by the time the call runs.
void GlobalShortcutsSession::close() {
    // The bus objects live on the main thread; the last owner may be a background job.
    if (onMainThread()) d->end();
    else onMain([d = d] { d->end(); });
}

void GlobalShortcutsSession::open(std::vector<Shortcut> shortcuts,
                                  std::function<void(std::shared_ptr<GlobalShortcutsSession>, QString)> done) {
    registerTypes();
    std::shared_ptr<GlobalShortcutsSession> session(new GlobalShortcutsSession);
    const QList<PortalShortcut> list = portalList(shortcuts);
    const bool atCreation = bindsAtCreation();
    QVariantMap create{{QStringLiteral("session_handle_token"), portalToken()}};
    if (atCreation) create.insert(QStringLiteral("shortcuts"), QVariant::fromValue(list));
    // Undoes whatever the chain has reached so far, then reports. `done` gets either a session and
    // an empty reason, or null and the reason.
    auto fail = [done](std::shared_ptr<GlobalShortcutsSession> s, const QString& why) {
        s->close();
        done(nullptr, QStringLiteral("global shortcuts portal: %1").arg(why));
    };
    // The long timeout applies here too, since on some desktops this first step already binds the
    // keys.
    callPortalRequest(kInterface, QStringLiteral("CreateSession"), {}, create, kBindTimeoutMs,
                      [session, list, atCreation, done, fail](PortalResponse r) {
        if (r.code != 0) return fail(session, portalFailureText(r, QStringLiteral("CreateSession")));
        Private* d = session->d.get();
        d->handle = portalHandle(r.results.value(QStringLiteral("session_handle")));
        if (d->handle.isEmpty()) return fail(session, QStringLiteral("CreateSession gave no session"));
        d->listener = std::make_unique<ShortcutListener>();
        d->listener->owner = session;
        d->listener->handle = d->handle;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Subscribed before binding: a key pressed at once is not lost.
        const bool heard = bus.connect(kPortalService, kPortalPath, kInterface, QStringLiteral("Activated"), d->listener.get(),
                                       SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        bus.connect(kPortalService, d->handle, kSessionInterface, QStringLiteral("Closed"), d->listener.get(),
                    SLOT(onClosed(QVariantMap)));
        if (!heard) return fail(session, QStringLiteral("cannot listen for the shortcuts"));
        const QVariant path = QVariant::fromValue(QDBusObjectPath(d->handle));
        // The last step of both branches. Success means the portal answered with code 0; the list
        // may be shorter than what was asked for, so bound() tells which keys really exist.
        auto finish = [session, done, fail](PortalResponse r, const QString& step) {
            if (r.code != 0) return fail(session, portalFailureText(r, step));
            session->d->bound = boundList(r.results.value(QStringLiteral("shortcuts")));
            done(session, QString());
        };
        // Either way the answer lists what the desktop bound.
        if (atCreation)
            callPortalRequest(kInterface, QStringLiteral("ListShortcuts"), {path}, {}, kStepTimeoutMs,
                              [finish](PortalResponse r) { finish(r, QStringLiteral("ListShortcuts")); });
        else
            callPortalRequest(kInterface, QStringLiteral("BindShortcuts"), {path, QVariant::fromValue(list), QString()}, {},
                              kBindTimeoutMs, [finish](PortalResponse r) { finish(r, QStringLiteral("BindShortcuts")); });
    });
}

}  // namespace platform::wayland

#include "global_shortcuts_portal.moc"

/*
 * Takes capture commands from the session bus, hands them to App and sends each result back as the
 * late reply to the call that asked. Run and RunToStream both lead into start(), which checks the
 * caller and the options while the bus delivers the call, then puts the capture itself on the main
 * queue. From start() on, the stream descriptor belongs to this path: a refusal closes it,
 * otherwise runScript() takes it over. The application is held weakly, so a waiting call does not
 * keep it alive.
 */
#include "app/script_bus.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QPointer>

#include "app/app.h"
#include "platform/queues.h"

namespace app {

ScriptBus::ScriptBus(std::weak_ptr<App> app) : app_(std::move(app)) {}

bool ScriptBus::publish(QString* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (why) *why = "no session bus";
        return false;
    }
    if (!bus.registerObject(scriptPath, this, QDBusConnection::ExportScriptableSlots)) {
        if (why) *why = "the script commands could not be offered on the bus";
        return false;
    }
    return true;
}

int ScriptBus::Run(const QString& verb, const QVariantMap& options, QString&, QString&) {
    return start(verb, options, -1);
}

int ScriptBus::RunToStream(const QString& verb, const QVariantMap& options, const QDBusUnixFileDescriptor& stream,
                           QString&, QString&) {
    if (!stream.isValid()) {
        sendErrorReply(QDBusError::InvalidArgs, "no stream to write into");
        return 2;
    }
    // The argument's descriptor may be closed once this slot has returned, so the deferred work
    // gets a duplicate of its own.
    return start(verb, options, ::dup(stream.fileDescriptor()));
}

int ScriptBus::start(const QString& verb, const QVariantMap& options, int stream) {
    auto closeStream = [stream] {
        if (stream >= 0) ::close(stream);
    };
    // The commands write files as this user: only this user's own programs may ask.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != ::getuid()) {
        closeStream();
        sendErrorReply(QDBusError::AccessDenied, "only the user's own programs may start captures");
        return 2;
    }
    const std::optional<ScriptRequest> request = fromMap(verb, options);
    if (!request) {
        closeStream();
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a command with valid options: %1").arg(verb));
        return 2;
    }
    setDelayedReply(true);
    // message() and connection() are good only while the slot runs; the copies let the reply go
    // out long after. With the reply delayed, the 0 returned below is not sent.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    auto reply = [call, bus](const ScriptResult& r) mutable {
        bus.send(call.createReply({int(r.status), r.path, r.text}));
    };
    // A caller that ends before its answer (Ctrl+C) leaves no picker open behind it.
    auto* watcher = new QDBusServiceWatcher(call.service(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
    auto answered = [reply, watcher](const ScriptResult& r) mutable {
        reply(r);
        // Not a plain delete, since the answer can come from inside the watcher's own signal when
        // the caller has gone.
        watcher->deleteLater();
    };
    // On the next turn, as the plain commands: the picker opens outside the bus's delivery.
    platform::onMain([app = app_, request = *request, answered, stream, watcher = QPointer(watcher)]() mutable {
        auto a = app.lock();
        if (!a) {
            if (stream >= 0) ::close(stream);
            return answered({ScriptResult::failed, {}, QStringLiteral("the application is ending")});
        }
        a->runScript(request, answered, stream);
        const uint64_t serial = a->scriptRunning();
        if (!watcher || !serial) return;
        // The serial ties the watcher to its own command: if command 4 was answered and 5 is
        // running, losing the caller of 4 leaves 5 alone.
        QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, watcher, [app, serial] {
            if (auto a = app.lock(); a && a->scriptRunning() == serial) a->abandonScript();
        });
    });
    return 0;
}

}  // namespace app

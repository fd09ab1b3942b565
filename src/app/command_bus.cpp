#include "app/command_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "app/app.h"
#include "platform/queues.h"

namespace app {

CommandBus::CommandBus(std::weak_ptr<App> app) : app_(std::move(app)) {}

bool CommandBus::publish(QString* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (why) *why = "no session bus";
        return false;
    }
    // The object first: once the name is ours, callers find the commands at once.
    if (!bus.registerObject(busPath, this, QDBusConnection::ExportScriptableSlots)) {
        if (why) *why = "the commands could not be offered on the bus";
        return false;
    }
    // In the bus's queue when another program has the name: the bus hands it
    // to us the moment that program lets go of it.
    const auto reply = bus.interface()->registerService(busName, QDBusConnectionInterface::QueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        bus.unregisterObject(busPath);
        if (why) *why = QStringLiteral("the bus name %1 could not be asked for").arg(busName);
        return false;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        if (why) *why = QStringLiteral("another program has the bus name %1; it is taken once that program lets go")
                            .arg(busName);
        return false;
    }
    return true;
}

void CommandBus::later(uint32_t id) {
    // The caller gets its answer before any alert or picker of the command appears.
    platform::onMain([app = app_, id] {
        if (auto a = app.lock()) a->run(id);
    });
}

void CommandBus::CaptureArea() { later(1); }
void CommandBus::CaptureScreen() { later(2); }
void CommandBus::CaptureScroll() { later(3); }
void CommandBus::CaptureWindow() { later(4); }
void CommandBus::CaptureText() { later(5); }
void CommandBus::CaptureMovie() { later(6); }
void CommandBus::Annotate() { later(7); }

}  // namespace app

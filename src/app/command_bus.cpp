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
    const auto reply = bus.interface()->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        if (why) *why = QStringLiteral("the bus name %1 is taken").arg(busName);
        return false;
    }
    if (!bus.registerObject(busPath, this, QDBusConnection::ExportScriptableSlots)) {
        bus.interface()->unregisterService(busName);
        if (why) *why = "the commands could not be offered on the bus";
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

/*
 * Puts the host object and the watcher's name on the session bus, and keeps each registered item
 * in a list that the tests read through items().
 */
#include "app/e2e/notifier_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace e2e {

namespace {
const char* const kName = "org.kde.StatusNotifierWatcher";
const char* const kPath = "/StatusNotifierWatcher";
}  // namespace

bool NotifierHost::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object goes up before the name, so a program that sees the name appear can call it
    // straight away.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties |
                                             QDBusConnection::ExportScriptableSignals))
        return false;
    return bus.registerService(kName);
}

void NotifierHost::withdraw() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kName);
    bus.unregisterObject(kPath);
}

void NotifierHost::RegisterStatusNotifierItem(const QString& service) {
    items_ << service;
    emit StatusNotifierItemRegistered(service);
}

}  // namespace e2e

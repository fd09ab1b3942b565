#pragma once
// A stand-in status notifier watcher with a host, as KDE's panel or GNOME's
// AppIndicator extension put on the session bus: it records the tray items
// that register with it.
#include <QObject>
#include <QStringList>

namespace e2e {

class NotifierHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    ~NotifierHost() override { withdraw(); }
    // Takes the watcher's name on the session bus; false when it cannot.
    bool publish();
    void withdraw();

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);

private:
    QStringList items_;
};

}  // namespace e2e

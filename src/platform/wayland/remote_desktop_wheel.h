#pragma once
// Posted scrolling on GNOME and KDE: a pointer of the desktop portal's
// RemoteDesktop interface. The session opens when automatic scrolling is
// first asked for (GNOME asks the user in a dialog every session, KDE only
// notifies) and lives until the desktop or we close it. Distances go out
// through NotifyPointerAxis, converted for the desktop (axis_path.h).
//
// The pointer moves only relatively, and only from where we know it to be:
// over one of our own windows (Qt follows it there, as when the user
// presses the bar's auto button). Absolute motion would need a stream of a
// screen cast in the same portal session. Main thread only.
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "platform/screens.h"
#include "platform/wayland/wayland_wheel.h"

namespace platform::wayland {

class RemoteDesktopWheel final : public QObject, public WaylandWheel {
    Q_OBJECT
public:
    // The portal offers org.freedesktop.portal.RemoteDesktop (bounded wait).
    static bool available();
    // `path`: AxisPath::gnomePortal or AxisPath::kdePortal.
    RemoteDesktopWheel(std::shared_ptr<ScreenService> screens, AxisPath path);
    ~RemoteDesktopWheel() override;

    bool trusted(bool) override { return !session_.isEmpty(); }
    void prepare(std::function<void(bool)> done) override;
    void post(double dx, double dy, QPointF at, bool continuous) override;
    void moveMouse(QPointF to) override;

private slots:
    void onClosed(const QVariantMap&);

private:
    void opened(const QString& session, bool ok);
    void send(const QString& method, const QVariantList& args);
    void lift();
    void close();

    std::shared_ptr<ScreenService> screens_;
    QString session_;  // the portal's session object while open
    bool opening_ = false;
    std::vector<std::function<void(bool)>> waiting_;
    QTimer liftTimer_;
    bool streaming_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform::wayland

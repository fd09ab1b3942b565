#pragma once
// The tray application: its icon and menu.
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace app {

class App : public QObject {
    Q_OBJECT
public:
    App();

private:
    QMenu menu_;
    QSystemTrayIcon tray_;
};

}  // namespace app

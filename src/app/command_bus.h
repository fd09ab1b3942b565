#pragma once
// The running application's commands on the session bus, for desktops
// whose own shortcut settings, or scripts, start a capture where global key
// grabs are not possible:
//   gdbus call --session --dest com.kirune.shot --object-path /com/kirune/shot
//     --method com.kirune.shot.Commands.CaptureArea
#include <QObject>
#include <memory>

namespace app {

class App;

inline constexpr const char* busName = "com.kirune.shot";
inline constexpr const char* busPath = "/com/kirune/shot";

class CommandBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kirune.shot.Commands")
public:
    explicit CommandBus(std::weak_ptr<App> app);

    // Takes the well-known name and offers the commands; false (with a
    // reason) when there is no session bus or another process has the name,
    // which then comes to us as soon as that process lets go of it.
    bool publish(QString* why);

public slots:
    // Each returns at once; the command runs on the next turn of the loop.
    Q_SCRIPTABLE void CaptureArea();
    Q_SCRIPTABLE void CaptureScreen();
    Q_SCRIPTABLE void CaptureScroll();
    Q_SCRIPTABLE void CaptureWindow();
    Q_SCRIPTABLE void CaptureText();
    Q_SCRIPTABLE void CaptureMovie();
    Q_SCRIPTABLE void Annotate();

private:
    void later(uint32_t id);
    std::weak_ptr<App> app_;
};

}  // namespace app

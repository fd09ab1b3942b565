#pragma once
// The controller of the tray application: it builds the tray icon and its
// menu, binds the seven commands to their global keys, owns everything a
// command opens and decides whether something is already running. The
// commands themselves live in capture_commands.cpp. Main thread only; every
// callback that outlives its call holds the controller weakly.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/alert.h"
#include "app/annotate_open.h"
#include "app/script_request.h"
#include "capture/region.h"
#include "output/preview_panel.h"
#include "platform/settings_store.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class SettingsWindow;
namespace capture {
class Region;
class RegionPicker;
class WindowPicker;
}  // namespace capture
namespace record {
class Recorder;
}  // namespace record
namespace scroll {
class ScrollSession;
}  // namespace scroll

namespace app {

// Where the tray menu opens: beside the tray icon (`icon`, desktop
// coordinates, on the screen `area`) rather than over it; at `pointer` when
// the icon's place is not known.
QPoint menuPlace(const QRect& icon, const QSize& menu, const QPoint& pointer, const QRect& area);
class Countdown;

class App : public QObject, public std::enable_shared_from_this<App> {
    Q_OBJECT
public:
    // `store`: where "askedPermission" and "askedSystemKeys" are kept.
    static std::shared_ptr<App> create(std::shared_ptr<platform::SettingsStore> store = platform::userSettings());
    ~App() override;

    // The launch sequence: tray and menu, hot keys, preview, recognition
    // warm-up, then the permission and system-keys questions (modal, in that order).
    void applicationDidFinishLaunching();
    // What a command run once from the command line needs of the launch:
    // the preview's buttons; no tray, no keys, no questions.
    void launchWithoutTray();

    // A picker, a session or a recording is present, or a still is in flight.
    bool busy() const;

    void refreshMenuKeys();
    void askPermission();
    // The desktop gives no moving screen: said once a launch, then rung.
    void tellNoStream();
    void askSystemKeys();
    // Where the desktop's own settings must carry the keys: its consent, asked once.
    void askKeyConsent();
    void openSettings();
    void toggleLogin();
    // True: quit now. False: a recording is being finished; the application
    // quits once the movie has been delivered.
    bool applicationShouldTerminate();
    // Quits through applicationShouldTerminate (the menu's "終了").
    void quit();
    // A capture failed: the permission alert when permission is missing, else
    // a beep. `why` tells a script what went wrong.
    void failed(const QString& why = {});

    // The commands (capture_commands.cpp); ids 1-7 of the action table.
    void captureArea();
    void captureScreen();
    void captureScroll();
    void captureWindowMenu();
    void captureText();
    void captureMovie();
    void openAnnotate();
    void openFolder();
    // The preview's edit and pin buttons.
    void openEditor(const QImage& picture, const QString& file, double scale);
    void pinImage(const QImage& picture, double scale);
    // Runs the command with action identifier `id`; false for an unknown id.
    bool run(uint32_t id);

    // A command asked for by a script (script_commands.cpp): the same
    // commands, with the request's options; `done` runs once with the result.
    // The scroll and record verbs finish their own running capture and
    // answer with its result.
    // `stream`: where a picture asked for on standard output goes; the
    // controller owns and closes it.
    void runScript(const ScriptRequest& request, std::function<void(ScriptResult)> done, int stream = -1);
    // The script's command is waiting for its countdown.
    Countdown* countdown() const { return countdown_.get(); }
    // Which script runs (none: 0); each new one has a new number.
    uint64_t scriptRunning() const { return script_ ? scriptSerial_ : 0; }
    // The script's caller has gone (its process ended, Ctrl+C): a countdown
    // or a picker is cancelled, a recording or scroll capture is finished
    // and kept.
    void abandonScript();

    void shoot(const capture::Region& region, const QString& kind);
    void deliver(const QImage& picture, const QString& kind, double scale, std::function<void()> then = {});

    // How alerts are shown; tests answer them without a modal loop.
    std::function<int(const Alert&)> runAlert = showAlert;
    // Whether an alert is waiting for its answer.
    bool alerting() const { return alerting_; }

    // What the commands own (read by tests and the D-Bus service).
    int shooting() const { return shooting_; }
    const std::shared_ptr<capture::RegionPicker>& picker() const { return picker_; }
    const std::shared_ptr<capture::WindowPicker>& winPicker() const { return winPicker_; }
    const std::shared_ptr<scroll::ScrollSession>& session() const { return session_; }
    const std::shared_ptr<record::Recorder>& recorder() const { return recorder_; }
    AnnotateOpen& annotate();
    output::PreviewPanel& preview() { return *preview_; }
    QMenu* menu() const { return menu_.get(); }
    QSystemTrayIcon* status() const { return status_.get(); }
    SettingsWindow* settings() const { return settings_.get(); }
    // The command items of the menu, in table order.
    QList<QAction*> commandItems() const;

private:
    // One alert at a time: keys pressed while one waits open no second one
    // (-1, as an alert closed without an answer).
    int ask(const Alert& alert);
    bool alerting_ = false;
    explicit App(std::shared_ptr<platform::SettingsStore> store);
    void buildStatusItem();
    // The tray icon in the ink that reads on the panel's colour.
    void followPanel();
    void buildMenu();
    void bindHotKeys();
    // The area picker for a command that starts a session or a recording:
    // refused while anything is busy, the permission alert when capture is
    // not allowed; `then` runs with the dragged region.
    void pickRegionThen(std::function<void(App&, const capture::Region&)> then);
    // Reads the text of `region` onto the clipboard (or a script's file).
    void readText(const capture::Region& region);
    void scrollFinished(scroll::ScrollSession* session, std::optional<QImage> picture, bool failed, double scale);
    void recordingFinished(record::Recorder* recorder, std::optional<QString> file, std::optional<QImage> thumb,
                           bool failed, double scale);
    // The running script's part in the commands: a region given instead of a
    // picker (taken once), and the answer to every waiting caller.
    std::optional<capture::Region> takePlace();
    void answer(ScriptResult result);
    void cancelled() { answer({ScriptResult::cancelled, {}, {}}); }
    void startScript();
    void openForScript(const ScriptRequest& request, std::function<void(ScriptResult)> done);
    // A pending callback: runs `f` with the controller while it exists.
    template <class F>
    auto weakly(F f);

    std::shared_ptr<platform::SettingsStore> store_;
    // Fields in the order the controller's data model gives them.
    std::unique_ptr<QSystemTrayIcon> status_;
    std::shared_ptr<capture::RegionPicker> picker_;
    std::shared_ptr<scroll::ScrollSession> session_;
    std::unique_ptr<output::PreviewPanel> preview_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<SettingsWindow> settings_;
    std::shared_ptr<capture::WindowPicker> winPicker_;
    // The editors and pins live in here.
    std::unique_ptr<AnnotateOpen> annotate_;
    std::shared_ptr<record::Recorder> recorder_;
    int shooting_ = 0;
    QColor ink_;
    bool toldMissing_ = false;
    bool toldNoStream_ = false;
    struct Script {
        ScriptRequest request;
        std::optional<capture::Region> place;
        std::vector<std::function<void(ScriptResult)>> waiters;
        int fd = -1;
        int stream() const;  // a descriptor of its own onto fd, for output to close
    };
    std::optional<Script> script_;
    uint64_t scriptSerial_ = 0;
    std::unique_ptr<Countdown> countdown_;
};

template <class F>
auto App::weakly(F f) {
    return [weak = weak_from_this(), f = std::move(f)](auto&&... args) {
        if (auto self = weak.lock()) f(*self, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace app

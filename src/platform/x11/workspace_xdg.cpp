#include "platform/x11/workspace_xdg.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <utility>
#include <QUrl>
#include <QWindow>
#include <set>

#include "platform/x11/connection.h"
#include "platform/x11/workspace_entry.h"

namespace platform::x11 {

namespace {

// An opener still running after this long has started something that shows the folder.
constexpr int kOpenerGraceMs = 4000;

// Openers still running (main thread only). A QProcess kills its child when
// it is deleted, so one still running when we quit is left in this list,
// which is never destroyed: the opener outlives us instead of being killed.
std::set<QProcess*>& runningOpeners() {
    static auto* running = new std::set<QProcess*>;
    return *running;
}

void forget(QProcess* opener) {
    runningOpeners().erase(opener);
    opener->deleteLater();
}

// Opens `target` through `openerName`; `done` learns whether anything did.
void runOpener(const QString& openerName, const QString& target, std::function<void(bool)> done) {
    auto finish = [done = std::make_shared<std::function<void(bool)>>(std::move(done))](bool shown) {
        if (*done) std::exchange(*done, {})(shown);
    };
    const QString program = QStandardPaths::findExecutable(openerName);
    if (program.isEmpty()) {
        finish(false);
        return;
    }
    // Unparented and listed: an opener that runs the file manager in the
    // foreground outlives us rather than being killed when we quit.
    auto* opener = new QProcess;
    runningOpeners().insert(opener);
    opener->setProgram(program);
    opener->setArguments({target});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener, [opener, finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
        forget(opener);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, finish](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        finish(false);
        forget(opener);
    });
    QTimer::singleShot(kOpenerGraceMs, opener, [finish] { finish(true); });
    opener->start();
}

void openFolderOf(const QString& openerName, const QString& path, std::function<void(bool)> done) {
    runOpener(openerName, QFileInfo(path).absolutePath(), std::move(done));
}

}  // namespace

void XdgWorkspace::open(const QString& path, std::function<void(bool)> done) {
    // The opener's exit status tells whether an application took the file;
    // Qt's own call only tells that the opener started.
    if (!QStandardPaths::findExecutable(folderOpener_).isEmpty())
        return runOpener(folderOpener_, QFileInfo(path).absoluteFilePath(), std::move(done));
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (done) done(opened);
}

void XdgWorkspace::reveal(const QString& path, std::function<void(bool)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(folderOpener_, path, std::move(done));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    // Asynchronous: a file manager that is being started must not stall the panel.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [opener = folderOpener_, watcher, path, done = std::move(done)] {
        // The workspace may be gone by now: only copies are used here.
        if (watcher->isError()) openFolderOf(opener, path, done);
        else if (done) done(true);
        watcher->deleteLater();
    });
}

std::optional<QString> XdgWorkspace::application(const QString& identifier) const {
    return findDesktopEntry(identifier);
}

bool XdgWorkspace::openWith(const QString& path, const QString& application) {
    const auto entry = readDesktopEntry(application);
    if (!entry) return false;
    const auto command = commandFor(*entry, path);
    if (!command) return false;
    QProcess process;
    process.setProgram(command->front());
    process.setArguments(command->mid(1));
    if (!entry->workDir.isEmpty()) process.setWorkingDirectory(entry->workDir);
    // Without a startup or activation token the window manager keeps the
    // focus where it is when the application maps a window.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DESKTOP_STARTUP_ID");
    env.remove("XDG_ACTIVATION_TOKEN");
    process.setProcessEnvironment(env);
    return process.startDetached();
}

namespace {
// Qt's own connection when it runs on the X server; none on another platform
// (the offscreen one of --render answers the X11 interface without a server).
xcb_connection_t* qtConnection() {
    if (!qGuiApp || QGuiApplication::platformName() != "xcb") return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
}  // namespace

bool XdgWorkspace::mouseButtonsDown() const {
    // Qt only knows the buttons pressed over its own windows; ask the server.
    xcb_connection_t* c = qtConnection();
    if (!c) return QGuiApplication::mouseButtons() != Qt::NoButton;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    if (!r) return false;
    const uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    return (r->mask & buttons) != 0;
}

}  // namespace platform::x11

namespace platform::x11 {

void XdgWorkspace::showOnEveryDesktop(QWindow* window) {
    // Qt's own connection, so that the property is set before Qt maps the
    // window; the window manager reads it when the window is mapped.
    xcb_connection_t* c = qtConnection();
    if (!window || !c) return;
    const QByteArray name("_NET_WM_DESKTOP");
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom) return;
    const uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                        &all);
    xcb_flush(c);
}

}  // namespace platform::x11

namespace platform::x11 {

std::optional<QStringList> settingsCommand(const QString& currentDesktop, SettingsPage page) {
    const bool keyboard = page == SettingsPage::keyboard;
    for (const QString& desktop : currentDesktop.toLower().split(':', Qt::SkipEmptyParts)) {
        if (desktop == "gnome" || desktop == "unity" || desktop == "budgie")
            return QStringList{"gnome-control-center", keyboard ? "keyboard" : "privacy"};
        // Reading the screen needs no grant on KDE's or Xfce's X11 session:
        // only their keyboard pages exist.
        if (desktop == "kde" && keyboard) return QStringList{"systemsettings", "kcm_keys"};
        if (desktop == "xfce" && keyboard) return QStringList{"xfce4-keyboard-settings"};
    }
    return std::nullopt;
}

bool XdgWorkspace::openSettings(SettingsPage page) {
    const auto command = settingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), page);
    if (!command) return false;
    const QString program = QStandardPaths::findExecutable(command->front());
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, command->mid(1));
}

}  // namespace platform::x11

/*
 * Starts the real program in private folders and watches it from outside, through the X server,
 * the session bus and its save folder. RunningApp prepares the environment, runs the process and
 * finds its windows by process id; Desk sends key presses and pointer events as a user would.
 * Neither keeps a picture of the program's state: each query reads the window tree or the folder
 * afresh, so callers poll them until the wanted state appears. Input goes out over Desk's own
 * connection and each step ends in sync(), which keeps the steps in order and apart.
 */
#include "app/e2e/running_app.h"

#include <xcb/xtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QVariantMap>
#include <cstdlib>
#include <cstring>

#include "platform/keys.h"
#include "platform/x11/keymap_x11.h"
#include "support/app_files.h"
#include "support/wait.h"
#include "support/xcb_reply.h"

namespace e2e {
namespace {

using testsupport::Freed;
using testsupport::atom;

// A missing property comes back with length 0, so testing for exactly 4 bytes, one 32-bit value,
// covers both absence and a wrong shape.
std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    Freed r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.p) != 4) return std::nullopt;
    return *static_cast<uint32_t*>(xcb_get_property_value(r.p));
}

// The length is counted in 4-byte units, so at most 4096 bytes of a title are read. A property of
// another type gives an empty string.
QString utf8Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    Freed r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
    if (!r) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.p)), xcb_get_property_value_length(r.p));
}

// Every window of the tree down to the clients inside window-manager frames.
void walk(xcb_connection_t* c, xcb_window_t w, int depth, std::vector<xcb_window_t>& out) {
    Freed r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    // A window can close while the tree is being read; its branch is then left out.
    if (!r) return;
    const xcb_window_t* kids = xcb_query_tree_children(r.p);
    for (int i = 0; i < xcb_query_tree_children_length(r.p); ++i) {
        out.push_back(kids[i]);
        if (depth > 0) walk(c, kids[i], depth - 1, out);
    }
}


}  // namespace

RunningApp::RunningApp() {
    const QString h = home_.path();
    for (const char* d : {"config", "data", "cache", "run", "save"}) QDir().mkpath(h + "/" + d);
    // The runtime directory is meant to be open to its owner alone, and programs may complain
    // about or refuse one with wider access.
    QFile::setPermissions(h + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starts from the test's own environment, so the display and the session bus stay the same;
    // only the folders and desktop settings below differ.
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("HOME", h);
    env_.insert("XDG_CONFIG_HOME", h + "/config");
    env_.insert("XDG_DATA_HOME", h + "/data");
    env_.insert("XDG_CACHE_HOME", h + "/cache");
    env_.insert("XDG_RUNTIME_DIR", h + "/run");
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.remove("XDG_CURRENT_DESKTOP");
    // The save folder is a setting: the default one lies in the user's real home.
    testsupport::writeAppSettings(h + "/config/kirune/kirune-shot.settings", {{"saveDir", saveDir()}});
    process_.setProcessEnvironment(env_);
    process_.setProgram(KIRUNE_SHOT_BIN);
    // Error output goes straight to the test log.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

RunningApp::~RunningApp() { stop(); }

bool RunningApp::start() {
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    // Ready once its commands are on the bus, which the launch offers last.
    // (Probing the keys with grabs of our own would race the program's grabs.)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Also stops when the process ends, so a failed launch does not use up the 20 seconds; the
    // final running() then turns it into false.
    return testsupport::waitUntil([&] { return !running() || bus.interface()->isServiceRegistered("com.kirune.shot"); },
                                  20000) &&
           running();
}

// Uses the same environment as the first copy, so both see the same home and runtime folder. Gives
// status -1 and no text when the second copy does not end by itself.
std::pair<int, QString> RunningApp::startAgain() {
    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(KIRUNE_SHOT_BIN, {});
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished();
        return {-1, {}};
    }
    return {second.exitCode(), QString::fromUtf8(second.readAllStandardOutput())};
}

// Asks first and kills only after 10 seconds, which leaves the program time to finish a file. Does
// nothing when the process has already ended, so TearDown and the destructor may both call it.
void RunningApp::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QStringList RunningApp::saved() const { return QDir(saveDir()).entryList(QDir::Files, QDir::Name); }

std::optional<QString> RunningApp::waitForSaved(const QString& prefix, int count, int timeoutMs) const {
    std::optional<QString> found;
    testsupport::waitUntil(
        [&] {
            QStringList matching;
            for (const QString& n : saved())
                if (n.startsWith(prefix)) matching << n;
            if (matching.size() < count) return false;
            // Names sort alphabetically and carry the time from year to second, so the last one
            // with the same prefix is the newest.
            const QString path = saveDir() + "/" + matching.last();
            // A PNG appears in the folder before it is fully written. Returning false here keeps
            // polling, so the caller can load the picture at once.
            if (path.endsWith(".png") && !testsupport::pngComplete(path)) return false;
            found = path;
            return true;
        },
        timeoutMs);
    return found;
}

std::vector<XWindow> RunningApp::windows() const { return windowsOf(pid()); }

// Takes one snapshot over a connection of its own. Only windows that carry the process id in
// _NET_WM_PID are found.
std::vector<XWindow> windowsOf(qint64 pid) {
    std::vector<XWindow> out;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID"), nameAtom = atom(c, "_NET_WM_NAME"), utf8 = atom(c, "UTF8_STRING");
    std::vector<xcb_window_t> all;
    walk(c, root, 6, all);
    for (xcb_window_t w : all) {
        if (cardinal(c, w, pidAtom) != std::optional<uint32_t>(uint32_t(pid))) continue;
        Freed a(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        Freed g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        // Geometry is relative to the parent, which may be a window manager's frame, so the
        // position is translated to the root to compare with screen coordinates.
        Freed t(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
        // The window may have closed between these requests; it is then skipped.
        if (!a || !g || !t) continue;
        out.push_back({w, QRect(t->dst_x, t->dst_y, g->width, g->height), a->map_state == XCB_MAP_STATE_VIEWABLE,
                       bool(a->override_redirect), utf8Property(c, w, nameAtom, utf8)});
    }
    xcb_disconnect(c);
    return out;
}

std::vector<XWindow> RunningApp::viewableWindows() const {
    std::vector<XWindow> out;
    for (const XWindow& w : windows())
        if (w.viewable) out.push_back(w);
    return out;
}

std::optional<XWindow> RunningApp::overlay() const {
    for (const XWindow& w : viewableWindows())
        if (w.rect == QRect(0, 0, 1920, 1080)) return w;
    return std::nullopt;
}

// The title tells a toast from the other low override-redirect windows, and waitToast() matches on
// it.
std::optional<XWindow> RunningApp::toast() const {
    for (const XWindow& w : viewableWindows())
        if (w.overrideRedirect && w.rect.height() < 80 && !w.title.isEmpty()) return w;
    return std::nullopt;
}

Desk::Desk() {
    conn_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
}

Desk::~Desk() { xcb_disconnect(conn_); }

void Desk::sync() const {
    // The server answers requests in order, so this reply shows that the events sent before it
    // have been processed. The 20 ms then let this process handle its own events and the program
    // react.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    testsupport::pump(20);
}

void Desk::tap(uint16_t code, uint32_t mods) {
    namespace M = platform::HotKeyMods;
    // Loaded for each tap, so it follows the keyboard layout in force at that moment.
    auto map = platform::x11::Keymap::load(conn_);
    if (!map) return;
    auto kc = [&](uint16_t c) { return map->keycode(c).value_or(0); };
    std::vector<xcb_keycode_t> held;
    // command = Ctrl, shift = Shift, option = Alt, control = Super.
    const std::pair<uint32_t, uint16_t> modKeys[] = {{M::command, 55}, {M::shift, 56}, {M::option, 58}, {M::control, 59}};
    for (auto [bit, key] : modKeys)
        if (mods & bit) held.push_back(kc(key));
    auto fake = [&](uint8_t type, xcb_keycode_t k) {
        xcb_test_fake_input(conn_, type, k, XCB_CURRENT_TIME, root_, 0, 0, 0);
    };
    for (auto k : held) fake(XCB_KEY_PRESS, k);
    fake(XCB_KEY_PRESS, kc(code));
    fake(XCB_KEY_RELEASE, kc(code));
    // Modifiers go up in reverse order, as fingers leave a keyboard. Command with shift gives Ctrl
    // down, Shift down, key down, key up, Shift up, Ctrl up.
    for (auto it = held.rbegin(); it != held.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
    sync();
}

void Desk::tapKeysym(uint32_t keysym) {
    auto map = platform::x11::Keymap::load(conn_);
    const auto kc = map ? map->keycodeForKeysym(keysym) : std::nullopt;
    if (!kc) return;
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, *kc, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, *kc, XCB_CURRENT_TIME, root_, 0, 0, 0);
    sync();
}

void Desk::moveTo(QPoint p) {
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(p.x()), int16_t(p.y()), 0);
    sync();
}

// Buttons 4 and 5 are the wheel in X, so the same call scrolls. Press and release are separated by
// sync() so that they do not arrive as one burst.
void Desk::click(QPoint p, int button) {
    moveTo(p);
    xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void Desk::drag(QPoint a, QPoint b) {
    moveTo(a);
    xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    // Moves in eight steps, since a jump may not be taken for a drag. Multiplying before dividing
    // makes the last step land exactly on b: from (300, 200) to (700, 500) the first stop is (350,
    // 238) and the eighth (700, 500).
    for (int i = 1; i <= 8; ++i) moveTo(a + (b - a) * i / 8);
    xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

bool Desk::keyHeld(uint16_t code, uint32_t mods) {
    auto map = platform::x11::Keymap::load(conn_);
    const auto kc = map ? map->keycode(code) : std::nullopt;
    if (!map || !kc) return false;
    // The server refuses a grab of a combination that another client already holds, so an error
    // means held. The checked form returns that error here instead of leaving it in the event
    // queue.
    auto cookie = xcb_grab_key_checked(conn_, 1, root_, map->xMask(mods), *kc, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    Freed error(xcb_request_check(conn_, cookie));
    if (error) return true;
    // A grab that worked must be given back, or the program could not take the key afterwards.
    xcb_ungrab_key(conn_, *kc, root_, map->xMask(mods));
    sync();
    return false;
}

QImage Desk::grab() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// Writes only when KIRUNE_E2E_SHOTS names a folder, which is created if needed. A picture of the
// same name is replaced.
void keepShot(const QImage& picture, const QString& name) {
    const QString dir = qEnvironmentVariable("KIRUNE_E2E_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    picture.save(dir + "/" + name + ".png");
}

}  // namespace e2e

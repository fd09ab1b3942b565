/*
 * Works a sway desktop from outside by starting command-line tools, and runs the program under
 * test in a temporary home. Desk sends keys, pointer moves, screen grabs and window-tree queries
 * through run() and holds no state but the session pointer. App lays out its directories,
 * environment and settings file when built, so start() must come before keys or bus calls can
 * reach the program. Results are found by polling: the bus name for readiness, the save folder for
 * pictures.
 */
#include "app/wayland/wayland_app.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>
#include <functional>

#include "support/app_files.h"
#include "support/wait.h"
#include "support/wayland_session.h"

namespace wl {

using testsupport::waitUntil;

// An unreadable file gives an empty array, the same as an empty file.
QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `why` is written only when the pictures differ, and must then point to a string. Two null images
// have equal sizes and no pixels, so they count as the same.
bool samePixels(const QImage& a, const QImage& b, QString* why) {
    // Both sides become 32-bit pixels, so the loop can read their rows as QRgb whatever format
    // came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) {
        *why = QStringLiteral("size %1×%2 against %3×%4").arg(x.width()).arg(x.height()).arg(y.width()).arg(y.height());
        return false;
    }
    int differ = 0;
    QPoint first;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            if ((p[c] & 0xFFFFFF) != (q[c] & 0xFFFFFF) && !differ++) first = {c, r};
    }
    if (differ) *why = QStringLiteral("%1 pixels differ, the first at (%2, %3)").arg(differ).arg(first.x()).arg(first.y());
    return differ == 0;
}

QByteArray Desk::run(const QString& program, const QStringList& args, int* code) const {
    QByteArray out, err;
    // The tool's stderr is collected here and goes no further. Output is returned whatever the
    // exit code, so a caller that must notice failure passes `code`.
    const int c = s_->run(program, args, &out, {}, 20000, &err);
    if (code) *code = c;
    return out;
}

// One wtype call carries the whole chord, so the modifiers are still down when the key comes: ctrl
// and shift with 3 give -M ctrl -M shift -k 3 -m ctrl -m shift.
void Desk::chord(const QStringList& mods, const QString& key) const {
    QStringList args;
    for (const QString& m : mods) args << "-M" << m;
    args << "-k" << key;
    for (const QString& m : mods) args << "-m" << m;
    run("wtype", args);
}

// Each wtype is a new keyboard with a keymap of its own, and a Qt client
// drops the first key that comes with a new keymap: a modifier goes first.
void Desk::key(const QString& key) const { run("wtype", {"-M", "shift", "-m", "shift", "-k", key}); }

void Desk::pointer(const QStringList& args) const { run(WL_POINTER, args); }

QImage Desk::grab(const QString& geometry) const {
    // PPM: lossless and quick to write, where PNG of a busy screen takes grim a second.
    QStringList args{"-t", "ppm"};
    if (!geometry.isEmpty()) args << "-g" << geometry;
    // The dash makes grim write to stdout, which run() returns. Output that is no PPM leaves the
    // image null.
    args << "-";
    QImage img;
    img.loadFromData(run("grim", args), "PPM");
    return img;
}

QJsonObject Desk::tree() const { return QJsonDocument::fromJson(run("swaymsg", {"-r", "-t", "get_tree"})).object(); }

// Sway lists floating windows apart from tiled ones, so the walk follows both lists at each node.
// Output that is no JSON makes an empty tree, and so an empty result.
std::vector<QRect> Desk::views(qint64 pid) const {
    std::vector<QRect> out;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.value("pid").toInteger() == pid && node.value("visible").toBool()) {
            const QJsonObject r = node.value("rect").toObject();
            out.emplace_back(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(),
                             r.value("height").toInt());
        }
        for (const char* kids : {"nodes", "floating_nodes"})
            for (const QJsonValue& k : node.value(kids).toArray()) walk(k.toObject());
    };
    walk(tree());
    return out;
}

QRect Desk::focusedView(qint64 pid) const {
    QRect found;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.value("pid").toInteger() == pid && node.value("focused").toBool()) {
            const QJsonObject r = node.value("rect").toObject();
            found = QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(), r.value("height").toInt());
        }
        for (const char* kids : {"nodes", "floating_nodes"})
            for (const QJsonValue& k : node.value(kids).toArray()) walk(k.toObject());
    };
    walk(tree());
    return found;
}

bool Desk::sway(const QString& command) const {
    int code = -1;
    run("swaymsg", {command}, &code);
    return code == 0;
}

App::App(const QProcessEnvironment& session, const QVariantMap& settings) {
    const QString h = home_.path();
    for (const char* d : {"config", "data", "cache", "save"}) QDir().mkpath(h + "/" + d);
    env_ = session;
    env_.insert("HOME", h);
    env_.insert("XDG_CONFIG_HOME", h + "/config");
    env_.insert("XDG_DATA_HOME", h + "/data");
    env_.insert("XDG_CACHE_HOME", h + "/cache");
    env_.insert("QT_QPA_PLATFORM", "wayland");
    env_.remove("DISPLAY");
    QVariantMap values = settings;
    // Inserted after the caller's settings, so a saveDir among them gives way to the folder
    // waitForSaved() watches.
    values.insert("saveDir", saveDir());
    testsupport::writeAppSettings(h + "/config/kirune/kirune-shot.settings", values);
    process_.setProcessEnvironment(env_);
    process_.setProgram(KIRUNE_SHOT_BIN);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// Stops the program before the members go, so that it no longer runs when home_ deletes its
// folder.
App::~App() { stop(); }

QDBusConnection App::bus() const {
    // Qt keeps connections by name, so repeated calls share one instead of opening another.
    return QDBusConnection::connectToBus(env_.value("DBUS_SESSION_BUS_ADDRESS"), "wayland-e2e");
}

bool App::start() {
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    QDBusConnection b = bus();
    if (!b.isConnected()) return false;
    // An early exit ends the wait too, rather than using up the 30 seconds; running() afterwards
    // tells that case from a registered name.
    return waitUntil([&] { return !running() || b.interface()->isServiceRegistered("com.kirune.shot"); }, 30000) &&
           running();
}

void App::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool App::call(const QString& method) const {
    const QDBusMessage m =
        QDBusMessage::createMethodCall("com.kirune.shot", "/com/kirune/shot", "com.kirune.shot.Commands", method);
    // An error reply, or none within 10 seconds, counts as failure.
    return bus().call(m, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

std::optional<QString> App::waitForSaved(const QString& prefix, int count) const {
    std::optional<QString> found;
    waitUntil(
        [&] {
            QStringList matching;
            for (const QString& n : QDir(saveDir()).entryList(QDir::Files, QDir::Name))
                if (n.startsWith(prefix)) matching << n;
            if (matching.size() < count) return false;
            // The listing is sorted by name, so with a date and time after the prefix the last
            // match is the newest.
            const QString path = saveDir() + "/" + matching.last();
            if (!testsupport::pngComplete(path)) return false;
            found = path;
            return true;
        },
        20000);
    return found;
}

}  // namespace wl

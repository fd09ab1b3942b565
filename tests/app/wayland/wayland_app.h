#pragma once
// kirune-shot on a private headless Wayland desktop, and the desktop as a
// user meets it: keys from a virtual keyboard (wtype), the pointer from a
// virtual pointer, the compositor's own picture (grim) and its window tree.
#include <QDBusConnection>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace testsupport {
class WaylandSession;
}

namespace wl {

QByteArray bytes(const QString& path);
// Pixels compared as opaque RGB: the compositor's formats differ in their alpha byte only.
bool samePixels(const QImage& a, const QImage& b, QString* why);

class Desk {
public:
    explicit Desk(testsupport::WaylandSession* s) : s_(s) {}
    QByteArray run(const QString& program, const QStringList& args, int* code = nullptr) const;
    // Holds the modifiers, types the key, lets go: as on a keyboard.
    void chord(const QStringList& mods, const QString& key) const;
    void key(const QString& key) const;
    void pointer(const QStringList& args) const;
    QImage grab(const QString& geometry = {}) const;
    QJsonObject tree() const;
    // Every visible view of `pid`, with its rectangle.
    std::vector<QRect> views(qint64 pid) const;
    // The rectangle of `pid`'s view that has the keyboard; empty when none has.
    QRect focusedView(qint64 pid) const;
    bool sway(const QString& command) const;

private:
    testsupport::WaylandSession* s_;
};

// kirune-shot with a home, settings and save folder of its own, on the session's display and bus.
class App {
public:
    // `session`: the environment of a client of the desktop.
    explicit App(const QProcessEnvironment& session, const QVariantMap& settings = {});
    ~App();
    QDBusConnection bus() const;
    bool start();
    void stop();
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    const QProcessEnvironment& environment() const { return env_; }
    QString saveDir() const { return home_.path() + "/save"; }
    QString home() const { return home_.path(); }
    bool call(const QString& method) const;
    // The `count`th file whose name starts with `prefix`, once written.
    std::optional<QString> waitForSaved(const QString& prefix, int count = 1) const;

private:
    QTemporaryDir home_;
    QProcessEnvironment env_;
    QProcess process_;
};

}  // namespace wl

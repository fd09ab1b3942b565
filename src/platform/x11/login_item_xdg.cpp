#include "platform/x11/login_item_xdg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/file_write.h"

namespace platform::x11 {
namespace {

QString autostartFolder() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = QDir::isAbsolutePath(config) ? config : QDir::homePath() + "/.config";
    return base + "/autostart";
}

}  // namespace

QString execArgument(const QString& program) {
    // Inside double quotes ", `, $ and \ take a backslash; % doubles so it is
    // no field code. The value's own escapes apply first on reading, so each
    // backslash is written twice and line breaks become \n and friends.
    QString quoted;
    for (QChar c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    QString value = "\"";
    for (QChar c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '\n') value += "\\n";
        else if (c == '\t') value += "\\t";
        else if (c == '\r') value += "\\r";
        else value += c;
    }
    return value + "\"";
}

QByteArray autostartEntry(const QString& program) {
    QByteArray e = "[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=きるねショット\n"
                   "Comment=スクショと画面収録\n"
                   "Icon=kirune-shot\n";  // the installed icon, so session managers show ours
    e += "Exec=" + execArgument(program).toUtf8() + "\n";
    e += "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
    return e;
}

bool entryHidden(const QByteArray& entry) {
    bool inMain = false;
    for (QByteArray line : entry.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain || line.startsWith('#')) continue;
        const int eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).trimmed() != "Hidden") continue;
        return line.mid(eq + 1).trimmed() == "true";
    }
    return false;
}

XdgAutostart::XdgAutostart(QString folder, QString program) : folder_(std::move(folder)), program_(std::move(program)) {}

QString XdgAutostart::entryPath() const {
    return (folder_.isEmpty() ? autostartFolder() : folder_) + "/kirune-shot.desktop";
}

LoginStatus XdgAutostart::status() const {
    QFile f(entryPath());
    if (!f.open(QIODevice::ReadOnly)) return LoginStatus::notRegistered;
    return entryHidden(f.readAll()) ? LoginStatus::notRegistered : LoginStatus::enabled;
}

bool XdgAutostart::registerApp() {
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    const QString program = program_.isEmpty() ? QCoreApplication::applicationFilePath() : program_;
    if (program.isEmpty()) return false;
    return writeFileAtomically(path, autostartEntry(program));
}

bool XdgAutostart::unregisterApp() {
    QFile f(entryPath());
    return !f.exists() || f.remove();
}

}  // namespace platform::x11

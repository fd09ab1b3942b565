#include "output/save_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "platform/settings_store.h"

namespace SaveFolder {
namespace {

const char* const kKey = "saveDir";

QString& homeOverride() {
    static QString h;
    return h;
}

QString realHome() {
    // The user database entry of the real user, so that a changed $HOME does not move the folder.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::homePath();
}

std::optional<QString> stored() {
    const QVariant v = platform::settings().value(kKey);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

bool usable(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isWritable();
}

QString abbreviate(const QString& path) {
    const QString h = home();
    if (path == h) return "~";
    if (path.startsWith(h + "/")) return "~" + path.mid(h.size());
    return path;
}

}  // namespace

QString home() {
    if (!homeOverride().isEmpty()) return homeOverride();
    static const QString h = realHome();
    return h;
}

QString standard() { return home() + "/Pictures/きるねショット"; }

bool isCustom() { return stored().has_value(); }

QString url() {
    const auto s = stored();
    if (s && usable(*s)) return *s;
    return standard();
}

bool isMissing() {
    const auto s = stored();
    return s && !usable(*s);
}

QString display() { return abbreviate(url()); }

QString chosenDisplay() {
    const auto s = stored();
    return s ? abbreviate(*s) : QString();
}

void set(const std::optional<QString>& path) {
    if (path) platform::settings().setValue(kKey, *path);
    else platform::settings().remove(kKey);
}

void setHomeForTesting(const QString& path) { homeOverride() = path; }

}  // namespace SaveFolder

namespace output {

QString stamp() {
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    return ja.toString(QDateTime::currentDateTime(), "yyyy-MM-dd HH.mm.ss");
}

}  // namespace output

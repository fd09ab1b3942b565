#include "output/save_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include "platform/file_read.h"
#include "platform/settings_store.h"

namespace SaveFolder {
namespace {

const char* const kKey = "saveDir";

QString& homeOverride() {
    static QString h;
    return h;
}

QString realHome() {
    // $HOME where it is set, as every desktop library reads it (and as the
    // configuration beside it was found); the user database only without it.
    const QString env = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(env)) return QDir::cleanPath(env);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::rootPath();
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
    return realHome();
}

std::optional<QString> picturesDir(const QByteArray& userDirs, const QString& home) {
    std::optional<QString> found;
    for (const QByteArray& raw : userDirs.split('\n')) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = QString(utf8.decode(raw)).trimmed();
        if (!line.startsWith(QLatin1String("XDG_PICTURES_DIR"))) continue;
        // A path that is not text in UTF-8 (or holds a NUL) cannot be named
        // here byte for byte: a changed name would be another folder.
        if (utf8.hasError() || raw.contains('\0')) continue;
        QString value = line.mid(16).trimmed();
        if (!value.startsWith(QLatin1Char('='))) continue;
        value = value.mid(1).trimmed();
        // The one form the file has: a double-quoted "$HOME/…" or absolute
        // path, with backslash escapes; the last such line counts, as when
        // the shell reads it.
        if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"'))) continue;
        QString path;
        bool ok = true;
        for (qsizetype i = 1; i + 1 < value.size(); ++i) {
            QChar c = value.at(i);
            if (c == QLatin1Char('\\')) {
                if (i + 2 >= value.size()) { ok = false; break; }
                c = value.at(++i);
            } else if (c == QLatin1Char('"')) {
                ok = false;
                break;
            }
            path += c;
        }
        if (!ok) continue;
        if (path.startsWith(QLatin1String("$HOME"))) {
            const QString rest = path.mid(5);
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/'))) continue;
            path = home + rest;
        } else if (!path.startsWith(QLatin1Char('/'))) {
            continue;
        }
        path = QDir::cleanPath(path);
        found = path == QDir::cleanPath(home) ? std::nullopt : std::optional<QString>(path);
    }
    return found;
}

namespace {

// A folder, or a path whose nearest existing part is one, so that saving can make it.
bool couldBeFolder(const QString& path) {
    for (QFileInfo info(path); !info.isRoot(); info = QFileInfo(info.path()))
        if (info.exists()) return info.isDir();
    return true;
}

QString userDirsFile() {
    // Tests' homes keep their own configuration; the real one follows XDG_CONFIG_HOME.
    if (!homeOverride().isEmpty()) return homeOverride() + "/.config/user-dirs.dirs";
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.startsWith(QLatin1Char('/'))) return config + "/user-dirs.dirs";
    return home() + "/.config/user-dirs.dirs";
}

}  // namespace

QString standard() {
    // Read on each call: the desktop rewrites the file when the user renames the folder.
    // Never opened when it is not a regular file: a pipe there would block for good.
    std::optional<QString> pictures;
    if (const auto text = platform::readRegularFile(userDirsFile(), 64 * 1024)) pictures = picturesDir(*text, home());
    if (pictures && !couldBeFolder(*pictures)) pictures.reset();
    return pictures.value_or(home() + "/Pictures") + "/きるねショット";
}

QString standardDisplay() { return abbreviate(standard()); }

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

std::optional<QString> missingNotice(const QString& where) {
    static QString told;  // the missing folder the user has heard of
    if (!isMissing()) {
        told.clear();
        return std::nullopt;
    }
    const QString chosen = *stored();
    if (told == chosen) return std::nullopt;
    told = chosen;
    return QStringLiteral("保存先「%1」が見つからないので %2 に保存しました").arg(abbreviate(chosen), abbreviate(where));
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

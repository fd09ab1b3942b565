#pragma once
// Installed applications as freedesktop desktop entries: finding one by its
// identifier in the XDG application folders and turning its Exec line into
// a program and arguments, with no shell anywhere in between.
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::x11 {

struct DesktopEntry {
    QString path;      // the .desktop file
    QString name;      // Name
    QString icon;      // Icon
    QString exec;      // Exec, string escapes already undone
    QString workDir;   // Path
};

// $XDG_DATA_HOME/applications first (default ~/.local/share), then each of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) + "/applications".
QStringList applicationDirs();

// The first "<identifier>.desktop" in applicationDirs() that reads as a
// launchable application; an entry that is Hidden hides those after it.
std::optional<QString> findDesktopEntry(const QString& identifier);

// The [Desktop Entry] group of `path`; none when the file is unreadable,
// is no Application, or has no Exec.
std::optional<DesktopEntry> readDesktopEntry(const QString& path);

// Exec split into arguments by its quoting rules (double quotes with \" \`
// \$ \\ inside); none for an unterminated quote or an empty line.
std::optional<QStringList> execArguments(const QString& exec);

// The command line that opens `file` with `entry`: field codes expanded
// (%f %F %u %U to the file, %i %c %k, %% to %, the deprecated ones dropped).
// The file is always one whole argument, never re-read for codes, and is
// appended when the line names no file code. None when Exec is malformed.
std::optional<QStringList> commandFor(const DesktopEntry& entry, const QString& file);

}  // namespace platform::x11

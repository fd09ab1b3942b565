/*
 * Finds desktop entries by identifier and turns their Exec line into an argument list for opening
 * a file. findDesktopEntry searches applicationDirs in order, readDesktopEntry checks and loads
 * the entry, and commandFor splits Exec with execArguments before replacing the field codes.
 * Values pass through two layers of escapes: unescapeValue undoes the file format's while reading,
 * execArguments undoes the quoting afterwards.
 */
#include "platform/x11/workspace_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

namespace platform::x11 {

namespace {

// Undoes the escapes of a desktop entry's string values.
QString unescapeValue(const QString& v) {
    // In a file, "\\$x" in quotes becomes "\$x" here and $x in execArguments. A backslash at the
    // very end is kept as it is.
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        if (c == 's') out += ' ';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'r') out += '\r';
        else if (c == '\\') out += '\\';
        else out += '\\', out += c;  // not a value escape: Exec quoting reads it later
    }
    return out;
}

// Key/value pairs of the [Desktop Entry] group; localised keys are skipped.
std::optional<QMap<QString, QString>> mainGroup(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QMap<QString, QString> keys;
    bool inMain = false, seen = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Other groups, such as those for extra actions, may carry their own Name and Exec,
            // which must not mix with the main ones.
            inMain = line == QLatin1String("[Desktop Entry]");
            seen = seen || inMain;
            continue;
        }
        if (!inMain) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // The first of several equal keys wins.
        if (key.contains('[') || keys.contains(key)) continue;
        // Trimmed before unescaping, so a leading space written as \s survives.
        keys.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
    }
    // Tells a file without the group from one whose group is empty.
    if (!seen) return std::nullopt;
    return keys;
}

bool isTrue(const QString& v) { return v == QLatin1String("true"); }

}  // namespace

// The order is the search priority: the user's directory first, then the system ones as listed.
// Relative paths are ignored, and removing duplicates keeps the first occurrence.
QStringList applicationDirs() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + "/.local/share";
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList out{home + "/applications"};
    for (const QString& d : dirs.split(':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) out << d + "/applications";
    out.removeDuplicates();
    return out;
}

std::optional<QString> findDesktopEntry(const QString& identifier) {
    // A slash would let the identifier point outside the directories searched.
    if (identifier.isEmpty() || identifier.contains('/')) return std::nullopt;
    for (const QString& dir : applicationDirs()) {
        const QString path = dir + "/" + identifier + ".desktop";
        if (!QFileInfo(path).isFile()) continue;
        // The first entry of an identifier wins, even when it hides the application.
        const auto keys = mainGroup(path);
        // An unreadable or unusable entry also ends the search, so a later directory cannot bring
        // back what an earlier one masks.
        if (!keys || isTrue(keys->value("Hidden"))) return std::nullopt;
        if (!readDesktopEntry(path)) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> readDesktopEntry(const QString& path) {
    const auto keys = mainGroup(path);
    if (!keys || keys->value("Type") != QLatin1String("Application")) return std::nullopt;
    DesktopEntry e;
    e.path = path;
    e.name = keys->value("Name");
    e.icon = keys->value("Icon");
    e.exec = keys->value("Exec");
    e.workDir = keys->value("Path");
    // Exec is split here only to reject entries that could not be started; the raw line is stored
    // and commandFor splits it again.
    if (!execArguments(e.exec)) return std::nullopt;
    return e;
}

// Splits at blanks outside double quotes, so "a b" %f gives two arguments. Returns nullopt for an
// unclosed quote or when no argument results.
std::optional<QStringList> execArguments(const QString& exec) {
    QStringList args;
    QString cur;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == '"') {
                // Closing the quote does not end the argument: "a b"c becomes the single argument
                // a bc.
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                cur += exec[++i];
            } else {
                cur += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) args << cur, cur.clear(), inArg = false;
        } else if (c == '"') {
            // Setting inArg as well makes an empty pair of quotes count as an argument.
            quoted = inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArg) args << cur;
    if (args.isEmpty()) return std::nullopt;
    return args;
}

std::optional<QStringList> commandFor(const DesktopEntry& entry, const QString& file) {
    // Splitting comes before expansion, so a path with spaces stays one argument.
    const auto raw = execArguments(entry.exec);
    if (!raw) return std::nullopt;
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList out;
    bool named = false;
    for (qsizetype n = 0; n < raw->size(); ++n) {
        const QString& arg = raw->at(n);
        // Codes that stand alone may become no argument or two.
        if (arg == QLatin1String("%i")) {
            if (!entry.icon.isEmpty()) out << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        // Only one file is ever passed, so the list codes yield just its path.
        if (arg == QLatin1String("%F") || arg == QLatin1String("%U")) {
            out << path;
            named = true;
            continue;
        }
        QString expanded;
        bool dropped = false;
        // Scans left to right without rereading what was inserted: --file=%f gives --file=/tmp/a,
        // and %%f gives a literal %f. A lone percent sign at the end is kept.
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != '%' || i + 1 == arg.size()) {
                expanded += arg[i];
                continue;
            }
            const QChar code = arg[++i];
            switch (code.unicode()) {
                case '%': expanded += '%'; break;
                case 'f': case 'u': case 'F': case 'U': expanded += path; named = true; break;
                case 'c': expanded += entry.name; break;
                case 'k': expanded += entry.path; break;
                case 'i': expanded += entry.icon; break;
                default: dropped = true; break;  // deprecated or unknown: removed
            }
        }
        // An argument that was nothing but a removed code disappears with it.
        if (dropped && expanded.isEmpty()) continue;
        out << expanded;
    }
    // Tested before the path is appended; otherwise the file itself would end up in the program's
    // place.
    if (out.isEmpty()) return std::nullopt;
    // An Exec line without a file code still receives the file, as its last argument.
    if (!named) out << path;
    return out;
}

}  // namespace platform::x11

#pragma once
// A capture asked for from the command line: the verb, its options, and
// what comes back. The same values travel over the session bus to a running
// copy, so both ways read and answer them alike.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <variant>

namespace app {

enum class Verb { screen, area, window, scroll, text, record, annotate };

struct ScriptRequest {
    Verb verb = Verb::screen;
    // "-" for standard output; otherwise an absolute path, written exactly there.
    std::optional<QString> output;
    bool clipboard = true;
    bool preview = true;
    double delay = 0;  // seconds of countdown before the command runs
    // The whole of one screen instead of a picker: its number from 1 in
    // the desktop's order, or its name ("HDMI-1").
    std::optional<QString> screen;
    bool pointer = false;       // the whole screen under the pointer
    std::optional<QRect> region;  // desktop pixels, top-left origin
    std::optional<QString> file;  // annotate: the picture to open (absolute)

    bool toStdout() const { return output == QStringLiteral("-"); }
    // A picture's PNG bytes go to standard output (text is printed anyway).
    bool pictureToStdout() const { return toStdout() && verb != Verb::text; }
    bool operator==(const ScriptRequest&) const = default;
};

struct ScriptResult {
    enum Status { ok = 0, cancelled = 1, failed = 2 };
    Status status = ok;
    QString path;     // the file written or opened
    QString text;     // text: what was read; failed: the reason
};

// The verb's own word ("screen", …) and back.
QString verbName(Verb verb);
std::optional<Verb> verbNamed(const QString& word);

// `words`: the arguments after the program, the verb first. Relative paths
// are made absolute against `cwd`. A message for the user when they make no
// sense.
std::variant<ScriptRequest, QString> parseRequest(const QStringList& words, const QString& cwd);

// The bus form: a dictionary of the options that differ from the defaults.
QVariantMap toMap(const ScriptRequest& request);
std::optional<ScriptRequest> fromMap(const QString& verb, const QVariantMap& options);

// What --help and --version print.
QString usageText();
QString versionText();

}  // namespace app

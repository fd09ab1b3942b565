/*
 * Turns a command line into a ScriptRequest, and a request into the dictionary sent over the bus
 * and back. parseRequest() reads the words against one table of the options each verb takes, and
 * stops at the first mistake with a message for the user. toMap() leaves out what has its default
 * value; fromMap() fills the defaults in again and checks paths, delay and region anew, answering
 * with nothing instead of a message. The verb is not in the dictionary and travels beside it as a
 * word.
 */
#include "app/script_request.h"

#include <QDir>
#include <QRegularExpression>
#include <cmath>

#ifndef KIRUNE_VERSION
// Has to be a quoted string: versionText() joins it to the literals on either side.
#define KIRUNE_VERSION "0"
#endif

namespace app {

namespace {

struct VerbInfo {
    Verb verb;
    const char* word;
    // Which options make sense for it.
    bool output, delay, place, preview, clipboard;
};

// area and the other pickers take a place to skip the picker; window picks a window, never a rectangle.
constexpr VerbInfo kVerbs[] = {
    {Verb::screen, "screen", true, true, true, true, true},
    {Verb::area, "area", true, true, true, true, true},
    {Verb::window, "window", true, true, false, true, true},
    {Verb::scroll, "scroll", true, true, true, true, true},
    {Verb::text, "text", true, true, true, false, true},
    {Verb::record, "record", true, true, true, true, true},
    {Verb::annotate, "annotate", false, false, false, false, false},
};

// The reference points into the constant table, so it stays valid. Every Verb has a row there; the
// last line only serves a value outside the enum's names.
const VerbInfo& info(Verb v) {
    for (const auto& i : kVerbs)
        if (i.verb == v) return i;
    return kVerbs[0];
}

// The longest countdown we take: a typo such as 600 for 6.0 should not hang a script for good.
constexpr double kMaxDelay = 3600;

// "-1920,0,800,600" gives a rectangle that starts left of the desktop's origin; a minus is
// accepted for X and Y only.
std::optional<QRect> parseRegion(const QString& s) {
    static const QRegularExpression form(R"(^\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*$)");
    const auto m = form.match(s);
    if (!m.hasMatch()) return std::nullopt;
    bool ok[4];
    const int x = m.captured(1).toInt(&ok[0]), y = m.captured(2).toInt(&ok[1]);
    const int w = m.captured(3).toInt(&ok[2]), h = m.captured(4).toInt(&ok[3]);
    // The pattern sets no limit on the digits, so 99999999999 matches it and is turned down here
    // because toInt() cannot hold it.
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || w <= 0 || h <= 0) return std::nullopt;
    return QRect(x, y, w, h);
}

}  // namespace

QString verbName(Verb verb) { return QString::fromLatin1(info(verb).word); }

std::optional<Verb> verbNamed(const QString& word) {
    for (const auto& i : kVerbs)
        if (word == QLatin1String(i.word)) return i.verb;
    return std::nullopt;
}

std::variant<ScriptRequest, QString> parseRequest(const QStringList& words, const QString& cwd) {
    if (words.isEmpty()) return QStringLiteral("no command given");
    const auto verb = verbNamed(words[0]);
    if (!verb) return QStringLiteral("unknown command \"%1\"").arg(words[0]);
    const VerbInfo& allowed = info(*verb);
    ScriptRequest r;
    r.verb = *verb;
    const QDir base(cwd);
    bool optionsEnded = false;
    // Options and the file may come in any order. An option given twice keeps its last value, but
    // a second file is refused.
    for (qsizetype i = 1; i < words.size(); ++i) {
        QString word = words[i];
        std::optional<QString> inlineValue;
        if (!optionsEnded && word.startsWith("--") && word.contains('=')) {
            // Splits at the first "=" only: "--output=a=b.png" gives the word --output and the
            // value a=b.png. Short forms are not split, so -o=x ends as an unknown option.
            inlineValue = word.section('=', 1);
            word = word.section('=', 0, 0);
        }
        // The option's value: after "=", else the next word.
        QString missing;
        auto value = [&](const QString& name) -> std::optional<QString> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= words.size()) {
                missing = name + " needs a value after it";
                return std::nullopt;
            }
            // The next word is taken as it stands, even with a leading dash, which lets "-o -" and
            // "--region -1920,0,800,600" work. Moving i keeps the loop from reading the value
            // again as an argument.
            return words[++i];
        };
        auto notFor = [&](const QString& name) { return QStringLiteral("%1 does not apply to %2").arg(name, words[0]); };
        // A single "-" is not an option, and after "--" nothing is, so "annotate -- -x.png" opens
        // a file whose name starts with a dash.
        const bool isOption = !optionsEnded && word.startsWith('-') && word != "-";
        if (!isOption) {
            if (r.verb != Verb::annotate || r.file) return QStringLiteral("unexpected argument \"%1\"").arg(word);
            if (word.isEmpty()) return QStringLiteral("the picture's path is empty");
            r.file = base.absoluteFilePath(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "-o" || word == "--output") {
            if (!allowed.output) return notFor(word);
            auto v = value(word);
            if (!v) return missing;
            const QString path = *v;
            if (path.isEmpty()) return word + " needs a file";
            // "-" is kept as it is, since toStdout() compares with it. Other paths are made
            // absolute and cleaned: from /home/a, ../b.png becomes /home/b.png.
            r.output = path == "-" ? path : QDir::cleanPath(base.absoluteFilePath(path));
            if (r.verb == Verb::record && r.toStdout()) return QStringLiteral("a movie cannot go to standard output");
        } else if (word == "--clipboard" || word == "--no-clipboard") {
            // A switch takes no value, so --clipboard=no is refused with the same message as an
            // option foreign to the verb.
            if (!allowed.clipboard || inlineValue) return notFor(word);
            r.clipboard = word == "--clipboard";
        } else if (word == "--no-preview") {
            if (!allowed.preview || inlineValue) return notFor(word);
            r.preview = false;
        } else if (word == "--delay" || word == "-d") {
            if (!allowed.delay) return notFor(word);
            auto v = value(word);
            if (!v) return missing;
            bool ok = false;
            const double s = v->toDouble(&ok);
            // NaN compares false with both limits, so isfinite() is what stops "nan"; 0 and 3600
            // themselves are accepted.
            if (!ok || !std::isfinite(s) || s < 0 || s > kMaxDelay)
                return QStringLiteral("%1 takes seconds from 0 to %2, not \"%3\"").arg(word).arg(kMaxDelay).arg(*v);
            r.delay = s;
        } else if (word == "--screen") {
            if (!allowed.place) return notFor(word);
            auto v = value(word);
            if (!v) return missing;
            if (v->trimmed().isEmpty()) return QStringLiteral("--screen needs a number or a name");
            r.screen = v->trimmed();
        } else if (word == "--pointer") {
            if (!allowed.place || inlineValue) return notFor(word);
            r.pointer = true;
        } else if (word == "--region") {
            if (!allowed.place) return notFor(word);
            auto v = value(word);
            if (!v) return missing;
            r.region = parseRegion(*v);
            if (!r.region)
                return QStringLiteral("--region takes X,Y,W,H in desktop pixels with W and H above 0, not \"%1\"")
                    .arg(*v);
        } else {
            // Quotes words[i] and not `word`, so the message shows the argument as typed, with any
            // "=value".
            return QStringLiteral("unknown option \"%1\"").arg(words[i]);
        }
    }
    // Counted after the loop, so the order of the options does not matter: --screen 1 with
    // --pointer adds up to 2 and is refused.
    if (int(r.screen.has_value()) + int(r.pointer) + int(r.region.has_value()) > 1)
        return QStringLiteral("give only one of --screen, --pointer and --region");
    return r;
}

QVariantMap toMap(const ScriptRequest& r) {
    QVariantMap m;
    if (r.output) m["output"] = *r.output;
    if (!r.clipboard) m["clipboard"] = false;
    if (!r.preview) m["preview"] = false;
    if (r.delay > 0) m["delay"] = r.delay;
    if (r.screen) m["screen"] = *r.screen;
    if (r.pointer) m["pointer"] = true;
    // The same X,Y,W,H text that parseRegion() reads, so the rectangle comes back unchanged.
    if (r.region) m["region"] = QString("%1,%2,%3,%4").arg(r.region->x()).arg(r.region->y()).arg(r.region->width()).arg(r.region->height());
    if (r.file) m["file"] = *r.file;
    return m;
}

std::optional<ScriptRequest> fromMap(const QString& verb, const QVariantMap& m) {
    const auto v = verbNamed(verb);
    if (!v) return std::nullopt;
    ScriptRequest r;
    r.verb = *v;
    // Paths from the bus must be absolute: the caller's folder is not ours.
    auto path = [&](const char* key) -> std::optional<QString> {
        // A missing key gives no value, while a present but empty one gives an empty string, which
        // the absolute-path test then refuses.
        if (!m.contains(key)) return std::nullopt;
        return m.value(key).toString();
    };
    r.output = path("output");
    if (r.output && !r.toStdout() && !QDir::isAbsolutePath(*r.output)) return std::nullopt;
    r.file = path("file");
    if (r.file && !QDir::isAbsolutePath(*r.file)) return std::nullopt;
    r.clipboard = m.value("clipboard", true).toBool();
    r.preview = m.value("preview", true).toBool();
    r.delay = m.value("delay", 0.0).toDouble();
    // The same limits as in parseRequest(), since a caller on the bus need not have gone through
    // it.
    if (!std::isfinite(r.delay) || r.delay < 0 || r.delay > kMaxDelay) return std::nullopt;
    if (m.contains("screen")) r.screen = m.value("screen").toString();
    r.pointer = m.value("pointer", false).toBool();
    if (m.contains("region")) {
        r.region = parseRegion(m.value("region").toString());
        // An unreadable region refuses the whole request; taken as absent, it would look as if no
        // place had been asked for.
        if (!r.region) return std::nullopt;
    }
    return r;
}

// Written by hand and not built from kVerbs, so a new verb or option needs its line here too.
QString usageText() {
    return QStringLiteral(
        "Usage: kirune-shot [COMMAND [OPTIONS]]\n"
        "\n"
        "Without a command the tray application starts. A command is carried out by the\n"
        "running copy when one runs, otherwise once without a tray.\n"
        "\n"
        "Commands:\n"
        "  screen          the whole screen under the pointer\n"
        "  area            a dragged area (Return takes the whole screen, Space a window)\n"
        "  window          a window picked with a click\n"
        "  scroll          a page longer than the screen; again to finish it\n"
        "  text            the text in a dragged area, printed and copied\n"
        "  record          a movie of a dragged area; again to stop it\n"
        "  annotate [FILE] the picture, or the newest one saved, in the editor\n"
        "\n"
        "Options:\n"
        "  -o, --output FILE   write exactly there; - writes the PNG to standard output\n"
        "  --clipboard         copy the result (the default)\n"
        "  --no-clipboard      leave the clipboard alone\n"
        "  --no-preview        show no preview after the capture\n"
        "  -d, --delay SECONDS count down first; Escape cancels\n"
        "  --screen N|NAME     the whole of that screen (from 1, or its output name)\n"
        "  --pointer           the whole screen under the pointer\n"
        "  --region X,Y,W,H    that rectangle, in desktop pixels, instead of a picker\n"
        "\n"
        "The path of the saved file is printed on standard output. Exit status: 0 done,\n"
        "1 cancelled, 2 failed (the reason on standard error).\n"
        "\n"
        "Self-checks: --selftest [DIR], --perm FILE, --icons DIR, --extratest [DIR],\n"
        "--render [FILE], --probe [FILE]. Also --help and --version.\n");
}

QString versionText() { return QStringLiteral("kirune-shot " KIRUNE_VERSION "\n"); }

}  // namespace app

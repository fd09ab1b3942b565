/*
 * Turns the argument list into one mode with its argument, and keeps that list for the whole
 * process. setArgs has to run before args is read, because the list is empty until then. choose is
 * a chain of tests in which the first match returns, so the order of the tests is the precedence.
 */
#include "app/command_line.h"

#include "platform/accent.h"

namespace app {

QColor accent() { return platform::accent(); }

namespace {
QStringList& argsSlot() {
    static QStringList a;
    return a;
}
}  // namespace

const QStringList& args() { return argsSlot(); }
void setArgs(QStringList arguments) { argsSlot() = std::move(arguments); }

Choice choose(const QStringList& a, const QString& tempDir) {
    auto next = [&](qsizetype i) -> std::optional<QString> {
        if (i + 1 < a.size()) return a[i + 1];
        return std::nullopt;
    };
    if (auto i = a.indexOf("--selftest"); i >= 0) return {Mode::selftest, next(i)};
    if (auto i = a.indexOf("--perm"); i >= 0) return {Mode::perm, next(i)};
    if (auto i = a.indexOf("--icons"); i >= 0) return {Mode::icons, next(i)};
    // Takes the last argument of the list, not the one after the option: "--extratest a b" gives
    // b, and a bare "--extratest" gives none.
    if (a.contains("--extratest")) {
        const QString& last = a.last();
        if (last.startsWith("--")) return {Mode::extratest, std::nullopt};
        return {Mode::extratest, last};
    }
    if (auto i = a.indexOf("--render"); i >= 0) return {Mode::render, next(i).value_or(tempDir + "render.png")};
    if (auto i = a.indexOf("--probe"); i >= 0) return {Mode::probe, next(i).value_or(tempDir + "probe.png")};
    if (a.contains("--help") || a.contains("-h")) return {Mode::help, std::nullopt};
    if (a.contains("--version")) return {Mode::version, std::nullopt};
    // A word, not an option, first: a command (an unknown one is refused there).
    if (a.size() > 1 && !a[1].startsWith('-')) return {Mode::script, std::nullopt};
    return {Mode::application, std::nullopt};
}

}  // namespace app

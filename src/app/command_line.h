#pragma once
// The command-line modes: which one the arguments pick, and its argument.
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace app {

// The process-wide accent colour (sRGB 213, 154, 77).
QColor accent();
// The process arguments, element 0 being the program path.
const QStringList& args();
void setArgs(QStringList arguments);

// help, version and script come after the self-checks: a capture verb
// first ("kirune-shot screen …") is a script, whose own words are read by
// parseRequest (script_request.h).
enum class Mode { selftest, perm, icons, extratest, render, probe, help, version, script, application };

struct Choice {
    Mode mode = Mode::application;
    // The mode's argument: a directory or file; none when absent.
    std::optional<QString> argument;
};

// Options are exact whole-argument matches, searched in the whole list
// (element 0 included); the first option of the table present decides.
Choice choose(const QStringList& arguments, const QString& tempDir);

}  // namespace app

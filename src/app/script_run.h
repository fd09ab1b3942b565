#pragma once
// A command-line verb: carried out by the running copy over the session
// bus when there is one, else once here without a tray. Exit statuses: 0
// done, 1 cancelled, 2 failed.
#include <QString>
#include <optional>

#include "app/script_request.h"

namespace app {

// Refused before anything starts (standard output a terminal for a
// picture): the status; else none.
std::optional<int> refuseScript(const ScriptRequest& request);
// The running copy's answer, printed; none when no copy runs. Needs a
// QCoreApplication, and nothing more: no display is opened.
std::optional<int> askRunningCopy(const ScriptRequest& request);
// Once here, without a tray. Needs the QApplication.
int runScriptHere(const ScriptRequest& request);

// The program started again with the same arguments, told not to ask the
// bus (startedAfresh() is then true); returns only on failure, with 2.
int startAfresh(char** argv);
bool startedAfresh();

}  // namespace app

#pragma once
// A command-line verb: carried out by the running copy over the session
// bus when there is one, else once here without a tray. Needs the
// QApplication; returns the exit status (0 done, 1 cancelled, 2 failed).
#include "app/script_request.h"

namespace app {

int runScriptCommand(const ScriptRequest& request);

}  // namespace app

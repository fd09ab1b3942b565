#pragma once
// SIGTERM and SIGINT (the session ending, `kill`, Ctrl+C in a terminal) end
// the application the way its "終了" item does, so that a running
// recording is completed first.
#include <functional>

namespace app {

// Installs the handlers; `quit` runs on the main thread for each signal.
void quitOnSignals(std::function<void()> quit);

}  // namespace app

/*
 * Answers the probe mode with a message on stderr and status 3, ignoring the path.
 */
#include <cstdio>

#include "app/modes.h"

namespace app {

int notYetAvailable(const char* option) {
    std::fprintf(stderr, "kirune-shot: %s is not available in this build yet.\n", option);
    return 3;
}

int runProbe(const QString&) { return notYetAvailable("--probe"); }

}  // namespace app

#include "app/modes.h"

namespace app {

int runSelfTest(const std::optional<QString>&) { return notYetAvailable("--selftest"); }

}  // namespace app

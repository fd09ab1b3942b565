#include "app/modes.h"

namespace app {

int runIcons(const QString&) { return notYetAvailable("--icons"); }

}  // namespace app

#include <cstdio>

#include "app/modes.h"
#include "shortcuts/app_icon.h"

namespace app {

// Raster drawing and PNG encoding need no window system, so this mode runs
// the same with or without a display.
int runIcons(const QString& dir) {
    QString why;
    if (!AppIcon::writeIconset(dir, &why)) {
        std::fprintf(stderr, "kirune-shot: --icons: %s\n", qPrintable(why));
        return 1;
    }
    return 0;
}

}  // namespace app

#include "capture/win_info.h"

#include <unistd.h>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/window_server.h"

namespace capture {

std::vector<WinInfo> onScreenWindows() {
    std::vector<WinInfo> out;
    // The window server's bounds are y down from the primary screen's top-left.
    const QRectF primary = platform::screenService().mainScreen().frame;
    for (const platform::WindowDescription& d : platform::windowServer().onScreenWindows()) {
        if (!d.layer || *d.layer != 0) continue;
        if (d.ownerPID && *d.ownerPID == qint64(getpid())) continue;
        if (d.alpha && !(*d.alpha > 0)) continue;
        if (!d.number || !d.bounds) continue;
        const QRectF b = *d.bounds;
        if (!(b.width() > 40 && b.height() > 40)) continue;
        out.push_back({*d.number, platform::fromTopDown(b, primary)});
    }
    return out;
}

}  // namespace capture

/*
 * Filters the window server's list in its given order. A window whose layer, number or bounds is
 * unknown is dropped, while one whose owner or alpha is unknown stays in.
 */
#include "capture/win_info.h"

#include <unistd.h>

#include "platform/window_server.h"

namespace capture {

std::vector<WinInfo> onScreenWindows() {
    std::vector<WinInfo> out;
    for (const platform::WindowDescription& d : platform::windowServer().onScreenWindows()) {
        if (!d.layer || *d.layer != 0) continue;
        if (d.ownerPID && *d.ownerPID == qint64(getpid())) continue;
        if (d.alpha && !(*d.alpha > 0)) continue;
        if (!d.number || !d.bounds) continue;
        const QRectF b = *d.bounds;
        if (!(b.width() > 40 && b.height() > 40)) continue;
        out.push_back({*d.number, b});
    }
    return out;
}

}  // namespace capture

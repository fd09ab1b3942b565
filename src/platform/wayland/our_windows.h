#pragma once
// Where our own top-level windows lie, for a stream that leaves them out: no Wayland compositor
// hides one client's windows from a copy of the screen, so the stream cuts them out by their
// rectangles. On sway the rectangles are where sway put them (its IPC); elsewhere where Qt asked
// for them, which a compositor may not have honoured. Readable from any thread.
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

namespace platform::wayland {

class OurWindows {
public:
    // On the main thread, once the application exists.
    static std::shared_ptr<OurWindows> create(bool sway);
    virtual ~OurWindows() = default;

    // What our visible top-level windows show, in layout coordinates (logical pixels, top-left
    // origin), title bars and borders included; a window with a mask (the recording frame around
    // the area) only its mask. Asks the compositor again once `maxAge` has passed, and at every
    // call for a moment after one of them showed, hid or changed size (the compositor places a
    // window a little after it shows).
    virtual QRegion region(std::chrono::milliseconds maxAge) = 0;
};

// The last still of a whole output taken while none of our windows covered it (the pictures the
// area pickers' covers show): what lies under a window of ours before a stream has seen it.
// None when it is older than `maxAge`: an old picture would put a past screen into a movie.
void rememberScreen(const QString& output, const QImage& picture);
QImage rememberedScreen(const QString& output, std::chrono::seconds maxAge);

}  // namespace platform::wayland

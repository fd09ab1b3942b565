#pragma once
// Where a Wayland desktop gives still pictures of its screens: the wlroots
// screencopy protocol, KWin's own interface or the desktop portal.
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/screens.h"

namespace platform::wayland {

class Screencopy;

class StillSource {
public:
    using Done = std::function<void(std::optional<QImage>, QString error)>;
    virtual ~StillSource() = default;
    // The path's name, as --perm and --probe report it.
    virtual QString name() const = 0;
    // `pixels` inside `screen`, in the screen's own pixels (empty: all of it);
    // `done` runs on the main thread. The work runs off it where it can.
    virtual void grab(const Screen& screen, QRect pixels, bool cursor, Done done) = 0;
    // How long windows take to leave the screen after they are hidden: desktops
    // that animate a closing window still show it meanwhile.
    virtual int settleMs() const { return 0; }
    // The whole screen now, for covers that show a still; main thread, bounded wait.
    virtual std::optional<QImage> grabNow(const Screen& screen) = 0;
};

std::unique_ptr<StillSource> screencopyStills(std::shared_ptr<Screencopy> screencopy);
std::unique_ptr<StillSource> portalStills();
std::unique_ptr<StillSource> kwinStills();

}  // namespace platform::wayland

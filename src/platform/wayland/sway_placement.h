#pragma once
// Our panels where the program puts them, on sway: a Wayland client cannot
// place its own windows, and a tiling desktop would give a panel half the
// screen. Each top-level window of ours that shows is made floating and
// moved to the place its geometry names; a panel that shows without
// activating gives the focus back to the window that had it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <set>

namespace platform::wayland {

class SwayPlacement final : public QObject {
public:
    SwayPlacement();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QPointer<QWidget> w, int triesLeft, int64_t focusBefore, std::optional<QPoint> at);
    std::set<int64_t> placed_;
};

}  // namespace platform::wayland

#pragma once
// The floating control bar of a scroll capture: first the question of the
// direction, then the axis, a one-word state hint, the joined length and the
// buttons for automatic scrolling, cancel and done. It only shows what the
// session tells it; the session decides.
#include <QRectF>
#include <cstdint>
#include <functional>
#include <vector>

#include "kit/hud_panel.h"
#include "scroll/scroll_axis.h"

class QLabel;

namespace kit {
class SymbolButton;
}

namespace scroll {

class SessionBar : public kit::HudPanel {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> vertical, horizontal, toggleAuto, cancel, done;
    };
    // What the bar shows once the direction is known.
    struct State {
        int64_t height = 0;       // joined length, pixels; none below 1
        bool lost = false;        // the user scrolls too fast
        bool back = false;        // the user scrolls backwards
        bool full = false;        // the length limit is reached
        bool running = false;     // automatic scrolling runs
        bool waiting = false;     // automatic scrolling waits for the page
        bool operator==(const State&) const = default;
    };

    explicit SessionBar(Actions actions);

    // The direction question.
    void showChoosing();
    void showState(const State& state);
    void showAxis(ScrollAxis axis);
    // The last frame is being taken and joined: nothing more to press.
    void showFinishing();
    void setDoneEnabled(bool enabled);
    // Below `region` (global points) if there is room on `visible`, else
    // above it, else inside it near its lower edge.
    void place(const QRectF& region, const QRectF& visible);
    // A red hint: the frame warns with it.
    static bool warns(const State& s) { return s.lost || s.back || s.full; }

    QLabel* hintLabel() const { return hint_; }
    QLabel* heightLabel() const { return height_; }
    QWidget* autoButton() const;
    QWidget* doneButton() const;
    QWidget* cancelButton() const;
    std::vector<QWidget*> dirButtons() const;

private:
    void choosing(bool on);

    QLabel* arrow_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* height_ = nullptr;
    kit::SymbolButton* vertical_ = nullptr;
    kit::SymbolButton* horizontal_ = nullptr;
    kit::SymbolButton* play_ = nullptr;
    kit::SymbolButton* pause_ = nullptr;
    kit::SymbolButton* cancel_ = nullptr;
    kit::SymbolButton* done_ = nullptr;
    bool running_ = false;
};

}  // namespace scroll

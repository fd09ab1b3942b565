/*
 * Shows a number counting down on a click-through panel and reports once how the count ended. A
 * repeating timer drives tick, which works out the time left from a running clock, so late ticks
 * do not add up to a longer wait. Running out of time and cancel both go through end, which
 * releases Escape, closes the panel and posts the callback to the main queue. Callbacks given to
 * other code hold a weak reference to life_, which expires with the object.
 */
#include "app/countdown.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "kit/hud_panel.h"
#include "platform/geometry.h"
#include "platform/queues.h"
#include "platform/window_input.h"
#include "shortcuts/hot_keys.h"

namespace app {

namespace {
constexpr int kTickMs = 50;
constexpr int kSide = 168;
}  // namespace

Countdown::Countdown(double seconds, const platform::Screen& screen, std::function<void(bool)> done)
    : seconds_(seconds), done_(std::move(done)) {
    // Above everything and never focused: the user arranges the screen while it counts.
    auto* panel = new kit::HudPanel(Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                    Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setObjectName("countdown");
    panel->setWindowTitle("撮影まで");
    panel->setCornerRadius(24);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 16, 12, 16);
    number_ = new QLabel;
    number_->setObjectName("countdownNumber");
    number_->setAlignment(Qt::AlignCenter);
    QFont big = number_->font();
    big.setPixelSize(84);
    big.setWeight(QFont::DemiBold);
    number_->setFont(big);
    number_->setStyleSheet("color: white;");
    auto* hint = new QLabel("Esc でやめる");
    hint->setObjectName("countdownHint");
    hint->setAlignment(Qt::AlignCenter);
    QFont small = hint->font();
    small.setPixelSize(13);
    hint->setFont(small);
    hint->setStyleSheet("color: rgba(255, 255, 255, 170);");
    column->addWidget(number_, 1);
    column->addWidget(hint);
    const QRectF f = screen.frame;
    // Centres the square in the screen's frame: 1920 × 1080 at the origin gives a left edge of 960
    // - 84 = 876 and a top edge of 540 - 84 = 456.
    const QRectF frame(f.center().x() - kSide / 2.0, f.center().y() - kSide / 2.0, kSide, kSide);
    panel->setGeometry(platform::toDesktop(frame, platform::screenService().primaryDesktopRect()).toRect());
    panel_ = panel;

    // Escape is taken before the panel shows: whoever sees the count may press it.
    HotKeys::grabEsc([life = std::weak_ptr<int>(life_), this] {
        if (life.lock()) cancel();
    });
    clock_.start();
    tick();
    panel->show();
    platform::passInputThrough(panel->windowHandle());
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(kTickMs);
}

Countdown::~Countdown() {
    // After end has run, Escape is already released and must not be released a second time.
    if (!ended_) HotKeys::releaseEsc();
    if (panel_) panel_->close();
}

QWidget* Countdown::panel() const { return panel_; }

void Countdown::cancel() { end(false); }

void Countdown::tick() {
    const double left = seconds_ - clock_.elapsed() / 1000.0;
    if (left <= 0) return end(true);
    // Rounded up, so a count of 3 s reads 3 until a full second has passed, and 1 is the last
    // number shown.
    const int whole = int(std::ceil(left));
    if (whole != shown_) {
        shown_ = whole;
        number_->setText(QString::number(whole));
    }
}

void Countdown::end(bool elapsed) {
    // The first ending wins: Escape pressed as the time runs out cannot call done_ twice.
    if (ended_) return;
    ended_ = true;
    timer_.stop();
    HotKeys::releaseEsc();
    if (panel_) panel_->close();
    // On a later turn: the panel leaves the screen first, and the owner may destroy us in `done`.
    platform::onMain([life = std::weak_ptr<int>(life_), this, elapsed] {
        if (life.lock() && done_) done_(elapsed);
    });
}

}  // namespace app

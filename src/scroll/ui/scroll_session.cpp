#include "scroll/ui/scroll_session.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <algorithm>

#include "capture/capturer.h"
#include "kit/buttons.h"
#include "kit/hud_panel.h"
#include "kit/toast.h"
#include "platform/accent.h"
#include "platform/geometry.h"
#include "platform/queues.h"
#include "platform/screens.h"
#include "platform/symbols.h"
#include "platform/wheel_input.h"
#include "platform/window_input.h"
#include "platform/workspace.h"
#include "scroll/auto_stitcher.h"
#include "scroll/ui/frame_view.h"
#include "scroll/ui/live_preview.h"
#include "scroll/wheel.h"
#include "shortcuts/hot_keys.h"

namespace scroll {

using capture::Capturer;
using kit::HudPanel;
using kit::SymbolButton;
using kit::iconButton;

namespace {

const QColor systemRed(255, 59, 48);
// The secondary label colour on the dark bar.
const QColor secondary(255, 255, 255, 150);

QPixmap arrow(const QString& symbol) {
    return platform::symbols::icon(symbol, 15, platform::symbols::Weight::semibold, platform::accent()).pixmap(20, 20);
}

void setHint(QLabel* label, const QString& text, const QColor& color) {
    label->setText(text);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

}  // namespace

// What the stitching queue reads and writes; only the queue touches it once
// the session has started capturing.
struct ScrollSession::Work {
    AutoStitcher stitcher{ScrollSession::maxPixels};
};

ScrollSession::ScrollSession(capture::Region region)
    : region_(std::move(region)),
      capturer_(Capturer::create(region_)),
      work_(std::make_shared<Work>()),
      queue_(std::make_shared<platform::SerialQueue>(QStringLiteral("stitch"))),
      life_(std::make_shared<int>(0)),
      learner_(region_.scale()) {
    clock_.start();
}

ScrollSession::~ScrollSession() {
    timer_.reset();
    if (escHeld_) HotKeys::releaseEsc();
    watcher_.stop();
    glider_.stop();
    delete frameWin_.data();
    delete panel_.data();
    if (live_) live_->close();
    // A frame may still be stitching: let it finish off the main thread.
    platform::runInBackground(platform::QueuePriority::utility, [q = std::move(queue_)] {});
}

FrameView* ScrollSession::frameView() const { return frameWin_; }
QWidget* ScrollSession::panel() const { return panel_; }
QWidget* ScrollSession::autoButton() const {
    if (!playButton_) return nullptr;
    return driver_ ? static_cast<QWidget*>(pauseButton_) : playButton_;
}
QWidget* ScrollSession::doneButton() const { return doneButton_; }
QWidget* ScrollSession::cancelButton() const { return cancelButton_; }
std::vector<QWidget*> ScrollSession::dirButtons() const { return {dirButtons_.begin(), dirButtons_.end()}; }

void ScrollSession::start() {
    if (frameWin_ || ended_) return;
    const QRectF primary = platform::screenService().primaryDesktopRect();
    auto* frame = new FrameView;
    frameWin_ = frame;
    frame->setGeometry(platform::toDesktop(region_.rect.adjusted(-4, -4, 4, 4), primary).toRect());
    frame->winId();
    platform::workspace().showOnEveryDesktop(frame->windowHandle());
    frame->show();
    platform::passInputThrough(frame->windowHandle());

    makeBar();

    HotKeys::grabEsc([this, life = life()] {
        if (life.lock()) escape();
    });
    escHeld_ = true;
}

void ScrollSession::makeBar() {
    auto* panel = new HudPanel(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::X11BypassWindowManagerHint);
    panel_ = panel;
    panel->setObjectName("scrollBar");
    panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel->setCornerRadius(12);
    auto* stack = new QHBoxLayout(panel);
    stack->setSpacing(10);
    stack->setContentsMargins(14, 8, 10, 8);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto weak = [this, life = life()](void (ScrollSession::*f)()) {
        return [this, life, f] {
            if (life.lock()) (this->*f)();
        };
    };
    auto connect = [](SymbolButton* b, std::function<void()> f) {
        QObject::connect(b, &QAbstractButton::clicked, b, [f] { f(); });
    };

    arrowIcon_ = new QLabel;
    arrowIcon_->setObjectName("arrowIcon");
    arrowIcon_->setPixmap(arrow("arrow.down"));
    arrowIcon_->setAccessibleName("スクロール");
    hintLabel_ = new QLabel;
    hintLabel_->setObjectName("hintLabel");
    QFont hf = hintLabel_->font();
    hf.setPixelSize(13);
    hf.setWeight(QFont::Medium);
    hintLabel_->setFont(hf);

    auto* vertical = new SymbolButton("arrow.down", "縦", "縦にスクロールするページ", false);
    vertical->setObjectName("pickVertical");
    connect(vertical, weak(&ScrollSession::pickVertical));
    auto* horizontal = new SymbolButton("arrow.right", "横", "横にスクロールするページ", false);
    horizontal->setObjectName("pickHorizontal");
    connect(horizontal, weak(&ScrollSession::pickHorizontal));
    dirButtons_ = {vertical, horizontal};

    heightLabel_ = new QLabel("—");
    heightLabel_->setObjectName("heightLabel");
    // Digits of one width, so the length does not jitter as it grows.
    QFont lf("DejaVu Sans");
    lf.setPixelSize(13);
    lf.setWeight(QFont::DemiBold);
    heightLabel_->setFont(lf);
    heightLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heightLabel_->setMinimumWidth(86);

    playButton_ = new SymbolButton("play.fill", "自動", "自動で端までスクロールして撮る（初回はアクセシビリティの許可）", true);
    playButton_->setObjectName("autoButton");
    playButton_->setAccessibleName("自動スクロール");
    connect(playButton_, weak(&ScrollSession::toggleAuto));
    pauseButton_ = new SymbolButton("pause.fill", "停止", "自動を止める（手で触っても止まる）", true);
    pauseButton_->setObjectName("autoButton");
    pauseButton_->setAccessibleName("自動を止める");
    connect(pauseButton_, weak(&ScrollSession::toggleAuto));

    cancelButton_ = iconButton("xmark", "取消", weak(&ScrollSession::cancel), false);
    cancelButton_->setObjectName("cancelButton");
    doneButton_ = iconButton("checkmark", "完了（ショートカットをもう一度でも）", weak(&ScrollSession::finish), true);
    doneButton_->setObjectName("doneButton");

    for (QWidget* w : std::initializer_list<QWidget*>{arrowIcon_, hintLabel_, vertical, horizontal, heightLabel_, playButton_,
                                                      pauseButton_, cancelButton_, doneButton_})
        stack->addWidget(w, 0, Qt::AlignVCenter);

    panel->winId();
    platform::workspace().showOnEveryDesktop(panel->windowHandle());
    setPhase(phase_);
    panel->show();
}

void ScrollSession::placePanel() {
    if (!panel_) return;
    panel_->layout()->activate();
    const QSize size = panel_->sizeHint();
    const double w = size.width(), h = size.height();
    const QRectF v = region_.screen.visibleFrame;
    const QRectF r = region_.rect;
    double x = r.center().x() - w / 2;
    double y = r.y() - h - 14;                      // below the region
    if (y < v.y() + 4) y = r.y() + r.height() + 14;  // above it
    if (v.y() + v.height() < y + h) y = r.y() + 14;  // inside, near its lower edge
    x = std::max(x, v.x() + 8);
    x = std::min(x, v.x() + v.width() - w - 8);
    const QRectF desktop = platform::toDesktop(QRectF(x, y, w, h), platform::screenService().primaryDesktopRect());
    panel_->setGeometry(desktop.toRect());
}

void ScrollSession::setPhase(Phase p) {
    phase_ = p;
    if (!panel_) return;
    const bool choosing = p == Phase::direction;
    for (auto* b : dirButtons_) b->setVisible(choosing);
    arrowIcon_->setVisible(!choosing);
    heightLabel_->setVisible(!choosing);
    doneButton_->setVisible(!choosing);
    playButton_->setVisible(!choosing && p != Phase::automatic);
    pauseButton_->setVisible(p == Phase::automatic);
    if (choosing) setHint(hintLabel_, "向き", secondary);
    else showState(length_, lostStreak_ > 1 && !driver_, backward_ && !driver_, false, p == Phase::automatic);
    placePanel();
}

void ScrollSession::showState(int64_t height, bool lost, bool back, bool full, bool automatic) {
    const bool warn = lost || back || full;
    if (frameWin_) frameWin_->setWarn(warn);
    if (!panel_) return;
    QString hint = full ? "上限" : back ? "逆向き" : lost ? "ゆっくり" : automatic ? "自動" : "スクロール";
    if (driver_ && !full && driver_->pilot().waiting()) hint = "待機";
    setHint(hintLabel_, hint, warn ? systemRed : secondary);
    const bool running = automatic && driver_;
    playButton_->setVisible(phase_ != Phase::direction && !running);
    pauseButton_->setVisible(phase_ != Phase::direction && running);
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    heightLabel_->setText(height < 1 ? QStringLiteral("—") : locale.toString(qlonglong(height)) + " px");
}

void ScrollSession::showAxis(std::optional<ScrollAxis> axis) {
    if (!arrowIcon_ || !axis) return;
    const bool h = *axis == ScrollAxis::horizontal;
    arrowIcon_->setPixmap(arrow(h ? "arrow.right" : "arrow.down"));
    arrowIcon_->setAccessibleName(h ? "横スクロール" : "縦スクロール");
}

void ScrollSession::choose(ScrollAxis axis) {
    if (phase_ != Phase::direction || ended_) return;
    axis_ = axis;
    queue_->async([work = work_, axis] { work->stitcher.force(axis); });
    showAxis(axis);
    setPhase(Phase::ready);
    update(std::nullopt, 0);
    if (doneButton_) doneButton_->setEnabled(false);
    live_ = std::make_shared<LivePreview>(region_.screen, axis == ScrollAxis::horizontal, std::max(1.0, region_.scale()));

    capturer_->prepare([this, life = life()](std::optional<platform::CaptureError> error) {
        if (!life.lock()) return;
        if (error) {
            end(std::nullopt, true);
            return;
        }
        if (ended_) return;
        if (doneButton_) doneButton_->setEnabled(true);
        tick();
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(int(interval * 1000));
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, life] {
            if (life.lock()) tick();
        });
        timer_->start();
    });
}

void ScrollSession::tick() {
    ++beats_;
    if (busy_ || ended_) {
        if (busy_ && !ended_) ++dropped_;
        return;
    }
    busy_ = true;
    capturer_->shot([this, life = life()](std::optional<QImage> picture) {
        if (!life.lock()) return;
        if (ended_) {
            busy_ = false;
            return;
        }
        if (!picture || picture->isNull()) {
            busy_ = false;
            if (++missed_ > missedToStop - 1) {
                note = QStringLiteral("撮れなくなったので止めました");
                finish();
            }
            return;
        }
        missed_ = 0;
        queue_->async([this, life, work = work_, live = live_, pic = *picture] {
            const StepResult r = work->stitcher.add(pic);
            const int64_t length = work->stitcher.length();
            const auto axis = work->stitcher.axis();
            std::optional<QImage> preview;
            if (live) {
                if (r.is(StepResult::Kind::added)) {
                    if (auto strip = work->stitcher.lastStrip()) preview = live->add(work->stitcher.head(), *strip);
                } else if (r.is(StepResult::Kind::first)) {
                    preview = live->reset(pic);
                }
            }
            platform::onMain([this, life, r, length, axis, preview] {
                if (life.lock()) stitched(r, length, axis, preview);
            });
        });
    });
}

void ScrollSession::stitched(const StepResult& r, int64_t length, std::optional<ScrollAxis> axis, std::optional<QImage> preview) {
    busy_ = false;
    ++frames_;
    length_ = length;
    if (preview && !ended_ && live_) live_->show(*preview);
    if (axis == ScrollAxis::horizontal) showAxis(axis);
    if (axis) axis_ = axis;
    if (r.is(StepResult::Kind::added)) joined_ = true;
    // Once finishing, the bar says so until the end.
    if (!ended_) update(r, length);
    if (r.is(StepResult::Kind::full)) {
        note = QStringLiteral("長さの上限で止めました");
        finish();
        return;
    }
    if (!driver_ || ended_) return;
    if (axis) driver_->pilot().axisDecided(*axis);
    learner_.frame(r);
    const auto next = driver_->frame(r, now());
    if (!next) return;
    platform::wheelInput().setPixelsPerClick(learner_.decided(clicksOnAxis()));
    if (next->kind == AutoPilot::Next::Kind::scroll) {
        glide(*next);
        return;
    }
    if (driver_->pilot().bounced() && joined_) note = QStringLiteral("ページが戻り続けたので止めました");
    else if (lostStreak_ > 0 && joined_) note = QStringLiteral("継ぎ目を見失ったので止めました");
    if (mouseBefore_) Wheel::moveMouse(*mouseBefore_);
    finish();
}

void ScrollSession::update(const std::optional<StepResult>& r, int64_t height) {
    using K = StepResult::Kind;
    if (r) {
        if (r->is(K::lost)) ++lostStreak_;
        else if (!r->is(K::still)) lostStreak_ = 0;
        if (r->is(K::added)) backward_ = false;
        if (r->is(K::back) && !driver_) backward_ = true;
    }
    if (phase_ == Phase::direction) return;
    if (r && r->is(K::full)) {
        showState(height, false, false, true, false);
        return;
    }
    showState(height, lostStreak_ > 1 && !driver_, backward_ && !driver_, false, driver_.has_value());
}

int64_t ScrollSession::clicksOnAxis() const {
    const auto c = platform::wheelInput().clicksPosted();
    return axis_ == ScrollAxis::horizontal ? c.horizontal : c.vertical;
}

void ScrollSession::glide(const AutoPilot::Next& next) {
    glider_.start(next.dx, next.dy, AutoDriver::gap, centre());
}

void ScrollSession::toggleAuto() {
    if (driver_) {
        stopAuto();
        return;
    }
    if (ended_ || phase_ == Phase::direction) return;
    if (!Wheel::trusted(true)) {
        // No settings page can grant it here: posted input needs the X
        // server's XTest extension.
        Toast::show("アクセシビリティを許可してください", "hand.raised");
        return;
    }
    const double viewLength = axis_ == ScrollAxis::horizontal ? region_.rect.width() : region_.rect.height();
    AutoPilot pilot(viewLength);
    if (axis_) pilot.axisDecided(*axis_);
    driver_.emplace(pilot, region_.scale());

    mouseBefore_ = platform::screenService().pointerLocation();
    Wheel::moveMouse(centre());
    learner_.restart(clicksOnAxis());
    platform::wheelInput().setPixelsPerClick(learner_.perClick());

    watcher_.start([this, life = life()] {
        if (!life.lock() || !driver_) return;
        // Our own bar is no sign that the user took over the page.
        if (panel_ && panel_->frameGeometry().contains(QCursor::pos())) return;
        stopAuto();
    });
    setPhase(Phase::automatic);
    const auto next = driver_->begin(now());
    if (next.kind == AutoPilot::Next::Kind::scroll) glide(next);
}

void ScrollSession::stopAuto() {
    if (!driver_) return;
    driver_.reset();
    backward_ = false;
    glider_.stop();
    watcher_.stop();
    setPhase(Phase::ready);
}

void ScrollSession::escape() {
    if (ended_) return;
    if (driver_) stopAuto();
    else cancel();
}

void ScrollSession::finish() {
    if (ended_) return;
    if (phase_ == Phase::direction) {
        ended_ = true;
        end(std::nullopt, false);
        return;
    }
    if (doneButton_ && !doneButton_->isEnabled()) return;
    ended_ = true;
    glider_.stop();
    if (!joined_ && !note) note = QStringLiteral("動かなかったので1画面だけ保存しました");
    if (hintLabel_) setHint(hintLabel_, "仕上げ中", secondary);
    if (playButton_) playButton_->setEnabled(false), pauseButton_->setEnabled(false);
    if (doneButton_) doneButton_->setEnabled(false);
    lastFrame();
}

void ScrollSession::lastFrame() {
    if (delivered_) return;
    if (busy_) {
        QTimer::singleShot(50, [this, life = life()] {
            if (life.lock()) lastFrame();
        });
        return;
    }
    busy_ = true;
    capturer_->shot([this, life = life()](std::optional<QImage> picture) {
        if (!life.lock()) return;
        queue_->async([this, life, work = work_, picture] {
            if (picture && !picture->isNull() && !work->stitcher.isFull()) work->stitcher.add(*picture);
            std::optional<QImage> composed = work->stitcher.compose();
            platform::onMain([this, life, composed] {
                if (!life.lock()) return;
                busy_ = false;
                end(composed, !composed);
            });
        });
    });
}

void ScrollSession::cancel() {
    if (ended_) return;
    ended_ = true;
    timer_.reset();
    end(std::nullopt, false);
}

void ScrollSession::end(std::optional<QImage> picture, bool failed) {
    if (delivered_) return;
    delivered_ = true;
    ended_ = true;
    if (timer_) {
        timer_->stop();
        timer_.release()->deleteLater();  // may be the caller
    }
    if (escHeld_) HotKeys::releaseEsc();
    escHeld_ = false;
    watcher_.stop();
    driver_.reset();
    glider_.stop();
    if (frameWin_) frameWin_->hide(), frameWin_->deleteLater();
    if (panel_) panel_->hide(), panel_->deleteLater();
    frameWin_ = nullptr;
    panel_ = nullptr;
    arrowIcon_ = hintLabel_ = heightLabel_ = nullptr;
    playButton_ = pauseButton_ = doneButton_ = cancelButton_ = nullptr;
    dirButtons_.clear();
    if (live_) live_->close();
    live_.reset();
    // The owner may drop the session from inside the callback.
    if (auto f = onFinish) f(std::move(picture), failed);
}

}  // namespace scroll

/*
 * Builds the controls once and switches between the direction question and the capture display by
 * showing and hiding them. The constructor ends in the question, showState() moves on to the
 * capture controls, and showFinishing() disables the automatic and done buttons. Presses leave
 * through the actions handed in, and the display changes when the session calls back. Showing or
 * hiding controls changes the bar's size, so place() has to follow.
 */
#include "scroll/ui/session_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <algorithm>

#include "kit/buttons.h"
#include "platform/accent.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/symbols.h"

namespace scroll {

using kit::SymbolButton;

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

// These flags keep the bar above other windows, outside the window manager and without keyboard
// focus, so the page below can keep it.
SessionBar::SessionBar(Actions actions)
    : HudPanel(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint) {
    setObjectName("scrollBar");
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setCornerRadius(12);
    auto* stack = new QHBoxLayout(this);
    stack->setSpacing(10);
    stack->setContentsMargins(14, 8, 10, 8);
    // Ties the window to the layout's size hint, so the bar shrinks and grows as controls are
    // hidden and shown.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto connect = [](SymbolButton* b, std::function<void()> f) {
        QObject::connect(b, &QAbstractButton::clicked, b, [f = std::move(f)] {
            if (f) f();
        });
    };

    arrow_ = new QLabel;
    arrow_->setObjectName("arrowIcon");
    arrow_->setPixmap(arrow("arrow.down"));
    arrow_->setAccessibleName("スクロール");
    hint_ = new QLabel;
    hint_->setObjectName("hintLabel");
    QFont hf = hint_->font();
    hf.setPixelSize(13);
    hf.setWeight(QFont::Medium);
    hint_->setFont(hf);

    vertical_ = new SymbolButton("arrow.down", "縦", "縦にスクロールするページ", false);
    vertical_->setObjectName("pickVertical");
    connect(vertical_, actions.vertical);
    horizontal_ = new SymbolButton("arrow.right", "横", "横にスクロールするページ", false);
    horizontal_->setObjectName("pickHorizontal");
    connect(horizontal_, actions.horizontal);

    height_ = new QLabel("—");
    height_->setObjectName("heightLabel");
    // Digits of one width, so the length does not jitter as it grows.
    QFont lf("DejaVu Sans");
    lf.setPixelSize(13);
    lf.setWeight(QFont::DemiBold);
    height_->setFont(lf);
    height_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Keeps the neighbours still while the text is narrower than this.
    height_->setMinimumWidth(86);

    play_ = new SymbolButton("play.fill", "自動", "自動で端までスクロールして撮る（手で触ると止まる）", true);
    play_->setObjectName("autoButton");
    play_->setAccessibleName("自動スクロール");
    connect(play_, actions.toggleAuto);
    // Second of a pair with play_: same action and object name, at most one of the two visible at
    // a time. autoButton() picks between them by running_.
    pause_ = new SymbolButton("pause.fill", "停止", "自動を止める（手で触っても止まる）", true);
    pause_->setObjectName("autoButton");
    pause_->setAccessibleName("自動を止める");
    connect(pause_, actions.toggleAuto);

    cancel_ = kit::iconButton("xmark", "取消", actions.cancel, false);
    cancel_->setObjectName("cancelButton");
    done_ = kit::iconButton("checkmark", "完了（ショートカットをもう一度でも）", actions.done, true);
    done_->setObjectName("doneButton");

    for (QWidget* w : std::initializer_list<QWidget*>{arrow_, hint_, vertical_, horizontal_, height_, play_, pause_, cancel_, done_})
        stack->addWidget(w, 0, Qt::AlignVCenter);
    showChoosing();
}

QWidget* SessionBar::autoButton() const { return running_ ? static_cast<QWidget*>(pause_) : play_; }
QWidget* SessionBar::doneButton() const { return done_; }
QWidget* SessionBar::cancelButton() const { return cancel_; }
std::vector<QWidget*> SessionBar::dirButtons() const { return {vertical_, horizontal_}; }

void SessionBar::choosing(bool on) {
    vertical_->setVisible(on);
    horizontal_->setVisible(on);
    arrow_->setVisible(!on);
    height_->setVisible(!on);
    done_->setVisible(!on);
}

void SessionBar::showChoosing() {
    choosing(true);
    play_->setVisible(false);
    pause_->setVisible(false);
    running_ = false;
    setHint(hint_, "向き", secondary);
}

void SessionBar::showState(const State& s) {
    choosing(false);
    // The first match wins: a capture both at its limit and running reads as full, and a backward
    // scroll hides a lost seam. Waiting counts only while running.
    QString hint = s.full ? "上限" : s.waiting && s.running ? "待機" : s.back ? "逆向き" : s.lost ? "ゆっくり" : s.running ? "自動" : "スクロール";
    setHint(hint_, hint, warns(s) ? systemRed : secondary);
    running_ = s.running;
    play_->setVisible(!s.running);
    pause_->setVisible(s.running);
    QLocale locale;
    // Turns digit grouping on, so 12345 reads "12,345 px" where the locale groups with commas.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    height_->setText(s.height < 1 ? QStringLiteral("—") : locale.toString(qlonglong(s.height)) + " px");
}

void SessionBar::showAxis(ScrollAxis axis) {
    const bool h = axis == ScrollAxis::horizontal;
    arrow_->setPixmap(arrow(h ? "arrow.right" : "arrow.down"));
    arrow_->setAccessibleName(h ? "横スクロール" : "縦スクロール");
}

void SessionBar::showFinishing() {
    setHint(hint_, "仕上げ中", secondary);
    play_->setEnabled(false);
    pause_->setEnabled(false);
    done_->setEnabled(false);
}

void SessionBar::setDoneEnabled(bool enabled) { done_->setEnabled(enabled); }

// y grows upwards here. With a bar 40 high, a region at y 100 puts it at 100 - 40 - 14 = 46. A
// region at y 30 would give -24, below a screen bottom at 0, so with a region height of 300 it
// moves to 30 + 300 + 14 = 344; if the screen ends at 350, that does not fit either and it goes
// inside, at 44.
void SessionBar::place(const QRectF& r, const QRectF& v) {
    // Recomputes the layout now, or sizeHint() could still describe the controls shown before.
    layout()->activate();
    const QSize size = sizeHint();
    const double w = size.width(), h = size.height();
    double x = r.center().x() - w / 2;
    double y = r.y() - h - 14;                      // below the region
    if (y < v.y() + 4) y = r.y() + r.height() + 14;  // above it
    if (v.y() + v.height() < y + h) y = r.y() + 14;  // inside, near its lower edge
    x = std::max(x, v.x() + 8);
    // Applied last, so on an area too narrow for both margins the right one holds.
    x = std::min(x, v.x() + v.width() - w - 8);
    const QRectF desktop = platform::toDesktop(QRectF(x, y, w, h), platform::screenService().primaryDesktopRect());
    setGeometry(desktop.toRect());
}

}  // namespace scroll

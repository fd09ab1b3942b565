// The backdrop popover and its actions.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "editor/backdrop.h"
#include "editor/palettes.h"
#include "editor/ui/canvas_view.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/segments.h"
#include "kit/buttons.h"
#include "kit/switch_button.h"
#include "platform/accent.h"

namespace editor {

namespace {

// Takes the theme's own text colour and lowers its opacity to 0.6, so the label follows light and
// dark themes.
QLabel* secondaryLabel(const QString& text) {
    auto* label = new QLabel(text);
    QPalette pal = label->palette();
    QColor c = pal.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
    return label;
}

}  // namespace

// Starts from the window's palette each time, so switching off brings back the plain text colour
// without a saved copy.
void EditorWindow::tintBackdropButton(bool on) {
    QPalette pal = palette();
    if (on) pal.setColor(QPalette::ButtonText, platform::accent());
    bgButton_->setPalette(pal);
    bgButton_->update();
}

void EditorWindow::showBackdrop() {
    // Pressing the button while the popover is open closes it instead of building a second one.
    if (popover_ && popover_->isVisible()) {
        popover_->close();
        return;
    }
    // The controls start from the canvas's current backdrop and not from the stored settings,
    // which do not hold the on state.
    const Backdrop b = canvas_->backdrop();
    auto* pop = new QFrame(this, Qt::Popup);
    pop->setFrameShape(QFrame::StyledPanel);
    pop->setAttribute(Qt::WA_DeleteOnClose);
    // A click outside closes it and goes no further (a click on the button must not reopen it).
    pop->setAttribute(Qt::WA_NoMouseReplay);
    // The object names matter: the handlers below find their controls by these names, so a name
    // must change in both places.
    pop->setObjectName(QStringLiteral("backdropPopover"));
    pop->setFixedSize(260, 168);
    auto* column = new QVBoxLayout(pop);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(secondaryLabel(QStringLiteral("背景")));
    row1->addStretch(1);
    auto* toggle = new kit::SwitchButton;
    toggle->setObjectName(QStringLiteral("bgToggle"));
    toggle->setChecked(b.on);
    toggle->setFocusPolicy(Qt::NoFocus);
    // clicked comes from the user's action and not from setChecked, so the handlers below can
    // switch the toggle on without running bgToggle.
    connect(toggle, &QAbstractButton::clicked, this, [this] { bgToggle(); });
    row1->addWidget(toggle);
    column->addLayout(row1);

    // The segments follow the order of backdropFills(), so the selected index can be used directly
    // as Backdrop::fill.
    std::vector<Segments::Segment> fills;
    for (const BackdropFill& f : backdropFills())
        fills.push_back({[colors = f.colors](const QColor&, double s) { return gradientSwatch(colors, 18, s); }, f.name,
                         f.name, 32});
    auto* fillSegments = new Segments(std::move(fills));
    fillSegments->setObjectName(QStringLiteral("bgFill"));
    fillSegments->setSelected(b.fill);
    fillSegments->onPick = [this](int) { bgFill(); };
    column->addWidget(fillSegments);

    auto* row3 = new QHBoxLayout;
    row3->addWidget(secondaryLabel(QStringLiteral("余白")));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("bgPad"));
    slider->setRange(8, 140);
    // Range and value are set before the signal is connected, because both can emit valueChanged
    // while the popover is still being built. A stored margin of 0 shows as 8, the slider's lower
    // end, but the backdrop keeps 0 until the slider is moved.
    slider->setValue(int(std::round(b.pad)));
    slider->setToolTip(QStringLiteral("余白"));
    slider->setFixedWidth(180);
    slider->setFocusPolicy(Qt::NoFocus);
    connect(slider, &QSlider::valueChanged, this, [this] { bgPad(); });
    row3->addWidget(slider);
    row3->addStretch(1);
    column->addLayout(row3);

    auto* row4 = new QHBoxLayout;
    auto* round = new QCheckBox(QStringLiteral("角丸"));
    round->setObjectName(QStringLiteral("bgRound"));
    round->setChecked(b.round);
    round->setFocusPolicy(Qt::NoFocus);
    connect(round, &QCheckBox::clicked, this, [this] { bgRound(); });
    auto* shadow = new QCheckBox(QStringLiteral("影"));
    shadow->setObjectName(QStringLiteral("bgShadow"));
    shadow->setChecked(b.shadow);
    shadow->setFocusPolicy(Qt::NoFocus);
    connect(shadow, &QCheckBox::clicked, this, [this] { bgShadow(); });
    row4->addWidget(round);
    row4->addWidget(shadow);
    row4->addStretch(1);
    column->addLayout(row4);

    // Above the button, centred on it.
    const QPoint anchor = bgButton_->mapToGlobal(QPoint(bgButton_->width() / 2, 0));
    // The fixed size makes width and height known before the popover is shown. With the button's
    // centre at x = 520 the left edge is 520 - 130 = 390, and a gap of 4 stays above the button.
    pop->move(anchor.x() - pop->width() / 2, anchor.y() - pop->height() - 4);
    // The handlers look their controls up through this pointer, so it is set before the user can
    // reach them.
    popover_ = pop;
    pop->show();
}

namespace {

// Gives null without a popover, or when no child has both this name and this type, so each handler
// can simply return.
template <class T>
T* child(QWidget* popover, const char* name) {
    return popover ? popover->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

// Like the handlers below, copies the canvas's backdrop, changes its own part, then passes it to
// the canvas and stores it. Starting from the canvas keeps the other settings as they are.
void EditorWindow::bgToggle() {
    auto* toggle = child<QAbstractButton>(popover_, "bgToggle");
    if (!toggle) return;
    Backdrop b = canvas_->backdrop();
    b.on = toggle->isChecked();
    canvas_->setBackdrop(b);
    b.store();
    tintBackdropButton(b.on);
}

void EditorWindow::bgFill() {
    auto* fills = child<Segments>(popover_, "bgFill");
    if (!fills) return;
    Backdrop b = canvas_->backdrop();
    b.fill = fills->selected();
    // Choosing a fill also turns the backdrop on, so the choice shows at once. The button's tint
    // and the toggle are then brought in line by hand.
    b.on = true;
    canvas_->setBackdrop(b);
    b.store();
    tintBackdropButton(true);
    if (auto* toggle = child<QAbstractButton>(popover_, "bgToggle")) toggle->setChecked(true);
}

// Runs for each value change, so during a drag the canvas and the stored margin follow the slider
// step by step. Moving it turns the backdrop on, as picking a fill does.
void EditorWindow::bgPad() {
    auto* slider = child<QSlider>(popover_, "bgPad");
    if (!slider) return;
    Backdrop b = canvas_->backdrop();
    b.pad = std::round(double(slider->value()));
    b.on = true;
    canvas_->setBackdrop(b);
    b.store();
    tintBackdropButton(true);
    if (auto* toggle = child<QAbstractButton>(popover_, "bgToggle")) toggle->setChecked(true);
}

// Unlike the fill and the margin, this leaves the on state alone: with the backdrop off, the new
// corner setting is stored and takes effect once it is turned on.
void EditorWindow::bgRound() {
    auto* round = child<QCheckBox>(popover_, "bgRound");
    if (!round) return;
    Backdrop b = canvas_->backdrop();
    b.round = round->isChecked();
    canvas_->setBackdrop(b);
    b.store();
    tintBackdropButton(b.on);
}

void EditorWindow::bgShadow() {
    auto* shadow = child<QCheckBox>(popover_, "bgShadow");
    if (!shadow) return;
    Backdrop b = canvas_->backdrop();
    b.shadow = shadow->isChecked();
    canvas_->setBackdrop(b);
    b.store();
    // The tint follows the unchanged on state, so changing the shadow does not mark the button as
    // active.
    tintBackdropButton(b.on);
}

}  // namespace editor

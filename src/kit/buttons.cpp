/*
 * Draws a button's bezel, symbol and optional title by hand from its pressed, hovered and enabled
 * state. Enter and leave events keep the hover flag and ask for a repaint; the colours are worked
 * out afresh in each paint, and the symbol's picture is kept until its colour or the pixel ratio
 * changes. The two factory functions build the titled and the symbol-only form and connect the
 * action to the click.
 */
#include "kit/buttons.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/accent.h"
#include "platform/symbols.h"

namespace kit {

namespace {

constexpr double symbolPoints = 14;
constexpr int controlHeight = 28;  // the large control size
constexpr int iconWidth = 40;
constexpr int padding = 12;
constexpr int gap = 6;
constexpr double bezelRadius = 7;

}  // namespace

SymbolButton::SymbolButton(const QString& symbol, const QString& title, const QString& description, bool prominent,
                           QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), prominent_(prominent) {
    setText(title);
    setToolTip(description);
    setAccessibleName(description);
    // Panels that never take the focus have buttons that never take it either.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(controlHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SymbolButton::bezelColor() const {
    if (prominent_) {
        const QColor a = platform::accent();
        // Pressed wins over hovered, since the pointer is usually over the button while it is held
        // down.
        return isDown() ? a.darker(115) : hovered_ ? a.lighter(110) : a;
    }
    // Tinting with the text colour makes the bezel lighter than a dark panel with white text and
    // darker than a light one with dark text.
    QColor c = palette().color(QPalette::ButtonText);
    c.setAlphaF(isDown() ? 0.34 : hovered_ ? 0.24 : 0.16);
    return c;
}

QColor SymbolButton::symbolColor() const {
    return prominent_ ? QColor(Qt::white) : palette().color(QPalette::ButtonText);
}

QImage SymbolButton::symbolImage() const {
    const QColor color = symbolColor();
    const double scale = devicePixelRatioF();
    // The symbol itself is fixed at construction, so colour and ratio are enough to tell whether
    // the picture is stale. A move to a screen with another ratio renders it again, and a null
    // picture is requested again at the next paint.
    if (cached_.isNull() || cachedColor_ != color || cachedScale_ != scale) {
        cached_ = platform::symbols::image(symbol_, symbolPoints, platform::symbols::Weight::semibold, color, scale);
        cached_.setDevicePixelRatio(scale);
        cachedColor_ = color;
        cachedScale_ = scale;
    }
    return cached_;
}

QSize SymbolButton::sizeHint() const {
    if (text().isEmpty()) return {iconWidth, controlHeight};
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // A title 50 points wide gives 12 + 14 + 6 + 50 + 12 = 94.
    return {padding + int(symbolPoints) + gap + textWidth + padding, controlHeight};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    QPainterPath bezel;
    bezel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bezelRadius, bezelRadius);
    p.fillPath(bezel, bezelColor());

    const QImage img = symbolImage();
    const QSizeF imgSize = img.isNull() ? QSizeF() : QSizeF(img.size()) / img.devicePixelRatio();
    if (text().isEmpty()) {
        if (!img.isNull()) p.drawImage(QPointF((width() - imgSize.width()) / 2, (height() - imgSize.height()) / 2), img);
        return;
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const double content = imgSize.width() + gap + textWidth;
    // Symbol and title are centred as one group but never start left of the padding. With a symbol
    // 14 wide and a title of 50 the group is 70: it starts at 25 in a button 120 wide, and at 12
    // in one of 80.
    double x = std::max(double(padding), (width() - content) / 2);
    if (!img.isNull()) p.drawImage(QPointF(x, (height() - imgSize.height()) / 2), img);
    x += imgSize.width() + gap;
    p.setPen(symbolColor());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SymbolButton::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void SymbolButton::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

SymbolButton* symbolButton(const QString& symbol, const QString& title, std::function<void()> action, QWidget* parent) {
    auto* b = new SymbolButton(symbol, title, title, false, parent);
    // An empty action is not connected, because calling an empty std::function throws. With the
    // button as context, the connection ends when the button is destroyed.
    if (action) QObject::connect(b, &QAbstractButton::clicked, b, [action] { action(); });
    return b;
}

SymbolButton* iconButton(const QString& symbol, const QString& tip, std::function<void()> action, bool prominent,
                         QWidget* parent) {
    auto* b = new SymbolButton(symbol, QString(), tip, prominent, parent);
    b->setFixedWidth(iconWidth);
    if (action) QObject::connect(b, &QAbstractButton::clicked, b, [action] { action(); });
    return b;
}

}  // namespace kit

/*
 * Keeps the whole text apart from the elided one given to QLabel, so each resize cuts afresh from
 * the original and widening brings letters back.
 */
#include "kit/elided_label.h"

namespace kit {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setText(shownText());
    // The size hint follows the full text, so the layout must ask again.
    updateGeometry();
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(full_, Qt::ElideMiddle, width()); }

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_) + 2, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    setText(shownText());
}

}  // namespace kit

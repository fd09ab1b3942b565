#pragma once
// A one-line label that gives up width first: it asks for its whole text
// but can shrink to almost nothing, and then cuts the text in the middle.
#include <QLabel>

namespace kit {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // The text as shown in the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString full_;
};

}  // namespace kit

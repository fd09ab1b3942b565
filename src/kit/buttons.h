#pragma once
// The buttons of every floating panel and bar: a symbol (and a title) on a
// rounded bezel. Prominent buttons carry the accent colour.
#include <QAbstractButton>
#include <QImage>
#include <functional>

namespace kit {

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    // An empty `title` shows the symbol alone; the tool tip and the
    // accessible name are `description`.
    SymbolButton(const QString& symbol, const QString& title, const QString& description, bool prominent,
                 QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    bool prominent() const { return prominent_; }
    // Bezel and symbol colours as drawn now (prominent: accent and white).
    QColor bezelColor() const;
    QColor symbolColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QImage symbolImage() const;
    QString symbol_;
    bool prominent_;
    bool hovered_ = false;
    mutable QImage cached_;
    mutable QColor cachedColor_;
    mutable double cachedScale_ = 0;
};

// The symbol before `title`; the tool tip is the title.
SymbolButton* symbolButton(const QString& symbol, const QString& title, std::function<void()> action,
                           QWidget* parent = nullptr);
// The symbol alone, 40 points wide.
SymbolButton* iconButton(const QString& symbol, const QString& tip, std::function<void()> action, bool prominent,
                         QWidget* parent = nullptr);

}  // namespace kit

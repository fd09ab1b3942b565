#pragma once
// The view of one overlay of the area picker: dims its screen, shows the
// rectangle being dragged with its size in points, and reports the result.
// Its coordinates have their origin at the screen's bottom-left, y up.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QKeyEvent>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

namespace capture {

// While an overlay holds the keyboard the application's own command keys
// cannot reach it: a key combination it has no use for beeps, so that the
// user hears it was refused. A modifier alone or a plain key stays silent.
void refuseCommandKey(const QKeyEvent& e);

class SelectView : public QWidget {
    Q_OBJECT
public:
    explicit SelectView(QSizeF size, QWidget* parent = nullptr);

    std::optional<QPointF> start;    // present only while dragging
    std::optional<QPointF> current;
    std::function<void(std::optional<QRectF>)> onDone;  // a selection, or none for a cancel
    std::function<void()> onSpace;
    std::function<void()> onEnter;

    std::optional<QRectF> selection() const { return selectionOf(start, current); }
    bool dragging() const { return start.has_value(); }

    // A line of help beside the pointer (`at`, widget coordinates), shown
    // for a moment and faded out by `hintLife` seconds; gone at once when a
    // drag starts. Never part of the view's drawing (render) or a capture.
    void showHint(QPointF at, const QString& text);
    std::optional<QString> hint() const { return hintOpacity_ > 0 ? std::optional<QString>(hintText_) : std::nullopt; }
    double hintOpacity() const { return hintOpacity_; }
    QRectF hintRect() const;
    static constexpr double hintLife = 2.0, hintFade = 0.5;

    // Smaller selections are discarded.
    static constexpr double minimumSide = 8;

    // The rectangle spanned by two points, expanded outwards to whole points.
    static std::optional<QRectF> selectionOf(std::optional<QPointF> a, std::optional<QPointF> b);
    static QPointF clamped(QPointF p, QSizeF size);
    // Where the size label's background goes: below the selection, or inside
    // its bottom-left corner when there is no room below.
    static QPointF labelOrigin(const QRectF& selection, QSizeF textSize);
    static QString labelText(const QRectF& selection);
    static QFont labelFont();
    // The view's drawing for a view of `size` points at `scale` pixels per point.
    static QImage render(QSizeF size, std::optional<QRectF> selection, double scale = 1);
    static void draw(QPainter& p, QSizeF size, std::optional<QRectF> selection);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPointF viewPoint(const QMouseEvent* e) const;
    void hintTick();
    void hideHint();
    QSizeF size_;
    QPointF hintAt_;
    QString hintText_;
    double hintOpacity_ = 0;
    QElapsedTimer hintClock_;
    QTimer* hintTimer_ = nullptr;
};

}  // namespace capture

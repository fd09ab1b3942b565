#pragma once
// A row of segments of which one is selected: the editor's tools, colours,
// sizes and backdrop fills. Never takes the keyboard focus, so keys keep
// going to the canvas.
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

namespace editor {

class Segments : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        // The picture shown, drawn for the foreground colour (white on the
        // selected segment) at the given device pixel ratio.
        std::function<QImage(const QColor& foreground, double scale)> picture;
        QString tip;
        QString name;  // accessible description
        int width = 24;
    };

    explicit Segments(std::vector<Segment> segments, QWidget* parent = nullptr);

    int count() const { return int(segments_.size()); }
    int selected() const { return selected_; }
    // Selects without telling onPick.
    void setSelected(int index);
    const Segment& segment(int i) const { return segments_[size_t(i)]; }
    QRect segmentRect(int i) const;
    int segmentAt(QPoint p) const;
    QSize sizeHint() const override;

    // The user chose a segment (also the one already selected).
    std::function<void(int)> onPick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    std::vector<Segment> segments_;
    int selected_ = -1;
};

// A symbol segment: the symbol of `symbol` at 14 points, "questionmark" when
// our symbol set lacks it.
std::function<QImage(const QColor&, double)> symbolPicture(const QString& symbol);

}  // namespace editor

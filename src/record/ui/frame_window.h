#pragma once
// The dashed red outline around the area being recorded: a window 4 points
// larger than the area on every side whose shape is the dashes alone, so
// the clicks, the pixels and the recording of the area pass through it.
#include <QWidget>

namespace record {

class FrameWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr double outset = 4;     // points beyond the area
    static constexpr double lineWidth = 3;
    static constexpr double dash = 10;
    static constexpr double gap = 6;
    static QColor red();

    // `area` in desktop coordinates (Qt's, y down).
    explicit FrameWindow(const QRectF& area);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage dashes() const;
};

}  // namespace record

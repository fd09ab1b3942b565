#pragma once
// The dashed frame around a scroll capture's region: accent, red while the
// capture warns. Its window lies 4 points outside the region, so it never
// shows in the frames, and lets every click through.
#include <QWidget>

namespace scroll {

class FrameView : public QWidget {
    Q_OBJECT
public:
    FrameView();
    bool warn() const { return warn_; }
    void setWarn(bool warn);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool warn_ = false;
    bool translucent_ = false;
};

}  // namespace scroll

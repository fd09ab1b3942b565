#pragma once
// A pinned picture floating above normal windows. It is shown without
// taking the focus but takes it when clicked, so that Esc reaches it.
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>

namespace output {

class PinView;

// The pin's frame in global points: the picture at its size in points,
// shrunk to fit 60 % of `visibleFrame` each way (never enlarged), centred.
QRectF pinFrame(QSize pixels, double unit, const QRectF& visibleFrame);

class PinPanel : public QWidget {
    Q_OBJECT
public:
    // `frame` in global points.
    PinPanel(const QImage& image, const QRectF& frame);
    PinView* view() const { return view_; }
    // Space kept around the picture for its shadow (none without a compositor).
    int shadowMargin() const { return margin_; }
    // The picture's frame on the desktop (Qt coordinates).
    QRect pinGeometry() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PinView* view_;
    int margin_;
    QImage shadow_;
};

// Builds a hidden pin for `image` taken at `unit` pixels per point, on the
// screen under the pointer. `onClose` receives the panel once it has been
// hidden. Dropping the last reference deletes the panel on a later turn of
// the event loop, so a pin may be dropped from within its own handlers.
std::shared_ptr<PinPanel> makePin(const QImage& image, double unit, std::function<void(PinPanel*)> onClose);

}  // namespace output

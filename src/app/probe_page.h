#pragma once
// The long page the --probe mode scroll-captures: a window of our own with a
// fixed title bar, a classic scroll area over a page of text and pictures,
// and a fixed status bar, as a document window of an application has.
// A joined capture of all of it is the title bar once, the whole page at
// the view's width (the scroll bar left out) and the status bar once.
#include <QImage>
#include <QWidget>
#include <memory>

class QScrollArea;
class QStyle;

namespace app {

class ProbePage : public QWidget {
public:
    static constexpr int header = 44;   // points
    static constexpr int footer = 30;   // points

    // `length`: the page's length in points.
    explicit ProbePage(int length);
    ~ProbePage() override;

    // True once the page itself has been painted on screen.
    bool painted() const;
    // What a joined capture of the whole page shows, in points.
    QSize expectedSize() const;
    // That picture, drawn here at `scale` pixels a point.
    QImage whole(double scale) const;
    QScrollArea* area() const { return area_; }

private:
    std::unique_ptr<QStyle> style_;
    QWidget* head_ = nullptr;
    QWidget* foot_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* area_ = nullptr;
};

}  // namespace app

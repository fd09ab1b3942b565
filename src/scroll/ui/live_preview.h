#pragma once
// The small panel in the lower-left corner that shows the end of what a
// scroll capture has joined so far, scaled to a fixed width: the newest rows
// at its bottom (for a sideways page turned, the newest columns at its
// right). Each piece is scaled once, when it arrives; only about twice the
// shown length is kept, so the cost does not grow with the capture.
#include <QImage>
#include <QPointer>
#include <optional>
#include <vector>

#include "platform/screens.h"

class QWidget;

namespace scroll {

class LivePreview {
public:
    static constexpr double side = 150;     // points, the short side
    static constexpr double longSide = 240; // points, the long side at most

    // `horizontal`: pictures arrive turned a quarter turn clockwise.
    LivePreview(platform::Screen screen, bool horizontal, double scale);
    ~LivePreview();
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;

    // reset and add compute only, on the session's stitching queue (never at
    // the same time as each other); show and close run on the main thread.

    // Starts over with the first frame as captured (not turned).
    std::optional<QImage> reset(const QImage& picture);
    // The stitcher's head (once the footer is settled) and its last strip,
    // as the stitcher holds them.
    std::optional<QImage> add(const std::optional<QImage>& head, const QImage& strip);

    void show(const QImage& picture);
    void close();

    int width() const { return width_; }        // W, pixels
    int maxLength() const { return long_; }     // L, pixels
    const std::vector<QImage>& pieces() const { return pieces_; }
    double carry() const { return carry_; }
    QWidget* panel() const { return panel_; }

private:
    std::optional<QImage> shrink(const QImage& picture);
    std::optional<QImage> render() const;

    platform::Screen screen_;
    bool horizontal_;
    double scale_;
    int width_;
    int long_;
    std::vector<QImage> pieces_;
    bool headFixed_ = false;
    double carry_ = 0;
    QPointer<QWidget> panel_;
};

}  // namespace scroll

/*
 * Keeps a small picture of the newest end of a growing stitch and shows it in a click-through
 * panel. reset starts from one picture and add appends strips; both pass through shrink, which
 * brings them to one width, and then render, which stacks the pieces from the bottom up. The
 * pieces are held upright, so a horizontal run is turned on the way in by reset and turned back by
 * render. show takes a finished picture and creates the panel on first use.
 */
#include "scroll/ui/live_preview.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/compositor.h"
#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/window_input.h"
#include "platform/workspace.h"
#include "scroll/auto_stitcher.h"

namespace scroll {
namespace {

constexpr double corner = 8;

// The picture scaled to fill, both axes on their own, inside a rounded clip
// with a hairline border; clicks pass through to what lies below.
class PreviewView final : public QWidget {
public:
    PreviewView()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint) {
        setObjectName("livePreview");
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        // It never takes the focus; tool tips show all the same.
        setAttribute(Qt::WA_AlwaysShowToolTips);
        translucent_ = platform::compositing();
        setAttribute(Qt::WA_TranslucentBackground, translucent_);
    }
    void setPicture(const QImage& p) {
        picture_ = p;
        update();
    }
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is made at the panel's size: drawn as it is, it costs
        // a copy. Without a compositor the window's shape cuts the corners.
        const bool fits = QSizeF(picture_.size()) == QSizeF(size()) * devicePixelRatioF();
        if (translucent_) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), corner, corner);
            p.setClipPath(clip);
        }
        if (fits) {
            // The ratio is set on a local image, so picture_ keeps its own and the size test above
            // still compares plain pixels.
            QImage img = picture_;
            img.setDevicePixelRatio(devicePixelRatioF());
            p.drawImage(QPointF(0, 0), img);
        } else {
            const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
            p.drawImage(QRectF(rect()), platform::image::forDisplay(picture_, pixels));
        }
        // The border is drawn unclipped, or the clip's edge would thin its rounded corners.
        p.setClipping(false);
        // The separator colour of a dark desktop.
        p.setPen(QPen(QColor(255, 255, 255, 56), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
    }
    void resizeEvent(QResizeEvent*) override {
        // Without a compositor a transparent corner would show black: cut it off.
        if (translucent_) return;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), corner, corner);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    QImage picture_;
    bool translucent_ = false;
};

QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be filled before anything is blended
    // onto it.
    img.fill(Qt::transparent);
    return img;
}

}  // namespace

// width_ and long_ are computed from scale_, so scale_ must be declared before them in the class.
LivePreview::LivePreview(platform::Screen screen, bool horizontal, double scale)
    : screen_(std::move(screen)),
      horizontal_(horizontal),
      scale_(std::max(1.0, scale)),
      width_(int(side * scale_)),
      long_(int(longSide * scale_)) {}

LivePreview::~LivePreview() {
    if (panel_) panel_->deleteLater();
}

// Scales to width_ and carries the lost fraction of a row into the next piece, so rounding doesn't
// add up over many strips. With width_ 200, strips of 1000 by 33 come to 6.6 rows each: the first
// gives 6 and carries 0.6, the second reaches 7.2 and gives 7. A strip too thin for one row gives
// nothing, but its fraction still counts.
std::optional<QImage> LivePreview::shrink(const QImage& picture) {
    if (picture.isNull() || picture.width() <= 0) return std::nullopt;
    const double exact = double(picture.height()) * width_ / picture.width() + carry_;
    const int rows = int(std::floor(exact));
    carry_ = exact - rows;
    if (rows <= 0) return std::nullopt;
    // A frame shrinks several times over: averaged by area, small text stays
    // legible where one smooth pass would drop whole strokes.
    const QImage reduced = platform::image::forDisplay(picture, QSize(width_, rows));
    QImage out = canvas(width_, rows);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, width_, rows), reduced);
    p.end();
    return out;
}

std::optional<QImage> LivePreview::reset(const QImage& picture) {
    carry_ = 0;
    headFixed_ = false;
    QImage turned = picture;
    if (horizontal_)
        if (auto r = AutoStitcher::rotate90(picture, true)) turned = *r;
    pieces_.clear();
    if (auto piece = shrink(turned)) pieces_.push_back(*piece);
    return render();
}

// The first head given after a reset replaces all pieces so far; later heads are ignored. Neither
// head nor strip is turned here, so in a horizontal run they must arrive already upright.
std::optional<QImage> LivePreview::add(const std::optional<QImage>& head, const QImage& strip) {
    if (head && !headFixed_) {
        carry_ = 0;
        pieces_.clear();
        if (auto piece = shrink(*head)) pieces_.push_back(*piece);
        headFixed_ = true;
    }
    if (auto piece = shrink(strip)) pieces_.push_back(*piece);
    // Keep the newest pieces that cover twice the shown length.
    int kept = 0;
    // Counts back from the newest piece and keeps the one that crosses the limit whole: with long_
    // 600 and pieces of 250 rows, five stay, 1250 rows in all.
    size_t from = pieces_.size();
    while (from > 0 && kept < 2 * long_) kept += pieces_[--from].height();
    pieces_.erase(pieces_.begin(), pieces_.begin() + std::ptrdiff_t(from));
    return render();
}

std::optional<QImage> LivePreview::render() const {
    int total = 0;
    for (const auto& p : pieces_) total += p.height();
    const int h = std::min(total, long_);
    if (h <= 0) return std::nullopt;
    QImage out = canvas(width_, h);
    QPainter p(&out);
    int bottom = h;
    // The newest piece sits on the bottom edge and older ones go above it. With h 600 and pieces
    // of 250 they land at 350, 100 and -150, so only the last 100 rows of the third show.
    for (auto it = pieces_.rbegin(); it != pieces_.rend() && bottom > 0; ++it) {
        bottom -= it->height();
        p.drawImage(0, bottom, *it);
    }
    p.end();
    if (horizontal_)
        if (auto r = AutoStitcher::rotate90(out, false)) return *r;
    return out;
}

void LivePreview::show(const QImage& picture) {
    const double w = picture.width() / scale_, h = picture.height() / scale_;
    const QRectF v = screen_.visibleFrame;
    const QRectF frame(v.x() + 20, v.y() + 20, w, h);
    // The cast holds because panel_ is only ever given a PreviewView, just below.
    auto* view = static_cast<PreviewView*>(panel_.data());
    if (!view) {
        view = new PreviewView;
        panel_ = view;
        view->setGeometry(platform::toDesktop(frame, platform::screenService().primaryDesktopRect()).toRect());
        // Asking for the id creates the native window; until then windowHandle() would be null.
        view->winId();
        platform::workspace().showOnEveryDesktop(view->windowHandle());
        view->show();
        platform::passInputThrough(view->windowHandle());
    } else {
        view->setGeometry(platform::toDesktop(frame, platform::screenService().primaryDesktopRect()).toRect());
    }
    view->setPicture(picture);
}

void LivePreview::close() {
    if (!panel_) return;
    panel_->hide();
    delete panel_.data();
    // With panel_ cleared, the next show builds a new panel.
    panel_ = nullptr;
}

}  // namespace scroll

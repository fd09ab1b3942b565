// The canvas: its fields, layout, painting and the edits of its marks.
#include "editor/ui/canvas_view.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/annotate.h"
#include "editor/hit_test.h"
#include "platform/accent.h"
#include "platform/desktop.h"

namespace editor {

namespace {

double roundAway(double v) { return std::round(v); }  // std::round rounds halves away from zero

bool isSpot(const Mark& m) { return std::holds_alternative<shape::Spot>(m.shape); }

}  // namespace

// `width` is in view points, and the display copy has up to twice as many pixels. The fit height
// follows the picture's proportions: 1600 × 900 at width 800 gives 450. A unit that is not
// positive becomes 1.
CanvasView::CanvasView(const QImage& base, double unit, double width, QWidget* parent)
    : QWidget(parent),
      base_(base),
      unit_(unit > 0 ? unit : 1),
      showWidth_(std::max(1, int(std::floor(2 * width)))),
      fit_(width, base.width() > 0 ? base.height() * width / base.width() : width) {
    shown_ = shrink(base_, showWidth_).value_or(base_);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Move events arrive only while a button is held.
    setMouseTracking(false);
    resize(fit_.toSize());
    relayout();
    updateCursor();
}

CanvasView::~CanvasView() = default;

// ---- fields and their reactions ----

void CanvasView::setMarks(std::vector<Mark> marks) {
    // Records no undo step; a caller that wants one calls push() first. The selection is left
    // alone, even if its index no longer fits the new list.
    marks_ = std::move(marks);
    redisplay();
    changed();
}

// Repaints both the old and the new mark, so that the old frame disappears. The old index is
// checked because the list may have become shorter since it was set.
void CanvasView::setSelected(std::optional<int> index) {
    const std::optional<int> old = selected_;
    if (old == index) return;
    selected_ = index;
    if (old && *old >= 0 && *old < int(marks_.size())) redisplay(marks_[*old]);
    if (auto i = validSelection()) redisplay(marks_[*i]);
    if (onSelect) onSelect();
}

// selected_ can outlive its mark, so code that indexes marks_ with the selection goes through
// here.
std::optional<int> CanvasView::validSelection() const {
    if (selected_ && *selected_ >= 0 && *selected_ < int(marks_.size())) return selected_;
    return std::nullopt;
}

void CanvasView::setBackdrop(const Backdrop& backdrop) {
    backdrop_ = backdrop;
    relayout();
}

void CanvasView::setTool(Tool tool) {
    if (tool == tool_) return;
    // Committed while tool_ still holds the old tool.
    commitText();
    const Tool old = tool_;
    tool_ = tool;
    // Leaving the crop tool carries out a pending draft, just as a double click does.
    if (old == Tool::crop) applyCrop();
    if (tool != Tool::select) setSelected(std::nullopt);
    updateCursor();
}

void CanvasView::setFit(QSizeF fit) {
    if (fit == fit_) return;
    fit_ = fit;
    relayout();
}

// The draft stays outside marks_, so dragging touches neither the list nor the undo stack. Old and
// new areas are both repainted, as the shape may have shrunk or moved.
void CanvasView::setDraft(std::optional<Mark> draft) {
    if (draft_) redisplay(*draft_);
    draft_ = std::move(draft);
    if (draft_) redisplay(*draft_);
}

// The index must be valid, and the caller has called push() beforehand.
void CanvasView::replaceMark(int index, const Mark& mark) {
    redisplay(marks_[index]);
    marks_[index] = mark;
    redisplay(mark);
    changed();
}

void CanvasView::updateCursor() {
    setCursor(tool_ == Tool::select ? Qt::ArrowCursor : tool_ == Tool::text ? Qt::IBeamCursor : Qt::CrossCursor);
}

// ---- geometry ----

double CanvasView::padPx() const { return backdrop_.padPx(unit_); }

// The largest scale at which picture and margin fit, capped near real size, which is `unit_`
// pixels per point. With unit 2, a 1000 × 500 picture in 800 × 600 could grow to 0.8 but stops at
// 0.50005.
double CanvasView::fitScale() const {
    const double pad = padPx();
    const QSizeF total(base_.width() + 2 * pad, base_.height() + 2 * pad);
    double scale = 1.0001 / std::max(0.5, unit_);
    if (total.width() > 0) scale = std::min(scale, fit_.width() / total.width());
    if (total.height() > 0 && fit_.height() > 0) scale = std::min(scale, fit_.height() / total.height());
    // The scale is used as a divisor elsewhere, so an empty fit area must not make it zero.
    return scale > 0 ? scale : 1;
}

std::pair<double, double> CanvasView::zoomRange() const {
    // From the whole picture (or a tenth of its size) up to eight times its real size.
    const double real = 1 / std::max(0.5, unit_);
    // The fit scale can be below a tenth: a picture 20000 pixels wide in 800 points at unit 1
    // needs 0.04, and the range then starts there.
    return {std::min(fitScale(), 0.1 * real), 8 * real};
}

// No value means fit to the window. Clamping comes before the comparison, so zooming on at a limit
// causes no new layout.
void CanvasView::setZoom(std::optional<double> zoom) {
    if (zoom) {
        const auto [lo, hi] = zoomRange();
        zoom = std::clamp(*zoom, lo, hi);
    }
    if (zoom == zoom_) return;
    zoom_ = zoom;
    relayout();
}

// Derives viewScale_, the widget's size and origin_ from the picture, margin, fit area and zoom.
// It must run after any of these change, since viewPoint() and imagePoint() use the results.
void CanvasView::relayout() {
    const double pad = padPx();
    const QSizeF total(base_.width() + 2 * pad, base_.height() + 2 * pad);
    const double scale = zoom_.value_or(fitScale());
    viewScale_ = scale;
    // Never smaller than the fit area, which leaves room to centre a small picture.
    const QSizeF frame(std::max(total.width() * scale, fit_.width()), std::max(total.height() * scale, fit_.height()));
    // Widgets take whole points (nearest: a hair above the visible area must
    // not bring a scroll bar); the centring below uses the same whole size.
    const QSize whole(int(std::lround(frame.width())), int(std::lround(frame.height())));
    if (size() != whole) resize(whole);
    // A scene of 500 × 250 points in an 800 × 600 widget starts at (150, 175).
    origin_ = QPointF(roundAway((whole.width() - total.width() * scale) / 2),
                      roundAway((whole.height() - total.height() * scale) / 2));
    // The field's font follows the scale, so that the text shows at the size it will have.
    if (field_) styleField();
    redisplay();
}

// Picture coordinates start inside the margin: with origin (10, 10), scale 0.5 and a margin of 48,
// the picture's corner appears at (34, 34).
QPointF CanvasView::viewPoint(QPointF p) const {
    const double pad = padPx();
    return origin_ + viewScale_ * (p + QPointF(pad, pad));
}

// The inverse of viewPoint(), limited to picture plus margin, so results can be negative down to
// -pad.
QPointF CanvasView::imagePoint(QPointF v) const {
    const double pad = padPx();
    const QPointF p = (v - origin_) / viewScale_ - QPointF(pad, pad);
    return {std::clamp(p.x(), -pad, base_.width() + pad), std::clamp(p.y(), -pad, base_.height() + pad)};
}

// ---- painting ----

void CanvasView::redisplay(const Mark& mark) {
    if (isSpot(mark)) return update();
    const auto b = Annotate::bounds(mark, unit_);
    // A stroke without points has no bounds and nothing to repaint.
    if (!b) return;
    // Room for arrow heads, caps and text outlines beyond the bounds.
    double grow = 24 * unit_ + Annotate::lineWidth(mark, unit_);
    if (std::holds_alternative<shape::Text>(mark.shape)) grow += Annotate::fontSize(mark, unit_);
    const QRectF r = b->normalized().adjusted(-grow, -grow, grow, grow);
    const QRectF v = QRectF(viewPoint(r.topLeft()), viewPoint(r.bottomRight())).normalized();
    // The selection frame lies a few screen points outside the bounds.
    update(v.adjusted(-8, -8, 8, 8).toAlignedRect());
}

// The display copy serves while it has enough pixels: a 4000 pixel base with a 1600 pixel copy at
// device ratio 2 uses the copy at scale 0.2 (1600 needed) and the base at 0.5 (4000 needed).
void CanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.translate(origin_);
    p.scale(viewScale_, viewScale_);
    // Zoomed in past the shrunk copy, the picture's own pixels are shown.
    const QImage& picture = base_.width() * viewScale_ * devicePixelRatioF() > shown_.width() + 0.5 ? base_ : shown_;
    // The draft goes last in a temporary list and so is drawn on top; without one, the list need
    // not be copied.
    if (draft_) {
        std::vector<Mark> all = marks_;
        all.push_back(*draft_);
        Annotate::drawScene(base_, picture, all, backdrop_, unit_, p, &cache_, viewScale_ * devicePixelRatioF());
    } else {
        Annotate::drawScene(base_, picture, marks_, backdrop_, unit_, p, &cache_, viewScale_ * devicePixelRatioF());
    }
    const double pad = padPx();
    // The scene starts at the margin's corner, while the selection and the crop are given from the
    // picture's corner.
    p.translate(pad, pad);
    paintSelection(p);
    paintCrop(p);
}

void CanvasView::paintSelection(QPainter& p) const {
    const auto i = validSelection();
    if (!i) return;
    const auto b = Annotate::bounds(marks_[*i], unit_);
    if (!b) return;
    const double s = 1 / viewScale_;
    // Divided by the scale, the gap stays 4 screen points at any zoom, within the 8 points that
    // redisplay() adds around a mark.
    const QRectF r = b->normalized().adjusted(-4 * s, -4 * s, 4 * s, 4 * s);
    p.save();
    p.setBrush(Qt::NoBrush);
    // A solid white line lies under the dashes and shows in their gaps, so the frame stands out on
    // dark and light pictures.
    QPen white(Qt::white, 1.5 * s);
    p.setPen(white);
    p.drawRect(r);
    QPen dashed(platform::accent(), 1.5 * s);
    dashed.setDashPattern({4 / 1.5, 3 / 1.5});  // 4 and 3 screen points, in pen widths
    dashed.setDashOffset(0);
    p.setPen(dashed);
    p.drawRect(r);
    p.restore();
}

// ---- edits ----

Mark CanvasView::make(QPointF a, QPointF b, bool shift) const {
    // `a` is the fixed start and `b` the moving end. Pen and marker ignore both and take the
    // collected points_.
    const Tool t = tool_;
    if (shift) {
        switch (t) {
        case Tool::box: case Tool::fill: case Tool::oval: case Tool::mosaic: case Tool::blur: case Tool::spot:
        case Tool::crop: {
            // The longer side wins and the drag direction is kept: from (10, 10) to (40, -10) the
            // side is 30 and the end becomes (40, -20).
            const double side = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
            b = QPointF(a.x() + (b.x() >= a.x() ? side : -side), a.y() + (b.y() >= a.y() ? side : -side));
            break;
        }
        case Tool::arrow: case Tool::line: {
            const QPointF d = b - a;
            const double len = std::hypot(d.x(), d.y());
            const double step = M_PI / 4;
            // Snaps to the nearest 45° and keeps the length: a drag of (100, 30) is about 16.7°,
            // so it becomes horizontal and 104.4 long.
            const double angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
            b = a + len * QPointF(std::cos(angle), std::sin(angle));
            break;
        }
        default: break;
        }
    }
    // Normalised for the area shapes; arrows and lines keep a and b as they are, because their
    // direction matters.
    const QRectF r(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    Shape s;
    switch (t) {
    case Tool::arrow: s = shape::Arrow{a, b}; break;
    case Tool::line: s = shape::Line{a, b}; break;
    case Tool::fill: s = shape::Fill{r}; break;
    case Tool::oval: s = shape::Oval{r}; break;
    case Tool::pen: s = shape::Pen{points_}; break;
    case Tool::marker: s = shape::Marker{points_}; break;
    case Tool::mosaic: s = shape::Mosaic{r}; break;
    case Tool::blur: s = shape::Blur{r}; break;
    case Tool::spot: s = shape::Spot{r}; break;
    // Box and crop both end here, and cropDragged() depends on it.
    default: s = shape::Box{r}; break;
    }
    return Mark{s, color_, size_};
}

void CanvasView::add(const Mark& mark) {
    push();
    marks_.push_back(mark);
    redisplay(mark);
    changed();
}

// The values apply to marks made later and, with the select tool, to the selected mark as well.
// What is not given stays unchanged.
void CanvasView::setStyle(std::optional<int> color, std::optional<int> size) {
    if (color) color_ = *color;
    if (size) size_ = *size;
    if (!locked_ && tool_ == Tool::select) {
        if (auto i = validSelection()) {
            Mark m = marks_[*i];
            if (color) m.color = *color;
            if (size) m.size = *size;
            // Choosing the style the mark already has adds no undo step.
            if (!(m == marks_[*i])) {
                push();
                replaceMark(*i, m);
            }
        }
    }
    if (field_) styleField();
}

// False means nothing moved. Every successful call is an undo step of its own.
bool CanvasView::nudge(double dx, double dy) {
    if (locked_) return false;
    const auto i = validSelection();
    if (!i) return false;
    push();
    replaceMark(*i, Annotate::moved(marks_[*i], dx, dy));
    return true;
}

void CanvasView::deleteSelected() {
    const auto i = validSelection();
    if (!i || locked_) return platform::sounds().beep();
    push();
    // Kept as a copy, because its area is repainted after it has left the list.
    const Mark gone = marks_[*i];
    // Before the erase, while the index still names this mark; afterwards it would point at the
    // next one.
    setSelected(std::nullopt);
    marks_.erase(marks_.begin() + *i);
    redisplay(gone);
    changed();
}

void CanvasView::duplicateSelected() {
    const auto i = validSelection();
    if (!i || locked_) return platform::sounds().beep();
    push();
    Mark copy = Annotate::moved(marks_[*i], 16 * unit_, 16 * unit_);
    // A copied disc gets a fresh number instead of repeating the original's.
    if (auto* n = std::get_if<shape::Number>(&copy.shape)) n->n = nextNumber();
    marks_.push_back(copy);
    redisplay(copy);
    changed();
    // Last, since the index is valid only once the copy is in the list.
    setSelected(int(marks_.size()) - 1);
}

// One above the highest in use, so gaps are not filled: 1, 2 and 5 give 6, and no numbers give 1.
int CanvasView::nextNumber() const {
    int top = 0;
    for (const Mark& m : marks_)
        if (const auto* n = std::get_if<shape::Number>(&m.shape)) top = std::max(top, n->n);
    return top + 1;
}

std::optional<int> CanvasView::hitIndex(QPointF p) const { return Annotate::hitIndex(marks_, p, unit_, viewScale_); }

void CanvasView::copy() {
    if (onCopy) onCopy();
}

}  // namespace editor

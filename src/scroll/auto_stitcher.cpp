/*
 * Feeds every frame to both stitchers, the second one turned, until one has clearly outgrown the
 * other; from then on only the winner gets frames. Growth is measured from the heights after the
 * first frame, because a wide screen would otherwise give the turned stitcher a head start. Before
 * the decision, chosen() follows whichever has grown more, so length and compose already work.
 */
#include "scroll/auto_stitcher.h"

#include <algorithm>

#include "platform/image.h"
#include "scroll/eight_bit.h"

namespace scroll {

using Kind = StepResult::Kind;

AutoStitcher::AutoStitcher(int64_t maxPixels) : v_(maxPixels, false), h_(maxPixels / 2, true) {}

std::optional<QImage> AutoStitcher::rotate90(const QImage& picture, bool clockwise) {
    const QColorSpace space = eightBitSpace(picture);
    auto pixels = eightBitPixels(picture, space);
    if (!pixels) return std::nullopt;
    QImage turned = platform::image::rotate90(*pixels, clockwise);
    if (turned.isNull()) return std::nullopt;
    // Whatever format and colour space the rotation hands back, the stitcher gets the same kind of
    // pixels for every frame.
    if (turned.format() != QImage::Format_RGBA8888_Premultiplied)
        turned = turned.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (turned.colorSpace() != space) turned.setColorSpace(space);
    return turned;
}

const Stitcher& AutoStitcher::chosen() const {
    if (axis_) return *axis_ == ScrollAxis::horizontal ? h_ : v_;
    // A tie, such as no growth at all, goes to the upright stitcher.
    return vGain() < hGain() ? h_ : v_;
}

int64_t AutoStitcher::vGain() const { return std::max<int64_t>(0, v_.height() - vFirst_); }
int64_t AutoStitcher::hGain() const { return std::max<int64_t>(0, h_.height() - hFirst_); }

void AutoStitcher::lock(ScrollAxis axis) {
    axis_ = axis;
    // The other stitcher's frames and strips are released at once.
    (axis == ScrollAxis::vertical ? h_ : v_) = Stitcher(1, false);
}

void AutoStitcher::force(ScrollAxis axis) {
    if (!axis_) lock(axis);
}

StepResult AutoStitcher::add(const QImage& picture) {
    if (axis_) {
        if (*axis_ == ScrollAxis::vertical) return v_.add(picture);
        const auto turned = rotate90(picture, true);
        return turned ? h_.add(*turned) : StepResult::lost();
    }

    const StepResult rv = v_.add(picture);
    const auto turned = rotate90(picture, true);
    const StepResult rh = turned ? h_.add(*turned) : StepResult::lost();
    if (rv.is(Kind::first)) {
        vFirst_ = v_.height();
        hFirst_ = h_.hasFirst() ? h_.height() : 0;
        return StepResult::first();
    }

    const int64_t e = vGain(), f = hGain();
    // Twice the other's growth decides early, a mere lead only from 64 rows. Gains of 30 and 20
    // stay open, 30 and 15 settle on vertical, and 64 and 64 also go to vertical.
    if (e >= decide && (e >= 2 * f || (e >= forceGain && e >= f)))
        lock(ScrollAxis::vertical);
    else if (f >= decide && (f >= 2 * e || (f >= forceGain && f > e)))
        lock(ScrollAxis::horizontal);

    StepResult main = rv, other = rh;
    if (axis_ ? *axis_ == ScrollAxis::horizontal : vGain() < hGain()) std::swap(main, other);

    switch (main.kind) {
    case Kind::added:
    case Kind::still:
    case Kind::full:
        return main;
    case Kind::first:
    case Kind::lost:
        // An unchanged frame in either orientation means the page rested, so the leader's lost or
        // back must not make the caller scroll away.
        if (other.is(Kind::still)) return StepResult::still();
        if (other.is(Kind::back)) return other;
        return main;
    case Kind::back:
        return other.is(Kind::still) ? StepResult::still() : main;
    }
    return main;
}

std::optional<QImage> AutoStitcher::compose() const {
    auto picture = chosen().compose();
    // Undoes the clockwise turn that add() gave the frames of h_.
    if (picture && &chosen() == &h_) return rotate90(*picture, false);
    return picture;
}

}  // namespace scroll

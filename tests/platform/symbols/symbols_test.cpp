/*
 * Renders symbols over ranges of size, weight, tint and scale and judges the pixels by
 * measurement, with no stored reference images. Most checks go through two helpers: one sums
 * coverage and finds the inked area, the other looks for a pixel whose colour strays from the
 * tint. Loops over the listed names bring a newly added symbol under the same checks, while the
 * fixed list above the helpers guards the names callers rely on.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "platform/symbols.h"

namespace symbols = platform::symbols;
using symbols::Weight;

namespace {

// Every name the menus, panels, toasts and tools ask for.
const QStringList used = {
    "rectangle.dashed", "macwindow", "arrow.down.to.line.compact", "macwindow.on.rectangle", "text.viewfinder",
    "record.circle", "record", "pencil.tip", "cursorarrow", "arrow.up.right", "line.diagonal", "rectangle",
    "rectangle.fill", "circle", "scribble", "highlighter", "textformat", "1.circle", "square.grid.3x3.fill", "drop",
    "light.max", "crop", "checkmark", "checkmark.circle", "exclamationmark.triangle", "exclamationmark.circle",
    "doc.on.clipboard", "doc.on.doc", "hand.raised", "hand.draw", "folder", "gearshape", "power", "questionmark",
    "xmark", "play.fill", "pause.fill", "stop.fill", "arrow.down", "arrow.right", "arrow.uturn.backward",
    "arrow.uturn.forward", "square.and.arrow.down", "tray.and.arrow.down", "photo.artframe", "pin", "pencil",
    "keyboard", "photo",
    // The settings window's rows.
    "command", "arrow.counterclockwise", "exclamationmark.triangle.fill"};

const QColor accent = QColor::fromRgb(213, 154, 77);

// Totals add up partial coverage, so two pixels at alpha 128 count as about one. With no ink at
// all, the bounds stay a null rectangle.
struct Ink {
    double total = 0;  // summed coverage, in pixels
    int peak = 0;      // the highest alpha
    QRect bounds;
};

Ink inkOf(const QImage& img) {
    QImage a = img.convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            int alpha = qAlpha(a.pixel(x, y));
            // Skipped so that the bounds enclose inked pixels only; even an alpha of 1 is enough
            // to widen them.
            if (alpha == 0) continue;
            ink.total += alpha / 255.0;
            ink.peak = std::max(ink.peak, alpha);
            ink.bounds |= QRect(x, y, 1, 1);
        }
    return ink;
}

// The first pixel whose colour is not the tint at its own coverage, as text;
// empty when every pixel is the tint.
QString offTint(const QImage& img, const QColor& tint) {
    // Premultiplied channels are already scaled by alpha, so they can be compared without dividing
    // by a small coverage, which would magnify rounding errors.
    QImage p = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            QRgb px = p.pixel(x, y);
            double cover = qAlpha(px) / 255.0;
            // Allows for rounding. A tint channel of 213 at alpha 128 should be stored as about
            // 106.9, so 106 to 108 pass.
            auto off = [&](int channel, double want) { return std::abs(channel - want * cover) > 1.5; };
            // Alpha may not exceed the tint's own by more than 1: for a tint of alpha 140, 141
            // passes and 142 fails. Translucent strokes that overlap and add up would be caught
            // here.
            if (qAlpha(px) > tint.alpha() + 1 || off(qRed(px), tint.red()) ||
                off(qGreen(px), tint.green()) || off(qBlue(px), tint.blue()))
                return QString("(%1,%2) = #%3").arg(x).arg(y).arg(px, 8, 16, QChar('0'));
        }
    return {};
}

}  // namespace

TEST(Symbols, EveryUsedNameIsKnownAndListedOnce) {
    const QStringList listed = symbols::names();
    for (const QString& name : used) {
        EXPECT_TRUE(symbols::known(name)) << name.toStdString();
        EXPECT_EQ(listed.count(name), 1) << name.toStdString();
    }
    // Covers the listed names that are not in the fixed list as well: a duplicate makes the set
    // smaller than the list.
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
}

TEST(Symbols, EverySymbolIsDrawnInItsTintAlone) {
    // The last tint is translucent, which is why the limits below are scaled by the tint's alpha.
    const QColor tints[] = {accent, Qt::white, QColor(255, 59, 48), QColor(0, 0, 0, 140)};
    for (const QString& name : symbols::names())
        for (const QColor& tint : tints)
            for (Weight weight : {Weight::regular, Weight::bold})
                for (double scale : {1.0, 2.0}) {
                    SCOPED_TRACE(QString("%1 %2 ×%3").arg(name, tint.name(QColor::HexArgb)).arg(scale).toStdString());
                    QImage img = symbols::image(name, 14, weight, tint, scale);
                    // The measurements below mean nothing on a null image, so the whole test ends
                    // here.
                    ASSERT_FALSE(img.isNull());
                    EXPECT_EQ(img.size(), QSize(symbols::side(14, scale), symbols::side(14, scale)));
                    EXPECT_TRUE(img.hasAlphaChannel());
                    Ink ink = inkOf(img);
                    // Solid strokes on a mostly transparent background.
                    EXPECT_GE(ink.peak, tint.alpha() * 0.9);
                    // Dividing by the tint's opacity gives the covered area whatever the tint. At
                    // 1× the image is 17 by 17, so the area has to lie between 8.5 and about 202
                    // pixels.
                    EXPECT_GT(ink.total / tint.alphaF(), img.width() * 0.5);
                    EXPECT_LT(ink.total / tint.alphaF(), img.width() * img.height() * 0.7);
                    EXPECT_EQ(offTint(img, tint), QString());
                }
}

TEST(Symbols, UnknownNamesGiveNoImageAndNoIcon) {
    // Near misses of real names: other case, a space before or after, an added suffix, a trailing
    // dot. The lookup has to be exact.
    for (const char* name : {"", "nosuch", "Pin", " pin", "pin ", "checkmark.circle.fill", "circle."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(symbols::known(name));
        EXPECT_TRUE(symbols::image(name, 14, Weight::semibold, accent).isNull());
        EXPECT_TRUE(symbols::icon(name, 14, Weight::semibold, accent).isNull());
    }
}

// The side is rounded to whole points before the scale is applied: 11 points give 14 at 1× and
// therefore 28 at 2×. A size that is zero, negative or not a number gives 0, as does a scale of
// zero.
TEST(Symbols, SideIsWholePointsTimesTheScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double size, scale;
        int side;
    } cases[] = {
        {14, 1, 17}, {14, 2, 34}, {15, 1, 18}, {11, 1, 14}, {11, 2, 28}, {28, 2, 68},
        {10, 1, 12}, {15, 1.5, 27}, {0, 1, 0}, {-3, 1, 0}, {14, 0, 0}, {nan, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " pt ×" << c.scale);
        EXPECT_EQ(symbols::side(c.size, c.scale), c.side);
        QImage img = symbols::image("pin", c.size, Weight::semibold, accent, c.scale);
        // A side of 0 and a null image have to go together, so a caller can test for either.
        EXPECT_EQ(img.isNull(), c.side == 0);
        if (!img.isNull()) EXPECT_EQ(img.width(), c.side);
    }
    // An enormous size is refused in the same way, with a null image.
    EXPECT_TRUE(symbols::image("pin", 1e6, Weight::semibold, accent).isNull());
}

TEST(Symbols, DoubleScaleIsTwiceTheSizeAndSaysSo) {
    for (double size : {10.0, 11.0, 13.0, 14.0, 15.0, 28.0}) {
        QImage one = symbols::image("checkmark", size, Weight::semibold, accent, 1);
        QImage two = symbols::image("checkmark", size, Weight::semibold, accent, 2);
        // Holds exactly only because rounding comes before scaling; otherwise a size such as 11
        // could be a pixel off.
        EXPECT_EQ(two.size(), one.size() * 2) << size;
        EXPECT_EQ(one.devicePixelRatio(), 1.0);
        // The ratio makes both images the same size in points: 34 pixels at ratio 2 cover the same
        // 17 points as 17 pixels at ratio 1.
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
    }
}

TEST(Symbols, GlyphsAreCentredAndClearOfTheEdge) {
    for (const QString& name : symbols::names())
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(QString("%1 ×%2").arg(name).arg(scale).toStdString());
            // Bold has the widest strokes, so it is the weight most likely to touch the edge.
            QImage img = symbols::image(name, 28, Weight::bold, Qt::black, scale);
            QRect b = inkOf(img).bounds;
            // Keeps a border of one pixel free of any ink. In a 34 pixel image the glyph may use
            // columns and rows 1 to 32.
            EXPECT_TRUE(img.rect().adjusted(1, 1, -1, -1).contains(b)) << b.x() << "," << b.y() << " " << b.width()
                                                                       << "×" << b.height();
            // Taken in floating point, as QRect's own centre is a whole pixel and would hide an
            // offset of a half.
            QPointF off = QRectF(b).center() - QRectF(img.rect()).center();
            // At 1× the image is 34 wide, so the glyph may sit about 2 pixels off centre; at 2×
            // about 4.
            EXPECT_LE(std::abs(off.x()), img.width() * 0.06);
            EXPECT_LE(std::abs(off.y()), img.height() * 0.06);
            // The glyph fills most of its point size in at least one direction.
            EXPECT_GE(std::max(b.width(), b.height()), 28 * scale * 0.6);
        }
}

TEST(Symbols, HeavierWeightsDrawHeavierStrokes) {
    for (const QString& name : symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        // Filled from the lightest weight to the heaviest, so index 0 is regular and index 3 is
        // bold.
        std::vector<double> ink;
        for (Weight weight : {Weight::regular, Weight::medium, Weight::semibold, Weight::bold})
            ink.push_back(inkOf(symbols::image(name, 28, weight, Qt::black, 2)).total);
        EXPECT_TRUE(std::is_sorted(ink.begin(), ink.end(), std::less_equal<>()) && ink[0] < ink[1] && ink[2] < ink[3]);
        // Filled glyphs grow only at their rim, so the margin is modest.
        EXPECT_GT(ink[3], ink[0] * 1.05);
    }
}

TEST(Symbols, StraightEdgesLandOnWholePixels) {
    // Through the middle of a filled square every pixel is empty or solid;
    // through a stroked one each edge has a solid pixel, not two half ones.
    struct Case {
        double size, scale;
    } cases[] = {{14, 1}, {15, 1}, {13, 1}, {14, 2}, {28, 2}};
    for (const Case& c : cases)
        for (Weight weight : {Weight::regular, Weight::medium, Weight::semibold, Weight::bold}) {
            SCOPED_TRACE(testing::Message() << c.size << " pt ×" << c.scale << " weight " << int(weight));
            // Gives the alphas down the middle column, top to bottom. The tint is opaque black, so
            // alpha is the coverage itself.
            auto middle = [&](const char* name) {
                QImage img = symbols::image(name, c.size, weight, Qt::black, c.scale);
                std::vector<int> alphas;
                for (int y = 0; y < img.height(); ++y) alphas.push_back(qAlpha(img.pixel(img.width() / 2, y)));
                return alphas;
            };
            for (int a : middle("stop.fill")) EXPECT_TRUE(a == 0 || a >= 250) << a;
            std::vector<int> edges = middle("rectangle");
            // Counts where a run of solid pixels begins, so a thick edge still counts once: 0,
            // 255, 255, 0, 255, 0 gives 2. An edge split as 128, 128 counts as none.
            int solidRuns = 0;
            for (size_t y = 0; y < edges.size(); ++y)
                solidRuns += edges[y] >= 250 && (y == 0 || edges[y - 1] < 250);
            // One run for the top edge and one for the bottom.
            EXPECT_EQ(solidRuns, 2);
        }
}

TEST(Symbols, NoTwoSymbolsLookTheSame) {
    const QStringList all = symbols::names();
    QList<QImage> images;
    // One size and scale for all of them, so any two can be compared pixel by pixel at the same
    // coordinates.
    for (const QString& name : all) images << symbols::image(name, 14, Weight::semibold, Qt::black, 2);
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j) {
            // Count clearly differing pixels, not merely any difference.
            int differing = 0;
            // The difference has to exceed 128, so a half covered pixel against an empty one does
            // not count, while a solid one does.
            for (int y = 0; y < images[i].height(); ++y)
                for (int x = 0; x < images[i].width(); ++x)
                    differing += std::abs(qAlpha(images[i].pixel(x, y)) - qAlpha(images[j].pixel(x, y))) > 128;
            // The images are 34 by 34, so more than 20 of 1156 pixels have to differ clearly.
            EXPECT_GT(differing, 20) << all[i].toStdString() << " vs " << all[j].toStdString();
        }
}

TEST(Symbols, IconDrawsItsOwnPixmapForEachScale) {
    QIcon icon = symbols::icon("gearshape", 14, Weight::semibold, accent);
    ASSERT_FALSE(icon.isNull());
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // Both sides are brought to one pixel format, so that a difference in storage does not
        // look like one in the drawing.
        QImage want = symbols::image("gearshape", 14, Weight::semibold, accent, scale)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The size asked for is in points and equals the symbol's side at 1×; at 2× the pixmap has
        // to come back 34 pixels wide.
        QImage got = icon.pixmap(QSize(17, 17), scale).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Equal pixels: the 2× one is drawn, not the 1× one enlarged.
        EXPECT_EQ(got.size(), want.size());
        // The ratio is made equal first, leaving the pixels to decide the comparison.
        got.setDevicePixelRatio(want.devicePixelRatio());
        EXPECT_TRUE(got == want);
    }
}

#pragma once
// Measurements on the picture itself, independent of the recogniser: where
// its text rows are, how tall its text is, and how wide the blank gap between
// two places on a line is. All in the picture's own pixels, y down.
//
// A screen is not one theme: a dark menu bar over a light page, a blue
// status bar, a selected row, a dark sidebar beside light content. So the
// picture is turned into dark text on white region by region: each run of
// text rows is cut across where its background changes, and each piece is
// read against its own background, light text on dark turned over. Rows
// without text become white, so blank space never decides how text is read.
#include <QImage>
#include <QRect>
#include <vector>

namespace OCR {

// A picture as dark text on white, plus the rows that hold text. A row holds text
// when it has an edge (a step of `edgeStep` or more between neighbours) that
// is not part of a long vertical edge: panel borders, table rules and scroll
// bars run through many rows and must not hide the blank rows between lines.
class Ink {
public:
    static constexpr int edgeStep = 28;
    // Vertical edges at least this long are borders, not text (taller than
    // any stroke of text up to about 60 px).
    static constexpr int ruleLength = 64;

    explicit Ink(const QImage& picture);

    // Dark text on white everywhere, whatever the theme of each region.
    const QImage& page() const { return page_; }
    int width() const { return page_.width(); }
    int height() const { return page_.height(); }
    bool textRow(int y) const { return textRows_[size_t(y)]; }

    // Rows [top, bottom) cut at blank rows, each at least `rows` tall where
    // the blank rows allow (never cutting through text), with bands
    // without any text left out.
    std::vector<QRect> bands(int rows) const;

    // The typical height of a text line in `band`: the median height of runs
    // of text rows, measured in vertical strips so that the offset lines of
    // two columns do not merge. 0 when the band holds no text.
    int textHeight(const QRect& band) const;

    // The columns of `line` judged against that line's own background: how
    // much ink each holds at most over the line's rows (0 blank … 1 the
    // text's full level), and the runs [first, last] of columns that hold
    // ink (half the text's level or more), left to right.
    struct Run {
        int first, last;
    };
    struct Columns {
        int left = 0;
        std::vector<float> level;
        std::vector<Run> runs;
        // Blank width between two columns, exclusive, with partly inked
        // columns counted by their blank part: finer than whole pixels.
        double blank(int after, int before) const;
    };
    Columns columns(const QRect& line) const;

    // The height of the ink in `area` against its background, with partly
    // inked rows counted by their share: finer than whole pixels, and less
    // swayed by how heavily the text was anti-aliased. 0 when blank.
    double inkHeight(const QRect& area) const;

    // The rows of `band` from its first text row to its last, with the few
    // rows of faint fringes around them. Empty when the band holds no text.
    QRect textArea(const QRect& band) const;

private:
    struct Contrast {
        int background = 255;
        int strongest = 0;  // the text's level: |level − background| a few pixels reach
        int threshold = 0;  // above this is ink
    };
    Contrast contrast(const QRect& area) const;
    void turnUpright(const QImage& gray, int top, int bottom);
    void turnUpright(const QImage& gray, const QRect& area);

    QImage page_;
    std::vector<QRect> inverted_;  // where light text on dark was turned over
    std::vector<bool> textRows_;
    std::vector<bool> textEdges_;  // per pixel: a step to the right neighbour that is text
};

}  // namespace OCR

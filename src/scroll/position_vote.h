#pragma once
// Every row of the joined picture is seen by several joined frames, at
// lower and lower heights of the view. Something that passes over the view
// (a link's address bubble fading in and out, a tooltip, a blinking caret,
// another program's notification) covers a place in one or a few of them
// and never shows the same pixels twice, while the page itself looks the
// same in every view. So for each place of the picture the views are
// counted, and where more views agree with each other than with the frame
// the picture took its rows from, their pixels replace those rows.
//
// Only rows still in view are held open, with the signature and the bar-edge
// pixels of the view the picture took (a few hundred bytes a row) and the
// pixels of the views that disagreed; a row that left the view is decided.
#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

#include "scroll/fixed_parts.h"
#include "scroll/frame.h"

namespace scroll {

class PositionVote {
public:
    // The first join of a capture, of `first` and `second`: rows [top,
    // bodyEnd) of the first frame are the first rows of the picture.
    void begin(const Frame& first, const Frame& second, int64_t top, int64_t bodyEnd, bool barOnLeft);
    // A joined frame whose row 0 lies at picture row `at`, `shift` rows on
    // from `prev`; its rows [bodyEnd − shift, bodyEnd) are new to the
    // picture, the rows above them another view of rows already in it.
    // `bands` are the scroll bars' columns, which say nothing about the page.
    void add(const Frame& frame, const Frame& prev, int64_t at, int64_t shift, Bands bands);

    // Composing, with column 0 of `canvas` at view column `x0`: `hold`
    // reads, from the rows just drawn, the places where most views agreed
    // with them, before anything else is put there; `apply` writes the
    // agreeing views, and those held places back.
    std::vector<uint32_t> hold(const QImage& canvas, int x0) const;
    void apply(QImage& canvas, int x0, const std::vector<uint32_t>& held) const;

private:
    static constexpr int zoneCells = 40;  // the widest band a signature leaves out
    static constexpr int segments = Frame::cells + 1;  // the cells, and that band
    struct Alternative {
        uint32_t key;  // the cell's signature bits (0 for the band)
        std::vector<uint32_t> pixels;  // as the frame held them
        int votes;
    };
    struct Dispute {
        int segment;
        int otherVotes;  // views that disagreed with the source, whichever they showed
        std::vector<Alternative> alternatives;
    };
    struct Row {
        Frame::Signature signature;
        std::array<uint32_t, zoneCells> zone;  // the source's pixels in the band left out of signatures
        std::array<uint16_t, segments> agreed;  // views, the source's own included, that agreed with it
        // Segments where the source showed what stayed put in its view (a
        // sidebar, a fixed button, a blank margin): kept when most views
        // agree with it, never replaced by other views.
        uint64_t quiet = 0;
        std::vector<Dispute> disputes;
    };
    struct Decided {
        int64_t row;
        int x0, width;
        bool source;    // the picture's own rows won
        size_t pixels;  // else: offset into decidedPool_, canvas pixels
    };

    void open(const Frame& frame, const Frame& beside, int64_t y, Bands bands);
    void closeOldest();
    // Segments of row y whose pixels are the same in both frames at row y.
    uint64_t stayed(const Frame& a, int64_t ya, const Frame& b, int64_t yb, Bands bands) const;
    void vote(Row& row, const Frame& frame, const Frame& prev, int64_t y, int64_t shift, Bands bands);
    void disagree(Row& row, int segment, uint32_t key, const uint32_t* pixels, Bands bands);
    bool sameZone(const uint32_t* a, const uint32_t* b, Bands bands) const;
    // The winning view's pixels for one dispute, or null when the source
    // stands; `source` tells whether most views agreed with it.
    const uint32_t* winner(const Dispute& d, int sourceVotes, bool* source) const;
    void decide(const Row& row, int64_t at, std::vector<Decided>& into, std::vector<uint32_t>& pool) const;
    // Decided rows and, as they stand now, the open ones.
    void all(std::vector<Decided>& list, std::vector<uint32_t>& pool) const;
    static constexpr int maxAlternatives = 4;

    bool started_ = false;
    bool closed_ = false;  // a frame could not be compared: nothing more is voted
    bool barOnLeft_ = false;
    int width_ = 0;
    int64_t top_ = 0, bodyEnd_ = 0;
    QImage::Format format_ = QImage::Format_RGB32;
    uint32_t mask_ = 0xffffffffu;
    std::array<int, segments> x0_{}, x1_{};  // view columns of each segment
    // The open rows, oldest first, in a ring as long as the body: a row
    // leaves before the ring would need more.
    Row& row(size_t i) { return ring_[(head_ + i) % ring_.size()]; }
    const Row& row(size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
    int64_t firstRow_ = 0;  // picture row of row(0)
    std::vector<Row> ring_;
    size_t head_ = 0, open_ = 0;
    std::vector<Decided> decided_;
    std::vector<uint32_t> decidedPool_;
};

}  // namespace scroll

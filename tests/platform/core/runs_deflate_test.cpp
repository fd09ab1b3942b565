#include <gtest/gtest.h>
#include <zlib.h>

#include <QRandomGenerator>
#include <string>
#include <vector>

#include "platform/runs_deflate.h"

using platform::image::deflateRuns;

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's own inflate of raw deflate: the bytes, or an error text.
std::string inflateAll(const Bytes& packed, size_t expect, Bytes& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return "no inflate";
    out.assign(expect + 16, 0);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    const std::string msg = z.msg ? z.msg : "";
    const uInt left = z.avail_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return "inflate " + std::to_string(rc) + " " + msg;
    if (left) return std::to_string(left) + " bytes after the final block";
    return {};
}

// Residues of a filtered photograph: mostly small, runs of one byte and of
// one pixel, now and then noise.
Bytes residues(size_t n, int px, uint32_t seed) {
    QRandomGenerator rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = rng.bounded(100);
        if (i >= size_t(px) && r < 35) b[i] = b[i - size_t(px)];
        else if (i && r < 55) b[i] = b[i - 1];
        else if (r < 90) b[i] = uint8_t(int(rng.bounded(7)) - 3);
        else b[i] = uint8_t(rng.bounded(256));
    }
    return b;
}

}  // namespace

// Every kind of input, at each pixel size, final or left open: zlib's
// inflate gives back exactly the bytes. The cases reach the edges of the
// encoder: no input, one byte, lengths around its sixteen-byte steps, one
// value only (runs longer than a match, across its 64 KiB blocks), no
// repeat at all (no distance code used), and noise (every literal).
TEST(RunsDeflate, InflatesToExactlyItsInput) {
    QRandomGenerator rng(3);
    Bytes noise(70000);
    for (auto& b : noise) b = uint8_t(rng.bounded(256));
    Bytes ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {7}},
        {"seventeen bytes", Bytes(17, 9)},
        {"nineteen bytes", residues(19, 3, 1)},
        {"one value, three blocks", Bytes(200000, 0)},
        {"no repeats", ramp},
        {"noise", noise},
        {"photo residues", residues(300000, 3, 2)},
        {"translucent photo residues", residues(150000, 4, 4)},
        {"grey photo residues", residues(150000, 1, 5)},
    };
    for (const Case& c : cases)
        for (int px : {1, 3, 4})
            for (bool last : {true, false}) {
                Bytes packed = deflateRuns(c.data.data(), c.data.size(), px, last);
                // An open stream is closed by an empty final block, as the next stripe would.
                if (!last) packed.insert(packed.end(), {0x03, 0x00});
                Bytes back;
                const std::string error = inflateAll(packed, c.data.size(), back);
                ASSERT_EQ(error, "") << c.name << ", pixel " << px << (last ? "" : ", left open");
                EXPECT_TRUE(back == c.data) << c.name << ", pixel " << px << (last ? "" : ", left open");
            }
}

// Stripes deflated apart follow each other in one stream: each open one
// ends on a byte boundary, and matches never reach before their own start.
TEST(RunsDeflate, OpenStreamsJoinIntoOne) {
    const Bytes parts[] = {residues(90000, 3, 7), Bytes(5000, 1), residues(40000, 3, 8)};
    Bytes joined, plain;
    for (size_t i = 0; i < 3; ++i) {
        const Bytes packed = deflateRuns(parts[i].data(), parts[i].size(), 3, i == 2);
        joined.insert(joined.end(), packed.begin(), packed.end());
        plain.insert(plain.end(), parts[i].begin(), parts[i].end());
    }
    Bytes back;
    ASSERT_EQ(inflateAll(joined, plain.size(), back), "");
    EXPECT_TRUE(back == plain);
}

// The reason it exists: on a photograph's residues it is smaller than
// zlib's own run-length strategy.
TEST(RunsDeflate, SmallerThanZlibsRunsOnPhotoResidues) {
    const Bytes data = residues(400000, 3, 9);
    const Bytes ours = deflateRuns(data.data(), data.size(), 3, true);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_RLE), Z_OK);
    Bytes theirs(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = theirs.data();
    z.avail_out = uInt(theirs.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const size_t zlibBytes = z.total_out;
    deflateEnd(&z);
    EXPECT_LT(ours.size(), zlibBytes);
}

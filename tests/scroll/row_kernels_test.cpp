/*
 * The AVX2 row kernels are held to the scalar ones bit for bit. The first test calls each kernel
 * of both tables on the same random data; the second runs whole stitching cases with one table
 * active and then the other, and compares results and pictures. Both are skipped where avx2()
 * gives no table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "scroll/row_kernels.h"
#include "scroll/stitch_cases.h"

using namespace scroll;

namespace {

// Runs with one kernel table active and puts the usual one back.
template <class F>
auto with(const kernels::Table& t, F f) {
    // The active table is shared by all code that uses the kernels, so it has to be put back
    // before the next run. f must return a value, since it is held in r meanwhile.
    const kernels::Table& before = kernels::active();
    kernels::setActive(t);
    auto r = f();
    kernels::setActive(before);
    return r;
}

// Stricter than ==, which takes 0 and -0 for equal.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(RowKernels, VectorPathEqualsTheScalarReferenceBitForBit) {
    const kernels::Table* v = kernels::avx2();
    if (!v) GTEST_SKIP() << "no AVX2 on this processor";
    const kernels::Table& s = kernels::scalar();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> val(0.f, 255.f);

    // Signatures over odd widths and cell boundaries, both byte orders.
    for (int width : {16, 17, 480, 639, 1283}) {
        const int h = 9;
        std::vector<uint8_t> px(size_t(width) * 4 * h);
        for (auto& b : px) b = uint8_t(rng());
        int start[32], end[32];
        for (int c = 0; c < 32; ++c) {
            start[c] = (width * c) / 32;
            // At width 16, cell 0 would run from 0 to 0; max gives it one column, which it then
            // shares with cell 1.
            end[c] = std::max(start[c] + 1, (width * (c + 1)) / 32);
        }
        for (bool bgra : {false, true}) {
            std::vector<float> r1(32 * h), r2(32 * h), v1(h), v2(h);
            s.signatures(px.data(), width * 4, h, bgra, start, end, r1.data(), v1.data());
            v->signatures(px.data(), width * 4, h, bgra, start, end, r2.data(), v2.data());
            EXPECT_EQ(std::memcmp(r1.data(), r2.data(), r1.size() * 4), 0) << width;
            EXPECT_EQ(std::memcmp(v1.data(), v2.data(), v1.size() * 4), 0) << width;
        }
    }

    // Distances, centring and whole candidate scans on random rows.
    const int rows = 300;
    std::vector<float> a(32 * rows), b(32 * rows), va(rows), vb(rows);
    for (auto& x : a) x = val(rng);
    for (auto& x : b) x = val(rng);
    for (int y = 0; y < rows; ++y) {
        // Every fifth row of a and every seventh of b get a variation close to zero, and rows 0,
        // 35, 70 and so on get it in both.
        va[y] = y % 5 ? val(rng) : 0.1f;
        vb[y] = y % 7 ? val(rng) : 0.2f;
    }
    for (int y = 0; y < rows; ++y)
        ASSERT_TRUE(sameBits(s.absDiffSum(&a[32 * y], &b[32 * y]), v->absDiffSum(&a[32 * y], &b[32 * y])));
    float mask[32];
    // Zero at cells 1, 4, ... 31 switches off 11 of the 32; the 21 left are the 21.f passed below,
    // so the two must change together.
    for (int c = 0; c < 32; ++c) mask[c] = (c % 3 == 1) ? 0.f : 1.f;
    std::vector<float> c1(a.size()), c2(a.size());
    s.centre(a.data(), rows, mask, 21.f, c1.data());
    v->centre(a.data(), rows, mask, 21.f, c2.data());
    EXPECT_EQ(std::memcmp(c1.data(), c2.data(), c1.size() * 4), 0);
    for (int w : {1, 17, 100}) {
        const auto p1 = s.pairs(a.data(), b.data(), va.data(), vb.data(), 3, rows - w, 3, w, 21.f, 25, 90.0);
        const auto p2 = v->pairs(a.data(), b.data(), va.data(), vb.data(), 3, rows - w, 3, w, 21.f, 25, 90.0);
        EXPECT_EQ(p1.sum, p2.sum);
        EXPECT_EQ(p1.count, p2.count);
    }
}

TEST(RowKernels, EveryStitchingCaseComesOutTheSameOnTheScalarPath) {
    if (!kernels::avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    for (const auto& c : stitchCases()) {
        const auto fast = with(*kernels::avx2(), [&] { return runCase(c); });
        const auto plain = with(kernels::scalar(), [&] { return runCase(c); });
        EXPECT_EQ(fast.results, plain.results) << c.name;
        // Must stop the test on a mismatch: the comparison below would otherwise read an empty
        // optional.
        ASSERT_EQ(fast.composed.has_value(), plain.composed.has_value()) << c.name;
        if (fast.composed) {
            EXPECT_TRUE(samePixels(*fast.composed, *plain.composed)) << c.name;
        }
    }
}

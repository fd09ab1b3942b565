#include <gtest/gtest.h>

#include <QSet>

#include "editor/backdrop.h"
#include "editor/mark.h"
#include "editor/palettes.h"
#include "editor/tool.h"

TEST(Tools, RawValuesRoundTripAndOnlyZeroToThirteenMakeATool) {
    const auto& all = tools::allCases();
    ASSERT_EQ(all.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(tools::rawValue(all[i]), i);
        EXPECT_EQ(tools::fromRaw(i), all[i]);
    }
    EXPECT_EQ(tools::fromRaw(0), Tool::select);
    EXPECT_FALSE(tools::fromRaw(14));
    EXPECT_FALSE(tools::fromRaw(-1));
}

TEST(Tools, KeysAreDistinctLowerCaseLettersAndInfoMatchesTheTable) {
    QSet<QString> keys;
    for (Tool t : tools::allCases()) {
        const QString k = tools::info(t).key;
        ASSERT_EQ(k.size(), 1);
        EXPECT_TRUE(k[0].isLower()) << qPrintable(k);
        keys.insert(k);
    }
    EXPECT_EQ(keys.size(), 14);
    struct Row { Tool tool; const char* symbol; const char* name; const char* key; };
    for (const Row& r : {Row{Tool::select, "cursorarrow", "選ぶ", "v"}, Row{Tool::marker, "highlighter", "蛍光ペン", "h"},
                         Row{Tool::mosaic, "square.grid.3x3.fill", "モザイク", "m"}, Row{Tool::crop, "crop", "切り抜き", "c"}}) {
        const ToolInfo i = tools::info(r.tool);
        EXPECT_EQ(i.symbol, QString(r.symbol));
        EXPECT_EQ(i.name, QString::fromUtf8(r.name));
        EXPECT_EQ(i.key, QString(r.key));
    }
}

TEST(Tools, HighlighterStartsYellowEverythingElseRed) {
    for (Tool t : tools::allCases()) EXPECT_EQ(tools::defaultColor(t), t == Tool::marker ? 2 : 0);
}

TEST(Palettes, HoldTheirEntriesInOrder) {
    ASSERT_EQ(markColors().size(), 7u);
    EXPECT_EQ(markColors()[2].name, "黄");
    EXPECT_EQ(markColors()[2].color.rgb(), QColor::fromRgbF(1, 0.8f, 0).rgb());
    EXPECT_EQ(markColors()[5].color.rgb(), qRgb(29, 26, 21));
    EXPECT_EQ(markSizes(), QStringList({"細い", "ふつう", "太い"}));
    ASSERT_EQ(backdropFills().size(), 6u);
    EXPECT_EQ(backdropFills()[1].colors.at(1).rgb(), qRgb(213, 154, 77));
    EXPECT_EQ(backdropFills()[5].name, "透明");
    EXPECT_TRUE(backdropFills()[5].colors.empty());
}

TEST(Marks, EqualOnlyWhenCaseThenPayloadThenStyleAgree) {
    const QRectF r(1, 2, 3, 4);
    const Mark box{shape::Box{r}};
    EXPECT_EQ(box, (Mark{shape::Box{r}, 0, 1}));
    EXPECT_NE(box, (Mark{shape::Fill{r}}));             // same payload, other case
    EXPECT_NE(box, (Mark{shape::Box{r}, 0, 2}));        // size
    EXPECT_NE(box, (Mark{shape::Box{r}, 3, 1}));        // colour
    // Exact coordinates: a difference far below Qt's fuzzy tolerance still counts.
    EXPECT_NE(box, (Mark{shape::Box{QRectF(1 + 1e-12, 2, 3, 4)}}));
    const Mark pen{shape::Pen{{{0, 0}, {5, 5}}}};
    EXPECT_NE(pen, (Mark{shape::Pen{{{5, 5}, {0, 0}}}}));
    EXPECT_EQ(pen, (Mark{shape::Pen{{{0, 0}, {5, 5}}}}));
    EXPECT_NE((Mark{shape::Text{{0, 0}, "a"}}), (Mark{shape::Text{{0, 0}, "b"}}));
    EXPECT_NE((Mark{shape::Number{{0, 0}, 1}}), (Mark{shape::Number{{0, 0}, 2}}));
}

TEST(BackdropMargin, IsPadTimesUnitRoundedHalfAwayOnlyWhenOn) {
    struct Case { bool on; double pad, unit, px; };
    for (const Case& c : {Case{true, 48, 2, 96}, Case{true, 10.25, 2, 21}, Case{true, 10.2, 1, 10},
                          Case{false, 48, 2, 0}, Case{true, 0, 2, 0}}) {
        Backdrop b;
        b.on = c.on;
        b.pad = c.pad;
        EXPECT_EQ(b.padPx(c.unit), c.px) << c.pad << " × " << c.unit;
    }
}

TEST(BackdropSettings, AbsentKeysGiveTheDefaults) {
    platform::MemorySettings store;
    EXPECT_EQ(Backdrop::load(store), Backdrop{});
}

TEST(BackdropSettings, StoredValuesAreReadBackWithFillClamped) {
    struct Case { QVariant fill; int expected; };
    for (const Case& c : {Case{9, 5}, Case{-3, 0}, Case{3, 3}, Case{"x", 0}}) {
        platform::MemorySettings store;
        store.setValue("editor.bg.fill", c.fill);
        EXPECT_EQ(Backdrop::load(store).fill, c.expected) << qPrintable(c.fill.toString());
    }
    platform::MemorySettings store;
    store.setValue("editor.bg.pad", 0.0);
    store.setValue("editor.bg.round", false);
    store.setValue("editor.bg.shadow", false);
    const Backdrop b = Backdrop::load(store);
    EXPECT_EQ(b.pad, 0);  // zero is a value, not a missing key
    EXPECT_FALSE(b.round);
    EXPECT_FALSE(b.shadow);
    EXPECT_FALSE(b.on);
}

TEST(BackdropSettings, StoreWritesFourKeysAndNeverOn) {
    platform::MemorySettings store;
    const Backdrop b{true, 12.5, 4, false, false};
    b.store(store);
    EXPECT_EQ(store.all().keys(),
              QStringList({"editor.bg.fill", "editor.bg.pad", "editor.bg.round", "editor.bg.shadow"}));
    Backdrop expected = b;
    expected.on = false;
    EXPECT_EQ(Backdrop::load(store), expected);
}

TEST(BackdropSettings, DefaultStoreIsTheApplicationsSettings) {
    auto installed = std::make_shared<platform::MemorySettings>();
    platform::setSettings(installed);
    const Backdrop b{false, 30, 2, true, false};
    b.store();
    EXPECT_EQ(Backdrop::load(), b);
    EXPECT_EQ(installed->value("editor.bg.pad"), QVariant(30.0));
}

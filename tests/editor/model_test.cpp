/*
 * Checks the plain data behind the editor: the tool table, the palettes, mark equality and the
 * backdrop's settings. The table tests walk whole lists and collect names, keys or colours in
 * sets, so a duplicate shows as a set smaller than its list. Colours and fills are referred to by
 * index, which makes the order of those lists part of what is tested. The settings tests write to
 * an in-memory store, load a backdrop from it and compare the result, without a display or a file.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "editor/backdrop.h"
#include "editor/mark.h"
#include "editor/palettes.h"
#include "editor/tool.h"
#include "platform/symbols.h"

TEST(Tools, RawValuesRoundTripAndOnlyZeroToThirteenMakeATool) {
    const auto& all = tools::allCases();
    // Stops the test on a wrong count, because the loop below indexes the list up to 13.
    ASSERT_EQ(all.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(tools::rawValue(all[i]), i);
        EXPECT_EQ(tools::fromRaw(i), all[i]);
    }
    EXPECT_EQ(tools::fromRaw(0), Tool::select);
    EXPECT_FALSE(tools::fromRaw(14));
    EXPECT_FALSE(tools::fromRaw(-1));
}

TEST(Tools, EachHasItsOwnLowerCaseKeyItsOwnNameAndASymbolWeDraw) {
    QSet<QString> keys, names;
    for (Tool t : tools::allCases()) {
        const ToolInfo i = tools::info(t);
        SCOPED_TRACE(qPrintable(i.name));
        // The next line reads the first character, so a key of another length has to end the test
        // here.
        ASSERT_EQ(i.key.size(), 1);
        EXPECT_TRUE(i.key[0].isLower() && i.key[0].isLetter()) << qPrintable(i.key);
        keys.insert(i.key);
        EXPECT_FALSE(i.name.isEmpty());
        names.insert(i.name);
        // A name our symbol set does not know would leave a blank button.
        EXPECT_TRUE(platform::symbols::known(i.symbol)) << qPrintable(i.symbol);
    }
    EXPECT_EQ(keys.size(), int(tools::allCases().size()));
    EXPECT_EQ(names.size(), int(tools::allCases().size()));
}

// The numbers are indexes into markColors(): 2 for the marker and 0 for the other thirteen tools.
TEST(Tools, HighlighterStartsYellowEverythingElseRed) {
    for (Tool t : tools::allCases()) EXPECT_EQ(tools::defaultColor(t), t == Tool::marker ? 2 : 0);
}

TEST(Palettes, EntriesCanBeToldApartAndTheInkIsOneOfTheColours) {
    QSet<QString> names;
    QSet<QRgb> colours;
    for (const MarkColor& c : markColors()) {
        EXPECT_EQ(c.color.alpha(), 255) << qPrintable(c.name);
        names.insert(c.name);
        colours.insert(c.color.rgb());
    }
    EXPECT_EQ(names.size(), int(markColors().size()));
    EXPECT_EQ(colours.size(), int(markColors().size()));
    EXPECT_TRUE(colours.contains(inkColor().rgb()));
    // Every tool's starting colour is in the palette.
    for (Tool t : tools::allCases()) EXPECT_LT(size_t(tools::defaultColor(t)), markColors().size());
    // The set is built from the list itself, so two equal entries would make it the smaller of the
    // two.
    EXPECT_EQ(QSet<QString>(markSizes().begin(), markSizes().end()).size(), markSizes().size());

    // A fill is a gradient of two stops or transparent; exactly one is transparent.
    QSet<QString> fills;
    int transparent = 0;
    for (const BackdropFill& f : backdropFills()) {
        EXPECT_TRUE(f.colors.empty() || f.colors.size() == 2) << qPrintable(f.name);
        // The bool counts as 0 or 1, which turns the sum into the number of fills without colours.
        transparent += f.colors.empty();
        fills.insert(f.name);
    }
    EXPECT_EQ(transparent, 1);
    EXPECT_EQ(fills.size(), int(backdropFills().size()));
}

TEST(Marks, EqualOnlyWhenCaseThenPayloadThenStyleAgree) {
    const QRectF r(1, 2, 3, 4);
    const Mark box{shape::Box{r}};
    // Spelling out 0 and 1 also pins the defaults of a mark: colour index 0 and size index 1.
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
    // 10.25 × 2 is 20.5 and goes up to 21, while 10.2 × 1 goes down to 10. Switched off, a pad of
    // 48 still gives 0.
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
    // Fill indexes run from 0 to 5, so 9 comes back as 5 and -3 as 0. Text that is no number also
    // ends at 0.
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
    // The lists are compared in order, so the keys are expected alphabetically.
    EXPECT_EQ(store.all().keys(),
              QStringList({"editor.bg.fill", "editor.bg.pad", "editor.bg.round", "editor.bg.shadow"}));
    // The switch is not stored, so a backdrop saved while on loads as off and the other four
    // fields come back unchanged.
    Backdrop expected = b;
    expected.on = false;
    EXPECT_EQ(Backdrop::load(store), expected);
}

TEST(BackdropSettings, DefaultStoreIsTheApplicationsSettings) {
    auto installed = std::make_shared<platform::MemorySettings>();
    // Has to come before store() and load(), which without an argument use whatever settings are
    // installed. The test keeps its own pointer so that it can look into the store afterwards.
    platform::setSettings(installed);
    const Backdrop b{false, 30, 2, true, false};
    b.store();
    EXPECT_EQ(Backdrop::load(), b);
    EXPECT_EQ(installed->value("editor.bg.pad"), QVariant(30.0));
}

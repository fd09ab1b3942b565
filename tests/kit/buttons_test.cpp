/*
 * Builds buttons through the kit's factory functions and checks their size, texts, callback and
 * colours. Colours are read twice for the prominent button, once from its properties and once from
 * the pixels that grab() renders. The factories return raw pointers, and each test holds them in a
 * unique_ptr that deletes them at its end.
 */
#include <gtest/gtest.h>

#include "kit/buttons.h"
#include "platform/accent.h"

namespace {

// How far two colours are apart, per channel at most.
int distance(QColor a, QColor b) {
    // Alpha is left out, so colours that differ only in opacity are 0 apart.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(IconButton, ShowsOnlyItsSymbolFortyPointsWide) {
    int pressed = 0;
    std::unique_ptr<kit::SymbolButton> b(kit::iconButton("folder", "ファイルマネージャで表示", [&] { ++pressed; }, false));
    EXPECT_EQ(b->width(), 40);
    EXPECT_EQ(b->minimumWidth(), 40);
    EXPECT_EQ(b->maximumWidth(), 40);
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_EQ(b->toolTip(), QStringLiteral("ファイルマネージャで表示"));
    EXPECT_EQ(b->accessibleName(), QStringLiteral("ファイルマネージャで表示"));
    b->click();
    EXPECT_EQ(pressed, 1);
}

TEST(IconButton, ProminentOneHasAnAccentBezelAndAWhiteSymbol) {
    std::unique_ptr<kit::SymbolButton> plain(kit::iconButton("pin", "画面に浮かべる", {}, false));
    std::unique_ptr<kit::SymbolButton> prominent(kit::iconButton("pencil.tip", "編集", {}, true));
    EXPECT_EQ(prominent->bezelColor(), platform::accent());
    EXPECT_EQ(prominent->symbolColor(), QColor(Qt::white));
    // rgb() drops alpha and the colour spec, so the two bezels must differ in red, green or blue
    // itself.
    EXPECT_NE(plain->bezelColor().rgb(), platform::accent().rgb());

    // What is drawn: the bezel away from the symbol is the accent, and the
    // symbol in the middle has white pixels.
    prominent->resize(40, 28);
    const QImage drawn = prominent->grab().toImage();
    // Column 5 lies left of columns 10 to 29, where the symbol is searched for below, and row 14
    // is half of the height 28.
    EXPECT_LE(distance(drawn.pixelColor(5, 14), platform::accent()), 2);
    bool white = false;
    for (int y = 4; y < 24; ++y)
        for (int x = 10; x < 30; ++x) white = white || distance(drawn.pixelColor(x, y), Qt::white) <= 10;
    EXPECT_TRUE(white);
}

TEST(SymbolButton, CarriesTitleBesideTheSymbolAndGrowsWithIt) {
    std::unique_ptr<kit::SymbolButton> shortOne(kit::symbolButton("checkmark", "完了", {}));
    std::unique_ptr<kit::SymbolButton> longOne(kit::symbolButton("checkmark", "自動スクロールを開始", {}));
    EXPECT_EQ(shortOne->text(), QStringLiteral("完了"));
    EXPECT_EQ(shortOne->toolTip(), QStringLiteral("完了"));
    EXPECT_EQ(shortOne->accessibleName(), QStringLiteral("完了"));
    EXPECT_FALSE(shortOne->prominent());
    EXPECT_GT(longOne->sizeHint().width(), shortOne->sizeHint().width());
    EXPECT_GT(shortOne->sizeHint().width(), 40);
}

}  // namespace

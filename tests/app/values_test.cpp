// Counting copied text and naming recordings.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/grapheme.h"
#include "app/movie_name.h"

namespace {

TEST(GraphemeCount, CountsWhatTheUserSeesAsOneCharacter) {
    struct Case {
        QString text;
        int count;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"日本語のテキスト", 8},
        {"第1行\n第2行", 7},
        {"a\r\nb", 3},                                       // CR LF is one break
        {QString::fromUtf8("e\xCC\x81"), 1},                 // e + combining acute
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1},  // thumbs up + skin tone
        {QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"), 1},  // flag: regional indicators J P
        {QString::fromUtf8("\xF0\xA0\xAE\xB7野家"), 3},       // a character outside the BMP
    };
    for (const Case& c : cases) EXPECT_EQ(app::graphemeCount(c.text), c.count) << c.text.toStdString();
}

TEST(MovieFile, TakesTheFirstFreeNameAndAsksForTheStampAnewEachTry) {
    QTemporaryDir dir;
    auto touch = [&](const QString& name) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    QStringList stamps{"2026-01-01 10.00.00", "2026-01-01 10.00.00", "2026-01-01 10.00.01"};
    int asked = 0;
    auto now = [&] { return stamps[std::min<int>(asked++, stamps.size() - 1)]; };

    EXPECT_EQ(app::movieFile(dir.path(), now), dir.path() + "/録画 2026-01-01 10.00.00.mp4");
    EXPECT_EQ(asked, 1);

    asked = 0;
    touch("録画 2026-01-01 10.00.00.mp4");
    EXPECT_EQ(app::movieFile(dir.path(), now), dir.path() + "/録画 2026-01-01 10.00.00 2.mp4");
    EXPECT_EQ(asked, 2);

    // The clock moved on between the tries: the new second's name, numbered.
    asked = 0;
    touch("録画 2026-01-01 10.00.00 2.mp4");
    EXPECT_EQ(app::movieFile(dir.path(), now), dir.path() + "/録画 2026-01-01 10.00.01 3.mp4");
    EXPECT_EQ(asked, 3);
}

}  // namespace

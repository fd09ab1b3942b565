#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "app/render_panels.h"
#include "platform/backends.h"
#include "platform/settings_store.h"

// Runs without a display and draws every panel into one picture.
TEST(RenderMode, WritesOnePictureOfThePanelsAndSaysWhere) {
    QTemporaryDir dir;
    const QString file = dir.filePath("panels.png");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("HOME", dir.path());
    p.setProcessEnvironment(env);
    p.start(KIRUNE_SHOT_BIN, {"--render", file});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "OK " + file + "\n");
    QImage picture;
    ASSERT_TRUE(picture.load(file));
    EXPECT_GT(picture.width(), 400);
    EXPECT_GT(picture.height(), 800);
    // Dark appearance: the sheet's corner is the dark desktop colour.
    EXPECT_LT(qGray(picture.pixel(2, 2)), 40);
}

TEST(RenderMode, AnUnwritablePathFails) {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(KIRUNE_SHOT_BIN, {"--render", dir.filePath("no/such/folder/x.png")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

// The scroll capture's panels in the sheet: the bar once for each state it
// can be in (each drawn anew, none a copy of the one before), the frame
// plain and warning, and a live preview that shows a page.
TEST(RenderMode, DrawsTheScrollCapturesBarInEveryStateItsFrameAndItsLivePreview) {
    QTemporaryDir dir;
    platform::installPictureBackends(std::make_shared<platform::MemorySettings>(), dir.path() + "/config");
    const std::vector<app::RenderedPanel> panels = app::renderPanels(dir.path());
    std::vector<QImage> bars;
    const QImage* frames = nullptr;
    const QImage* live = nullptr;
    for (const auto& p : panels) {
        if (p.name.startsWith(QStringLiteral("スクロール撮影のバー"))) bars.push_back(p.picture);
        if (p.name.startsWith(QStringLiteral("スクロール撮影の枠"))) frames = &p.picture;
        if (p.name == QStringLiteral("ライブプレビュー")) live = &p.picture;
    }
    ASSERT_EQ(bars.size(), 5u);
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_FALSE(bars[i].isNull()) << i;
        if (i) {
            EXPECT_NE(bars[i], bars[i - 1]) << "state " << i << " drew the bar of the state before";
        }
    }
    ASSERT_TRUE(frames && !frames->isNull());
    // Accent dashes in the left one, red in the right one.
    auto dashes = [&](QColor c, int from, int to) {
        int n = 0;
        for (int y = 0; y < frames->height(); ++y)
            for (int x = from; x < to; ++x) {
                const QColor p = frames->pixelColor(x, y);
                n += p.alpha() > 200 && std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 30;
            }
        return n;
    };
    const int half = frames->width() / 2;
    EXPECT_GT(dashes(QColor(213, 154, 77), 0, half), 100);
    EXPECT_GT(dashes(QColor(255, 59, 48), half, frames->width()), 100);
    EXPECT_EQ(dashes(QColor(255, 59, 48), 0, half), 0);
    ASSERT_TRUE(live && !live->isNull());
    EXPECT_EQ(live->size(), QSize(150, 240));
    // A page of text and pictures, not one colour.
    std::set<QRgb> seen;
    for (int y = 20; y < live->height() - 20; y += 3) seen.insert(live->pixel(live->width() / 2, y));
    EXPECT_GT(seen.size(), 10u);
}

// The tray's panel colour from what the desktop says or from its pixels.
#include <gtest/gtest.h>

#include <QPainter>

#include "platform/panel_colour.h"

using platform::PanelHints;

namespace {

// A tray strip of `tray` colour with our icon (a glyph of `ink`) in the
// middle, a neighbour's bright icon at the left edge and a 1-pixel panel
// border line along the top.
QImage trayAround(QColor tray, QColor ink, QRect* icon) {
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(tray);
    QPainter p(&img);
    *icon = QRect(3, 3, 24, 24);
    p.fillRect(QRect(6, 6, 18, 18), ink);
    p.fillRect(QRect(0, 0, 30, 1), QColor(128, 128, 128));
    p.fillRect(QRect(0, 8, 2, 12), QColor(255, 200, 0));
    return img;
}

}  // namespace

TEST(PanelColour, ThePixelsAroundTheIconGiveTheTraysColour) {
    for (QColor tray : {QColor(40, 40, 44), QColor(238, 238, 236), QColor(0, 80, 160)}) {
        QRect icon;
        const QImage around = trayAround(tray, tray.lightnessF() < 0.5 ? Qt::white : Qt::black, &icon);
        EXPECT_EQ(platform::colourAround(around, icon), tray) << tray.name().toStdString();
        // The pixels win over what a desktop's scheme says.
        PanelHints h{QStringLiteral("GNOME"), QStringLiteral("default"), std::nullopt, around, icon};
        EXPECT_EQ(platform::panelColour(h), tray);
    }
    EXPECT_EQ(platform::colourAround(QImage(10, 10, QImage::Format_RGB32), QRect(0, 0, 10, 10)), std::nullopt);
}

TEST(PanelColour, KdesColourSchemeNamesThePanel) {
    const QByteArray breezeLight = "[ColorEffects:Disabled]\nColor=56,56,56\n\n"
                                   "[Colors:Button]\nBackgroundNormal=252,252,252\n\n"
                                   "[Colors:Window]\nBackgroundAlternate=224,223,222\nBackgroundNormal=239,240,241\n"
                                   "ForegroundNormal=35,38,41\n";
    const QByteArray breezeDark = "[Colors:Window]\nBackgroundNormal = 49,54,59\n";
    EXPECT_EQ(platform::kdePanelColour(breezeLight), QColor(239, 240, 241));
    EXPECT_EQ(platform::kdePanelColour(breezeDark), QColor(49, 54, 59));
    EXPECT_EQ(platform::kdePanelColour("[Colors:Button]\nBackgroundNormal=1,2,3\n"), std::nullopt);
    EXPECT_EQ(platform::kdePanelColour("[Colors:Window]\nBackgroundNormal=1,2\n"), std::nullopt);
    EXPECT_EQ(platform::kdePanelColour("[Colors:Window]\nBackgroundNormal=300,2,3\n"), std::nullopt);
    EXPECT_EQ(platform::kdePanelColour(""), std::nullopt);

    EXPECT_EQ(platform::panelColour({QStringLiteral("KDE"), std::nullopt, breezeLight, std::nullopt, {}}),
              QColor(239, 240, 241));
    // Another desktop's file means nothing elsewhere.
    EXPECT_EQ(platform::panelColour({QStringLiteral("GNOME"), std::nullopt, breezeLight, std::nullopt, {}}), std::nullopt);
}

TEST(PanelColour, GnomesTopBarIsDarkUnlessTheUserPrefersLight) {
    auto gnome = [](const char* scheme) {
        return platform::panelColour({QStringLiteral("GNOME"), QString::fromLatin1(scheme), std::nullopt, std::nullopt, {}});
    };
    EXPECT_LT(gnome("default")->lightnessF(), 0.5);
    EXPECT_LT(gnome("prefer-dark")->lightnessF(), 0.5);
    EXPECT_GT(gnome("prefer-light")->lightnessF(), 0.5);
    // Nothing known: the caller keeps its own guess.
    EXPECT_EQ(platform::panelColour({}), std::nullopt);
    EXPECT_EQ(platform::panelColour({std::nullopt, QStringLiteral("prefer-light"), std::nullopt, std::nullopt, {}}),
              std::nullopt);
}

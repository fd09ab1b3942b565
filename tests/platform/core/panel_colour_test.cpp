// The tray's panel colour from what the desktop says or from its pixels.
#include <gtest/gtest.h>

#include <QPainter>

#include "platform/panel_colour.h"

using platform::PanelHints;

namespace {

// The tray's pixels where our 22-pixel icon sits: the tray's colour with
// our glyph of `ink` inside and one corner bracket of it reaching the edge.
QImage iconArea(QColor tray, QColor ink) {
    QImage img(22, 22, QImage::Format_RGB32);
    img.fill(tray);
    QPainter p(&img);
    p.fillRect(QRect(5, 5, 12, 12), ink);
    p.fillRect(QRect(0, 0, 5, 2), ink);
    p.fillRect(QRect(0, 0, 2, 5), ink);
    return img;
}

}  // namespace

TEST(PanelColour, TheEdgeOfTheIconsPlaceGivesTheTraysColour) {
    for (QColor tray : {QColor(40, 40, 44), QColor(238, 238, 236), QColor(0, 80, 160)}) {
        const QImage area = iconArea(tray, tray.lightnessF() < 0.5 ? Qt::white : Qt::black);
        EXPECT_EQ(platform::edgeColour(area), tray) << tray.name().toStdString();
        // The pixels win over what a desktop's scheme says.
        PanelHints h{QStringLiteral("GNOME"), QStringLiteral("default"), std::nullopt, area};
        EXPECT_EQ(platform::panelColour(h), tray);
    }
    EXPECT_EQ(platform::edgeColour(QImage()), std::nullopt);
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

    EXPECT_EQ(platform::panelColour({QStringLiteral("KDE"), std::nullopt, breezeLight, std::nullopt}),
              QColor(239, 240, 241));
    // Another desktop's file means nothing elsewhere.
    EXPECT_EQ(platform::panelColour({QStringLiteral("GNOME"), std::nullopt, breezeLight, std::nullopt}), std::nullopt);
}

TEST(PanelColour, GnomesTopBarIsDarkUnlessTheUserPrefersLight) {
    auto gnome = [](const char* scheme) {
        return platform::panelColour({QStringLiteral("GNOME"), QString::fromLatin1(scheme), std::nullopt, std::nullopt});
    };
    EXPECT_LT(gnome("default")->lightnessF(), 0.5);
    EXPECT_LT(gnome("prefer-dark")->lightnessF(), 0.5);
    EXPECT_GT(gnome("prefer-light")->lightnessF(), 0.5);
    // Nothing known: the caller keeps its own guess.
    EXPECT_EQ(platform::panelColour({}), std::nullopt);
    EXPECT_EQ(platform::panelColour({std::nullopt, QStringLiteral("prefer-light"), std::nullopt, std::nullopt}),
              std::nullopt);
}

#include <gtest/gtest.h>

#include "platform/desktop_name.h"

// The desktop's keys are named after the desktop where we know its
// shortcuts, and after the desktop in general elsewhere.
TEST(DesktopName, fromTheCurrentDesktopList) {
    const std::pair<const char*, const char*> cases[] = {
        {"GNOME", "GNOME 標準"},       {"ubuntu:GNOME", "GNOME 標準"}, {"Budgie:GNOME", "GNOME 標準"},
        {"KDE", "KDE 標準"},           {"kde", "KDE 標準"},            {"XFCE", "デスクトップ標準"},
        {"LXQt", "デスクトップ標準"}, {"", "デスクトップ標準"},       {"X-Cinnamon", "デスクトップ標準"},
    };
    for (auto [desktop, standard] : cases)
        EXPECT_EQ(platform::desktopStandard(platform::desktopName(desktop)), QString::fromUtf8(standard)) << desktop;
}

// X11 has no per-application grant: the alert says capture is not allowed
// here, and names the desktop's X11 session where it has one.
TEST(DesktopName, thePermissionAlertNamesTheDesktopsSessionOrNone) {
    const QString refused = "この画面では画面の取り込みが許可されていません。";
    EXPECT_EQ(platform::screenCaptureRefused(std::nullopt), refused);
    EXPECT_EQ(platform::screenCaptureRefused(QString("GNOME")), refused + "ログイン画面の歯車で「GNOME on Xorg」を選ぶと使えます。");
    EXPECT_EQ(platform::screenCaptureRefused(QString("KDE")), refused + "ログイン画面のセッションで「Plasma (X11)」を選ぶと使えます。");
}

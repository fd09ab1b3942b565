// Scroll capture through the real program on a private headless sway: the
// key, a drag over our test page (a Wayland client), the bar's buttons
// pressed with a virtual pointer, automatic scrolling to the page's end,
// and the saved picture against the page's own dump.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <functional>

#include "app/e2e/notifier_host.h"
#include "app/wayland/wayland_app.h"
#include "page_process.h"
#include "support/wait.h"
#include "support/wayland_session.h"

namespace {

using scrolltest::PageOptions;
using scrolltest::PageProcess;
using testsupport::waitUntil;

// The centres of the bar's buttons whose face `isFace` tells, left to right,
// found along the bar's middle row in a picture of the screen.
std::vector<QPoint> buttonsOn(const QImage& screen, const QRect& bar, const std::function<bool(QRgb)>& isFace) {
    std::vector<QPoint> found;
    const int y = bar.center().y();
    int start = -1;
    for (int x = bar.left(); x <= bar.right() + 1; ++x) {
        const bool face = x <= bar.right() && isFace(screen.pixel(x, y));
        if (face && start < 0) start = x;
        if (!face && start >= 0) {
            if (x - start >= 16) found.push_back({(start + x) / 2, y});  // wider than a letter's stroke
            start = -1;
        }
    }
    return found;
}

bool near(QRgb c, int r, int g, int b, int tolerance) {
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance && std::abs(qBlue(c) - b) <= tolerance;
}

}  // namespace

TEST(ScrollOnSway, TheKeyADragAndTheAutoButtonGiveThePageExactly) {
    QString why;
    testsupport::WaylandSession* session = testsupport::WaylandSession::sway(&why, false);
    if (!session) GTEST_SKIP() << "no headless sway on this machine: " << why.toStdString();
    wl::Desk desk(session);
    qputenv("DBUS_SESSION_BUS_ADDRESS", session->environment().value("DBUS_SESSION_BUS_ADDRESS").toLocal8Bit());
    e2e::NotifierHost tray;  // a tray host on the session's bus, as the desktop's panel would offer
    ASSERT_TRUE(tray.publish());

    PageOptions o;
    o.rect = QRect(300, 150, 600, 700);
    o.length = 4000;
    o.pixels = true;
    o.environment = session->environment();
    ASSERT_TRUE(desk.sway(QStringLiteral("for_window [app_id=\"kirune-scroll-page\"] \"floating enable, move position %1 %2\"")
                              .arg(o.rect.x()).arg(o.rect.y())));
    PageProcess page(o);
    ASSERT_TRUE(page.ready());
    ASSERT_TRUE(waitUntil([&] { return desk.grab(QStringLiteral("%1,%2 %3x%4").arg(o.rect.x()).arg(o.rect.y()).arg(o.rect.width()).arg(o.rect.height()))
                                           .copy(0, 0, o.rect.width(), 48) == page.whole().copy(0, 0, o.rect.width(), 48).convertToFormat(QImage::Format_RGB32); }, 20000))
        << "the page did not show at its place";

    wl::App app(session->environment());
    ASSERT_TRUE(app.start());
    desk.chord({"ctrl", "shift"}, "5");
    ASSERT_TRUE(waitUntil([&] { return desk.focusedView(app.pid()).size() == QSize(1920, 1080); })) << "no cover";
    const QRect r = o.rect;
    desk.pointer({"drag", QString::number(r.left()), QString::number(r.top()), QString::number(r.right() + 1),
                  QString::number(r.bottom() + 1)});

    // The bar below the area, first with the two direction buttons (grey faces).
    QRect bar;
    auto findBar = [&] {
        for (const QRect& v : desk.views(app.pid()))
            if (v.height() < 80 && v.top() > r.bottom()) bar = v;
        return !bar.isNull();
    };
    ASSERT_TRUE(waitUntil(findBar)) << "no bar below the area";
    std::vector<QPoint> grey;
    ASSERT_TRUE(waitUntil([&] {
        grey = buttonsOn(desk.grab(), bar, [](QRgb c) { return qGray(c) > 70 && qGray(c) < 140 && near(c, qGray(c), qGray(c), qGray(c), 12); });
        return grey.size() >= 2;
    })) << "no direction buttons on the bar";
    desk.pointer({"move", QString::number(grey[0].x()), QString::number(grey[0].y()), "down", "up"});  // 縦

    // Then the auto and done buttons in the accent colour, auto first.
    std::vector<QPoint> accent;
    ASSERT_TRUE(waitUntil([&] {
        bar = {};
        findBar();
        accent = buttonsOn(desk.grab(), bar, [](QRgb c) { return near(c, 213, 154, 77, 30); });
        return accent.size() >= 2;
    })) << "no auto button";
    desk.pointer({"move", QString::number(accent[0].x()), QString::number(accent[0].y()), "down", "up"});

    // Automatic scrolling runs to the end and waits there a few seconds before it saves.
    std::optional<QString> saved;
    ASSERT_TRUE(waitUntil([&] { return (saved = app.waitForSaved("スクロール")).has_value(); }, 120000))
        << "no scroll capture saved";
    EXPECT_EQ(page.offset(), page.maxOffset());
    const QImage got(*saved);
    EXPECT_EQ(got.size(), page.whole().size());
    EXPECT_EQ(scrolltest::differing(got, page.whole()), 0);
}

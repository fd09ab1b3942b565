// Scroll capture of a real browser on the test display: Chromium shows a long
// page of our own with text, links and its scroll bar. Were links to pass
// under the resting pointer, the browser would show their addresses in its
// bubble; automatic scrolling rests it where none does. The joined picture
// must equal the browser's own rendering of the whole page, row for row.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstring>

#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/pointer_shape.h"
#include "platform/screens.h"
#include "scroll/ui/scroll_session.h"
#include "support/wait.h"
#include "support/xcb_reply.h"
#include "x_driver.h"

using scroll::ScrollSession;
using testsupport::Freed;
using testsupport::waitUntil;

namespace {

constexpr int pageHeight = 5000;
// Chromium's classic scroll bar on Linux at one pixel a point.
constexpr int barWidth = 15;

// Paragraphs of words, links among them down to `linksUntil` of them; the
// page is cut at pageHeight, well after the last link. Its last view holds
// no link: only the last frames show its bottom rows, so a bubble over them
// would have no other view of them to be outvoted by. With `blockLinks`
// every paragraph is one link as wide as the text, down to the end: the
// view's middle lies on a link wherever the page stands.
QString pageHtml(int paragraphs, int linksUntil, bool blockLinks = false) {
    static const char* words[] = {"scroll", "capture", "joins", "every", "frame", "of", "the", "page", "into",
                                  "one", "picture", "while", "links", "pass", "under", "pointer", "and", "text"};
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    QString body;
    for (int p = 0; p < paragraphs; ++p) {
        body += blockLinks ? "<p class=\"tight\">" : "<p>";
        if (blockLinks) body += QString("<a class=\"block\" href=\"https://docs.example.invalid/guide/chapter-%1\">").arg(p);
        const int n = 25 + int(next() % 36);
        for (int k = 0; k < n; ++k) {
            const QString w = words[next() % std::size(words)];
            if (!blockLinks && p < linksUntil && next() % 8 == 0)
                body += QString("<a href=\"https://docs.example.invalid/guide/chapter-%1/section-%2\">%3</a> ").arg(p).arg(k).arg(w);
            else
                body += w + ' ';
        }
        if (blockLinks) body += "</a>";
        body += "</p>\n";
    }
    return QString("<!doctype html><html><head><meta charset=\"utf-8\"><style>"
                   "html,body{margin:0;padding:0;background:#fff}"
                   "#page{height:%1px;overflow:hidden;padding:0 24px;font:16px/24px sans-serif;color:#222}"
                   "h1{margin:0;padding:16px 0;font-size:28px}a{color:#1a56c8}"
                   "p.tight{margin:0}a.block{display:block;padding-bottom:16px}"
                   "</style></head><body><div id=\"page\"><h1>Guide</h1>%2</div></body></html>")
        .arg(pageHeight)
        .arg(body);
}

QStringList chromiumFlags(const QString& profile) {
    // --test-type keeps the bar that warns about --no-sandbox (needed as root) off the page.
    return {"--no-sandbox", "--test-type", "--user-data-dir=" + profile, "--no-first-run",
            "--no-default-browser-check", "--disable-gpu", "--disable-extensions", "--disable-sync",
            "--password-store=basic", "--disable-smooth-scrolling", "--force-device-scale-factor=1"};
}

// The desktop rectangle of the client window of Chromium's one window, once the window manager lists it.
std::optional<QRect> chromiumWindow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<QRect> out;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        Freed list(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, testsupport::atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr));
        const int n = list ? xcb_get_property_value_length(list.p) / 4 : 0;
        const auto* windows = list ? static_cast<const xcb_window_t*>(xcb_get_property_value(list.p)) : nullptr;
        for (int i = 0; i < n && !out; ++i) {
            Freed cls(xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                                             nullptr));
            if (!cls) continue;
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(cls.p)),
                                   xcb_get_property_value_length(cls.p));
            if (!value.contains("Chromium")) continue;
            Freed geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, windows[i]), nullptr));
            Freed at(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windows[i], root, 0, 0), nullptr));
            if (geo && at) out = QRect(at->dst_x, at->dst_y, geo->width, geo->height);
        }
    }
    xcb_disconnect(c);
    return out;
}

QImage grab(const QRect& r) {
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

bool sameRows(const QImage& a, const QImage& b, int* differing) {
    *differing = -1;
    if (a.size() != b.size()) return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    *differing = 0;
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4)) ++*differing;
    return *differing == 0;
}

}  // namespace

// Where the browser's page of `expected` stands in a view grabbed as `view`
// (without its bar): the offset at which every row above the bubble's strip
// is the page's; none while the browser is between two paints.
std::optional<int> offsetOf(const QImage& view, const QImage& expected, int strip) {
    const int w = view.width(), probe = view.height() / 2;
    for (int o = 0; o + view.height() <= expected.height(); ++o) {
        if (std::memcmp(view.constScanLine(probe), expected.constScanLine(o + probe), size_t(w) * 4)) continue;
        bool all = true;
        for (int y = 0; y < view.height() - strip && all; ++y)
            all = !std::memcmp(view.constScanLine(y), expected.constScanLine(o + y), size_t(w) * 4);
        if (all) return o;
    }
    return std::nullopt;
}

TEST(BrowserScroll, AutomaticScrollingJoinsAChromiumPageAsTheBrowserRendersItAndCallsUpNoLink) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is one of the test dependencies (scripts/deps.txt)";
    QString why;
    ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();

    struct Case {
        const char* name;
        QString html;
    } cases[] = {
        {"links in the upper half, text to the end", pageHtml(60, 28)},
        {"every paragraph a link, the view's middle always on one", pageHtml(60, 60, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString page = dir.filePath("guide.html");
        {
            QFile f(page);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.html.toUtf8());
        }
        // The window manager's title bar rather than the browser's own, so that
        // the client window is the page's view and nothing else.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("profile/Default")));
        {
            QFile prefs(dir.filePath("profile/Default/Preferences"));
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
            prefs.write(R"({"browser":{"custom_chrome_frame":false}})");
        }

        // The browser's own picture of the whole page: a window as tall as the page, so without a bar.
        const int viewWidth = 1000;
        const QString whole = dir.filePath("whole.png");
        QProcess headless;
        headless.start(chromium, chromiumFlags(dir.filePath("headless")) +
                                     QStringList{"--headless", "--hide-scrollbars", "--screenshot=" + whole,
                                                 QString("--window-size=%1,%2").arg(viewWidth - barWidth).arg(pageHeight),
                                                 QUrl::fromLocalFile(page).toString()});
        ASSERT_TRUE(headless.waitForFinished(120000));
        const QImage expected = QImage(whole).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(expected.size(), QSize(viewWidth - barWidth, pageHeight));

        QProcess browser;
        browser.start(chromium, chromiumFlags(dir.filePath("profile")) +
                                    QStringList{"--window-position=200,100", QString("--window-size=%1,800").arg(viewWidth),
                                                "--app=" + QUrl::fromLocalFile(page).toString()});
        std::optional<QRect> view;
        ASSERT_TRUE(waitUntil([&] { return (view = chromiumWindow()) && view->width() == viewWidth; }, 60000));
        const QRect content(view->topLeft(), QSize(viewWidth - barWidth, view->height()));
        // Shown once the view holds the page's top as the browser renders it.
        ASSERT_TRUE(waitUntil([&] { return grab(content) == expected.copy(0, 0, content.width(), content.height()); }, 60000));

        xdriver::Input input;
        input.moveTo({1700, 1000});
        ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(1700, 1000); }));
        const QRectF region = platform::toGlobal(QRectF(*view), platform::screenService().primaryDesktopRect());
        ScrollSession session(capture::Region(platform::screenAt(region.center()), region));
        std::optional<QImage> picture;
        bool finished = false;
        session.onFinish = [&](std::optional<QImage> p, bool) {
            picture = p;
            finished = true;
        };
        session.start();
        session.pickVertical();
        ASSERT_TRUE(waitUntil([&] { return session.frames() >= 1; }));
        session.toggleAuto();
        ASSERT_TRUE(session.autoRunning());

        // While automatic scrolling runs, the pointer never turns into the
        // hand, and once the page moves, the view's lower left (where the
        // browser shows a link's address) is the page's own.
        constexpr int strip = 40;
        int looked = 0, bubbles = 0, hands = 0;
        std::optional<int> lastOffset;
        QElapsedTimer every;
        every.start();
        ASSERT_TRUE(waitUntil(
            [&] {
                if (finished) return true;
                if (!session.autoRunning() || every.elapsed() < 100) return false;
                every.restart();
                hands += platform::pointerShapes().current() == platform::PointerShape::hand;
                const QImage now = grab(content).convertToFormat(QImage::Format_RGB32);
                const auto at = offsetOf(now, expected, strip);
                if (!at) return false;
                if (*at > 0) {
                    ++looked;
                    const QRect lowerLeft(0, content.height() - strip, content.width() / 2, strip);
                    if (now.copy(lowerLeft) != expected.copy(lowerLeft.translated(0, *at))) ++bubbles;
                }
                lastOffset = at;
                return false;
            },
            180000));
        ASSERT_TRUE(picture);
        EXPECT_GT(looked, 10);
        EXPECT_EQ(bubbles, 0) << "views whose lower left showed something the page has not";
        EXPECT_EQ(hands, 0) << "looks at the pointer that found the hand";
        int differing = 0;
        EXPECT_EQ(picture->size(), expected.size());
        EXPECT_TRUE(sameRows(*picture, expected, &differing)) << differing << " rows differ";
        if (differing != 0) picture->save(QDir::temp().filePath(QString("browser-joined-%1.png").arg(&c - cases)));
        browser.kill();
        browser.waitForFinished(5000);
    }
}

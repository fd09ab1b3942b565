// A live scroll-capture trial: our own long page in a window on the main
// screen, captured (our windows included) while automatic scrolling runs it
// to its end, and the joined picture measured against the page. It is the
// check a user or a packager runs to see that capture, posted scrolling and
// stitching work together on this desktop.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "app/modes.h"
#include "app/probe_page.h"
#include "capture/capturer.h"
#include "platform/backends.h"
#include "platform/file_write.h"
#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/queues.h"
#include "platform/screens.h"
#include "scroll/stitch_cases.h"
#include "scroll/ui/live_preview.h"
#include "scroll/ui/scroll_session.h"
#include "scroll/wheel.h"

namespace app {
namespace {

constexpr int pageLength = 2400;       // points
constexpr int onScreenTimeout = 20000; // ms for the window to show as drawn
constexpr int settleAfter = 6000;      // ms after which a steady picture will do
constexpr int captureTimeout = 180000; // ms for the whole scroll capture
// Room for the session's bar beside the region, and around the live
// preview in the lower-left corner, so that neither lies over the page.
constexpr double barRoom = 80;
constexpr double previewRoom = 20 + scroll::LivePreview::side + 30;

void say(const QString& line) {
    std::fputs(qPrintable(line + "\n"), stdout);
    std::fflush(stdout);
}

QString sizeText(QSize s) { return QStringLiteral("%1 × %2 px").arg(s.width()).arg(s.height()); }

// Where the page goes on `screen`, in global points: clear of the live
// preview's corner, with room for the bar below and above, inside the
// usable area (panels and docks left out).
std::optional<QRectF> placeOn(const platform::Screen& screen) {
    const QRectF v = screen.visibleFrame;
    const double w = std::min(760.0, v.width() - previewRoom - 30);
    const double h = std::min(620.0, v.height() - 2 * barRoom);
    if (w < 320 || h < 260) return std::nullopt;
    return QRectF(v.x() + previewRoom, v.y() + (v.height() - h) / 2, w, h);
}

// The page is where it can be captured whole: inside the usable area, off
// the preview's corner, with room for the bar on one side.
bool wellPlaced(const QRectF& r, const platform::Screen& screen) {
    const QRectF v = screen.visibleFrame;
    const QRectF corner(v.x(), v.y(), previewRoom, 20 + scroll::LivePreview::longSide + 30);
    const bool room = r.y() - barRoom >= v.y() || r.y() + r.height() + barRoom <= v.y() + v.height();
    return v.contains(r) && !corner.intersects(r) && room;
}

class Probe {
public:
    explicit Probe(QString file) : file_(std::move(file)), page_(pageLength) {}

    void start() {
        screen_ = platform::screenService().mainScreen();
        const auto place = placeOn(screen_);
        if (!place) return fail(QStringLiteral("画面が小さすぎて試し撮りのページを置けません"));
        if (!scroll::Wheel::trusted(false))
            return fail(QStringLiteral("自動スクロールできません（X サーバーに XTEST 拡張がありません）"));
        page_.setWindowFlag(Qt::WindowStaysOnTopHint);
        page_.setGeometry(desktop(*place).toRect());
        page_.show();
        clock_.start();
        // The picture the display shows is compared with the page's own,
        // through a capturer that sees our windows.
        checker_ = capture::Capturer::create(capture::Region(screen_, *place));
        checker_->includeSelf = true;
        waitOnScreen();
    }

private:
    QRectF desktop(const QRectF& global) const {
        return platform::toDesktop(global, platform::screenService().primaryDesktopRect());
    }
    // The page's client area as it lies now, in global points.
    QRectF pageRect() const {
        const QRectF d(page_.mapToGlobal(QPoint(0, 0)), QSizeF(page_.size()));
        return platform::toGlobal(d, platform::screenService().primaryDesktopRect());
    }

    // Mapped, placed where the window manager let it be, painted, and the
    // display showing exactly what it painted (nothing over it, no fading in).
    void waitOnScreen() {
        if (ended_) return;
        if (clock_.elapsed() > onScreenTimeout) {
            if (!page_.isVisible() || !page_.windowHandle() || !page_.windowHandle()->isExposed())
                return fail(QStringLiteral("試し撮りのページの窓が画面に出ません"));
            if (!wellPlaced(pageRect(), screen_))
                return fail(QStringLiteral("試し撮りのページの窓を画面の中に置けません"));
            return fail(QStringLiteral("試し撮りのページが画面に描かれないか、ほかの窓に隠れています"));
        }
        auto again = later([this] { waitOnScreen(); }, 100);
        if (!page_.windowHandle() || !page_.windowHandle()->isExposed() || !page_.painted()) return again();
        const QRectF r = pageRect();
        if (!wellPlaced(r, screen_)) {
            // The window manager put it elsewhere: ask once more for the place.
            if (!movedBack_) {
                movedBack_ = true;
                if (const auto place = placeOn(screen_)) page_.setGeometry(desktop(*place).toRect());
            }
            return again();
        }
        if (checker_->region().rect != r) {
            checker_ = capture::Capturer::create(capture::Region(screen_, r));
            checker_->includeSelf = true;
            prepared_ = false;
        }
        if (!prepared_) {
            checker_->prepare([this, life = life(), c = checker_, again](std::optional<platform::CaptureError> error) {
                if (!life.lock() || c != checker_) return;
                if (error) return fail(QStringLiteral("画面を撮れません（%1）").arg(error->message));
                prepared_ = true;
                again();
            });
            return;
        }
        checker_->shot([this, life = life(), c = checker_, again](std::optional<QImage> shot) {
            if (!life.lock() || c != checker_) return;
            const QImage drawn = page_.grab().toImage();
            if (shot && !drawn.isNull() && drawn.size() == shot->size() && scroll::samePixels(*shot, drawn)) {
                startCapture(c->region());
                return;
            }
            // A desktop that changes colours on the way to the screen never
            // shows our pixels exactly: once the picture holds still, try all
            // the same, and say so.
            if (shot && clock_.elapsed() > settleAfter && lastShot_ && scroll::samePixels(*shot, *lastShot_)) {
                differs_ = true;
                startCapture(c->region());
                return;
            }
            lastShot_ = shot;
            again();
        });
    }

    void startCapture(const capture::Region& region) {
        session_ = std::make_unique<scroll::ScrollSession>(region);
        session_->capturer().includeSelf = true;
        session_->onFinish = [this, life = life()](std::optional<QImage> picture, bool failed) {
            if (life.lock()) finished(std::move(picture), failed);
        };
        session_->start();
        session_->pickVertical();
        clock_.restart();
        watch();
    }

    // Starts automatic scrolling once the first frame is in, and ends the
    // capture when something else stopped it: the user's hand or the time.
    void watch() {
        if (ended_ || !session_ || session_->ended()) return;
        if (!autoStarted_ && session_->frames() >= 1) {
            session_->toggleAuto();
            if (!session_->autoRunning()) return fail(QStringLiteral("自動スクロールが始まりません"));
            autoStarted_ = true;
        } else if (autoStarted_ && !session_->autoRunning()) {
            stopped_ = QStringLiteral("途中で止められました");
            session_->finish();
        } else if (clock_.elapsed() > captureTimeout) {
            stopped_ = QStringLiteral("時間切れ");
            session_->finish();
        }
        later([this] { watch(); }, 100)();
    }

    void finished(std::optional<QImage> picture, bool failed) {
        const std::optional<QString> note = session_ ? session_->note : std::nullopt;
        if (!picture) {
            QString why = failed ? QStringLiteral("撮影か継ぎ合わせに失敗しました") : QStringLiteral("取り消されました");
            if (note) why += QStringLiteral("（%1）").arg(*note);
            return fail(why);
        }
        const double scale = screen_.scale;
        const QSize expected = (QSizeF(page_.expectedSize()) * scale).toSize();
        const QImage whole = page_.whole(scale);
        page_.hide();
        const QImage joined = *picture;
        QString remark;
        if (stopped_) remark = *stopped_;
        else if (note) remark = *note;
        if (differs_) remark += QString(remark.isEmpty() ? "" : "、") + QStringLiteral("画面の画素がページの描画と違います");
        // Encoding a tall picture takes a while: off the main thread.
        platform::runInBackground(platform::QueuePriority::userInitiated, [this, life = life(), file = file_, joined, whole,
                                                                           expected, remark] {
            const auto png = platform::image::encodePng(joined);
            QString why;
            const bool written = png && platform::writeFileAtomically(file, *png, &why);
            if (!png) why = file;
            const bool sameSize = joined.size() == expected;
            const int rows = sameSize ? differingRows(joined, whole) : -1;
            platform::onMain([this, life, joined, expected, remark, written, why, sameSize, rows] {
                if (!life.lock()) return;
                QString line = (sameSize && written ? QStringLiteral("判定： 合格 — ") : QStringLiteral("判定： 不合格 — ")) +
                               QStringLiteral("繋いだ画像 %1、期待した大きさ %2").arg(sizeText(joined.size()), sizeText(expected));
                QStringList extra;
                if (rows == 0) extra << QStringLiteral("内容も一致");
                else if (rows > 0) extra << QStringLiteral("内容の違う行 %1").arg(rows);
                if (!remark.isEmpty()) extra << remark;
                if (!written) extra << QStringLiteral("書き出せません: %1").arg(why);
                if (!extra.isEmpty()) line += QStringLiteral("（%1）").arg(extra.join(QStringLiteral("、")));
                if (written) line += QStringLiteral(" → ") + file_;
                say(line);
                done(sameSize && written ? 0 : 1);
            });
        });
    }

    static int differingRows(const QImage& a, const QImage& b) {
        const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int r = 0; r < x.height(); ++r)
            if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4)) ++n;
        return n;
    }

    void fail(const QString& why) {
        say(QStringLiteral("判定： 不合格 — ") + why);
        done(1);
    }

    void done(int status) {
        if (ended_) return;
        ended_ = true;
        later([this, status] {
            session_.reset();
            page_.hide();
            QCoreApplication::exit(status);
        }, 0)();
    }

    // `f` after `ms`, unless the probe is gone by then.
    std::function<void()> later(std::function<void()> f, int ms) {
        return [life = life(), f = std::move(f), ms] {
            QTimer::singleShot(ms, [life, f] {
                if (life.lock()) f();
            });
        };
    }
    std::weak_ptr<void> life() const { return life_; }

    std::shared_ptr<void> life_ = std::make_shared<int>(0);
    QString file_;
    ProbePage page_;
    platform::Screen screen_;
    std::shared_ptr<capture::Capturer> checker_;
    std::unique_ptr<scroll::ScrollSession> session_;
    QElapsedTimer clock_;
    std::optional<QImage> lastShot_;
    bool differs_ = false;
    bool prepared_ = false;
    bool movedBack_ = false;
    bool autoStarted_ = false;
    bool ended_ = false;
    std::optional<QString> stopped_;
};

}  // namespace

int runProbe(const QString& file) {
    // The capture and the posted scrolling are the desktop's own.
    platform::selectDesktopPlatform();
    if (QString why; !platform::desktopReachable(&why)) {
        say(QStringLiteral("画面収録の許可： なし"));
        return 2;
    }
    int argc = 1;
    char name[] = "kirune-shot";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    application.setApplicationName("kirune-shot");
    application.setApplicationDisplayName(QStringLiteral("きるねショット"));
    const bool allowed = platform::screenCaptureAllowed();
    say(QStringLiteral("画面収録の許可： ") + (allowed ? QStringLiteral("あり") : QStringLiteral("なし")));
    if (const QString path = platform::screenCapturePath(); !path.isEmpty()) say(QStringLiteral("経路： ") + path);
    if (!allowed) return 2;
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        say(QStringLiteral("判定： 不合格 — ") + why);
        return 1;
    }
    Probe probe(file);
    QTimer::singleShot(0, [&probe] { probe.start(); });
    return application.exec();
}

}  // namespace app

/*
 * Shows each panel with made-up content and grabs it into a named picture, in the order they will
 * appear on the sheet. The helpers put a widget into a state and hand it to one grabbing function,
 * which lets pending events run before it takes the picture. Widgets are closed or go out of scope
 * once grabbed. A QApplication must already exist.
 */
#include "app/render_panels.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>

#include "app/probe_page.h"
#include "editor/ui/editor_window.h"
#include "kit/toast.h"
#include "output/preview_panel.h"
#include "platform/screens.h"
#include "scroll/ui/frame_view.h"
#include "scroll/ui/live_preview.h"
#include "scroll/ui/session_bar.h"
#include "shortcuts/ui/settings_window.h"

namespace app {
namespace {

// A capture-like picture: a title bar, rows of text-like marks, a photo-ish block.
QImage samplePicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(248, 248, 250));
    QPainter p(&img);
    p.fillRect(0, 0, w, h / 8, QColor(52, 120, 200));
    // The marks vary from 16 to 24 wide, so the rows look uneven like words, and the step of 31
    // leaves a gap of at least 7. At h = 800 the first row is at y = 116, and its first mark is 24
    // - 196 % 9 = 17 wide.
    for (int y = h / 8 + 16; y + 8 < h; y += 18)
        for (int x = 16; x < w / 2; x += 31) p.fillRect(x, y, 24 - (x * 5 + y) % 9, 7, QColor(40, 40, 44));
    QLinearGradient g(w / 2 + 20, h / 4, w - 20, h - 20);
    g.setColorAt(0, QColor(240, 170, 80));
    g.setColorAt(1, QColor(90, 60, 160));
    p.fillRect(QRect(w / 2 + 20, h / 4, w / 2 - 40, h * 3 / 4 - 20), g);
    return img;
}

// A null widget gives a null picture, which counts as 0 by 0 when pictures are put together.
QImage grabbed(QWidget* w) {
    if (!w) return {};
    QApplication::processEvents();
    return w->grab().toImage();
}

// Pictures side by side, `gap` apart, on a transparent ground.
QImage beside(const std::vector<QImage>& pictures, int gap) {
    int w = 0, h = 0;
    for (const auto& p : pictures) {
        // The gap is added only once something has width: two pictures of 300 with a gap of 24
        // make 624.
        w += p.width() + (w ? gap : 0);
        h = std::max(h, p.height());
    }
    // At least one pixel each way, because a painter cannot work on an empty image.
    QImage out(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    int x = 0;
    for (const auto& p : pictures) {
        painter.drawImage(x, 0, p);
        x += p.width() + gap;
    }
    return out;
}

// The scroll capture's bar in each of its states, as the session shows them.
void renderScrollBar(std::vector<RenderedPanel>& out) {
    // One bar goes through all the states in turn, so each picture builds on the calls before it
    // and their order matters.
    scroll::SessionBar bar({});
    bar.show();
    auto shot = [&](const QString& name) {
        // A state change can alter what the bar holds, so it is laid out and resized again before
        // the grab.
        bar.layout()->activate();
        bar.adjustSize();
        out.push_back({QStringLiteral("スクロール撮影のバー — ") + name, grabbed(&bar)});
    };
    shot(QStringLiteral("向きを選ぶ"));
    bar.showAxis(scroll::ScrollAxis::vertical);
    bar.showState({.height = 1840});
    shot(QStringLiteral("手でスクロール"));
    bar.showState({.height = 5210, .running = true});
    shot(QStringLiteral("自動スクロール"));
    bar.showState({.height = 2300, .lost = true});
    shot(QStringLiteral("速すぎる"));
    bar.showAxis(scroll::ScrollAxis::horizontal);
    bar.showState({.height = 12480});
    bar.showFinishing();
    shot(QStringLiteral("仕上げ中（横）"));
}

// The dashed frame around a region, as it is and as it warns.
QImage renderFrames() {
    std::vector<QImage> frames;
    for (bool warn : {false, true}) {
        scroll::FrameView frame;
        frame.resize(300, 110);
        frame.setWarn(warn);
        frame.show();
        frames.push_back(grabbed(&frame));
    }
    return beside(frames, 24);
}

// The live preview as a capture of the trial page has it half-way down.
QImage renderLivePreview() {
    ProbePage page(2400);
    page.resize(760, 600);
    // This page is never shown, so its layout is run by hand before `whole()` reads sizes from it.
    page.layout()->activate();
    const QImage whole = page.whole(1);
    // 600 - 44 - 30 leaves 526 points of page in view.
    const int view = 600 - ProbePage::header - ProbePage::footer;
    scroll::LivePreview live(platform::screenService().mainScreen(), false, 1);
    std::optional<QImage> shown = live.reset(whole.copy(0, 0, whole.width(), 600));
    const QImage head = whole.copy(0, 0, whole.width(), ProbePage::header + view);
    // Feeds strips of 120 rows from y = 570 on, as if the page were scrolling; the seventh starts
    // at 1290 and ends at 1410, and the next would pass 1500. `shown` keeps only the latest
    // result.
    for (int y = ProbePage::header + view; y + 120 < 1500; y += 120)
        shown = live.add(head, whole.copy(0, y, whole.width(), 120));
    if (!shown) return {};
    live.show(*shown);
    const QImage picture = grabbed(live.panel());
    live.close();
    return picture;
}

}  // namespace

// `scratch` serves as the folder in the file paths given to the preview and the editor.
std::vector<RenderedPanel> renderPanels(const QString& scratch) {
    std::vector<RenderedPanel> out;
    const QImage sample = samplePicture(1280, 800);

    output::PreviewPanel preview;
    preview.show(sample, scratch + "/スクショ 2026-01-01 12.00.00.png", 1);
    out.push_back({QStringLiteral("プレビュー"), grabbed(preview.panel())});
    preview.close();

    renderScrollBar(out);
    out.push_back({QStringLiteral("スクロール撮影の枠（ふだん・警告）"), renderFrames()});
    out.push_back({QStringLiteral("ライブプレビュー"), renderLivePreview()});

    Toast::show(QStringLiteral("保存しました"), QStringLiteral("checkmark.circle"));
    out.push_back({QStringLiteral("トースト"), grabbed(Toast::panel())});

    {
        // The block destroys the settings window before the editor is made.
        SettingsWindow settings;
        settings.show();
        out.push_back({QStringLiteral("設定"), grabbed(settings.window())});
    }
    {
        // A smaller sample than the preview's, 640 by 300, for an editor window of 820 by 420.
        editor::EditorWindow editor(samplePicture(640, 300), scratch + "/sample.png", 1);
        editor.resize(820, 420);
        out.push_back({QStringLiteral("注釈エディタ"), grabbed(&editor)});
    }
    return out;
}

}  // namespace app

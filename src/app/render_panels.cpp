#include "app/render_panels.h"

#include <QApplication>
#include <QPainter>

#include "editor/ui/editor_window.h"
#include "kit/toast.h"
#include "output/preview_panel.h"
#include "shortcuts/ui/settings_window.h"

namespace app {
namespace {

// A capture-like picture: a title bar, rows of text-like marks, a photo-ish block.
QImage samplePicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(248, 248, 250));
    QPainter p(&img);
    p.fillRect(0, 0, w, h / 8, QColor(52, 120, 200));
    for (int y = h / 8 + 16; y + 8 < h; y += 18)
        for (int x = 16; x < w / 2; x += 31) p.fillRect(x, y, 24 - (x * 5 + y) % 9, 7, QColor(40, 40, 44));
    QLinearGradient g(w / 2 + 20, h / 4, w - 20, h - 20);
    g.setColorAt(0, QColor(240, 170, 80));
    g.setColorAt(1, QColor(90, 60, 160));
    p.fillRect(QRect(w / 2 + 20, h / 4, w / 2 - 40, h * 3 / 4 - 20), g);
    return img;
}

QImage grabbed(QWidget* w) {
    if (!w) return {};
    QApplication::processEvents();
    return w->grab().toImage();
}

}  // namespace

std::vector<RenderedPanel> renderPanels(const QString& scratch) {
    std::vector<RenderedPanel> out;
    const QImage sample = samplePicture(1280, 800);

    output::PreviewPanel preview;
    preview.show(sample, scratch + "/スクショ 2026-01-01 12.00.00.png", 1);
    out.push_back({QStringLiteral("プレビュー"), grabbed(preview.panel())});
    preview.close();

    Toast::show(QStringLiteral("保存しました"), QStringLiteral("checkmark.circle"));
    out.push_back({QStringLiteral("トースト"), grabbed(Toast::panel())});

    {
        SettingsWindow settings;
        settings.show();
        out.push_back({QStringLiteral("設定"), grabbed(settings.window())});
    }
    {
        editor::EditorWindow editor(samplePicture(640, 300), scratch + "/sample.png", 1);
        editor.resize(820, 420);
        out.push_back({QStringLiteral("注釈エディタ"), grabbed(&editor)});
    }
    return out;
}

}  // namespace app

// Text recognition: the time for a 1200 × 300 region of mixed text after the
// warm-up, and the character error rate over a fixed set of rendered screen
// lines at 1× (13 px) and 2× (26 px), as read() does it and, for comparison,
// at fixed enlargements.
//   bench_ocr [--factors]
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/ocr.h"

namespace {

const char* const lines[] = {
    "ファイルを保存しました", "スクリーンショットを撮影", "設定を開く", "録画を停止する",
    "クリップボードにコピーしました", "新しいフォルダを作成", "名前を付けて保存", "編集を元に戻す",
    "ウィンドウを選択してください", "画面収録の許可が必要です", "ショートカットキーを変更", "文字を読み取っています",
    "保存先フォルダ", "最近使った項目", "表示オプション", "自動スクロールを開始", "拡大して表示", "テキストを検索",
    "アプリケーションを終了", "ログイン時に起動", "日本語の文章を正しく認識できるか確認します",
    "今日の天気は晴れのち曇りです", "会議は午後三時から始まります", "東京都渋谷区神南一丁目", "プレビューを閉じる",
    "Save the screenshot to the desktop", "Open Settings", "Recording stopped", "Copy to Clipboard",
    "The quick brown fox jumps over the lazy dog", "File name: report-2024.pdf", "Keyboard Shortcuts",
    "Show in Finder", "Capture the whole screen", "Undo the last change", "Select a window to capture",
    "Quit the application", "Launch at login", "Version 1.2.3 (build 456)", "Hello, world!", "Total: 1,234 items",
    "Press Esc to cancel", "Edit the picture", "Pin to the screen", "Searching for text...", "Qt 6 の設定",
    "PNG 形式で保存", "CPU 使用率 45%",
};

QFont screenFont(int pixels) {
    QFont f("Noto Sans CJK JP");
    f.setPixelSize(pixels);
    return f;
}

// One line of dark text on white with a margin of half the text size.
QImage renderLine(const QString& text, int pixels) {
    const QFont font = screenFont(pixels);
    const QFontMetrics m(font);
    const int pad = pixels / 2;
    QImage img(m.horizontalAdvance(text) + 2 * pad, m.height() + 2 * pad, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(28, 28, 30));
    p.drawText(pad, pad + m.ascent(), text);
    return img;
}

QString normalised(const QString& s) { return s.simplified(); }

int editDistance(const QString& a, const QString& b) {
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diag = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void errorRates(double factor, bool asRead) {
    for (int pixels : {13, 26}) {
        int errors = 0, chars = 0, perfect = 0;
        double ms = 0;
        QStringList misses;
        for (const char* line : lines) {
            const QString truth = QString::fromUtf8(line);
            const QImage img = renderLine(truth, pixels);
            QElapsedTimer t;
            t.start();
            const QString got = normalised(asRead ? OCR::read(img) : OCR::readAt(img, factor));
            ms += msSince(t);
            const int e = editDistance(truth, got);
            errors += e;
            chars += int(truth.size());
            if (e == 0) ++perfect; else misses << QString("%1 → %2").arg(truth, got);
        }
        const int n = int(std::size(lines));
        std::printf("%-12s %s (%2d px): CER %5.2f %%  (%d of %d characters, %d of %d lines exact)  %6.1f ms/line\n",
                    asRead ? "read()" : qPrintable(QString("enlarged %1×").arg(factor)), pixels == 13 ? "1×" : "2×",
                    pixels, 100.0 * errors / chars, errors, chars, perfect, n, ms / n);
        if (asRead)
            for (const QString& m : misses) std::printf("    %s\n", qPrintable(m));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const bool factors = argc > 1 && !std::strcmp(argv[1], "--factors");

    QElapsedTimer t;
    t.start();
    OCR::warmUp();
    std::printf("warm-up (model load, 64 × 32 white): %.0f ms\n", msSince(t));

    // A 1200 × 300 region: a table header, mixed sentences and a UI row.
    QImage region(1200, 300, QImage::Format_RGB32);
    region.fill(QColor(255, 255, 255));
    {
        QPainter p(&region);
        p.setFont(screenFont(14));
        p.setPen(QColor(28, 28, 30));
        const char* rows[] = {"録画の設定 — Recording settings", "保存先: ~/Pictures/きるねショット",
                              "The movie is written as MP4 (H.264) at 30 frames per second.",
                              "ショートカットを変更するには、欄をクリックしてキーを押します。",
                              "Press the shortcut again to stop recording.", "最終更新 2024-05-06 12:34"};
        int y = 30;
        for (const char* r : rows) p.drawText(16, y, QString::fromUtf8(r)), y += 36;
        p.drawText(760, 30, "Size 24 KB");
    }
    t.restart();
    const QString first = OCR::read(region);
    std::printf("1200 × 300 mixed text, first request after warm-up: %.0f ms (%lld lines)\n", msSince(t),
                static_cast<long long>(first.count('\n') + 1));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        t.restart();
        OCR::read(region);
        times.push_back(msSince(t));
    }
    std::sort(times.begin(), times.end());
    std::printf("1200 × 300 mixed text, median of 5 further requests: %.0f ms\n", times[2]);
    std::printf("%s\n", qPrintable(first));

    std::printf("\ncharacter error rate over %zu lines\n", std::size(lines));
    errorRates(0, true);
    if (factors)
        for (double f : {1.0, 2.0, 3.0, 4.0}) errorRates(f, false);
    return 0;
}

// Opens a picture in the annotation editor, as the annotate command does.
//   bench_editor_open [file]          the file, or the newest picture of the save folder (else a chooser)
//   --demo                            a made-up window picture instead of a file
//   --marks                           adds a mark of every kind
//   --crop                            a pending crop with its overlay
//   --text                            the text field open with a few words
//   --backdrop                        turns the backdrop on and opens its popover
//   --shot out.png                    saves a screenshot of the desktop once the editor is up, then quits
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/annotate_open.h"
#include "editor/ui/canvas_view.h"
#include "editor/ui/editor_window.h"
#include "output/preview_panel.h"
#include "platform/backends.h"

namespace {

// One mark of every kind, laid out over the picture by its size.
std::vector<Mark> everyKind(QSize s, double unit) {
    const double w = s.width(), h = s.height();
    auto at = [&](double fx, double fy) { return QPointF(w * fx, h * fy); };
    auto box = [&](double x, double y, double bw, double bh) { return QRectF(at(x, y), QSizeF(w * bw, h * bh)); };
    std::vector<QPointF> wave, stroke;
    for (int i = 0; i <= 24; ++i) wave.push_back(at(0.05 + i * 0.012, 0.62 + 0.04 * std::sin(i / 3.0)));
    for (int i = 0; i <= 10; ++i) stroke.push_back(at(0.40 + i * 0.02, 0.90));
    return {
        Mark{shape::Spot{box(0.04, 0.04, 0.3, 0.22)}, 0, 1},
        Mark{shape::Mosaic{box(0.62, 0.08, 0.16, 0.12)}, 0, 1},
        Mark{shape::Blur{box(0.80, 0.08, 0.16, 0.12)}, 0, 2},
        Mark{shape::Arrow{at(0.45, 0.45), at(0.33, 0.2)}, 0, 1},
        Mark{shape::Line{at(0.05, 0.35), at(0.3, 0.35)}, 4, 0},
        Mark{shape::Box{box(0.55, 0.3, 0.2, 0.15)}, 0, 1},
        Mark{shape::Fill{box(0.80, 0.3, 0.12, 0.08)}, 3, 1},
        Mark{shape::Oval{box(0.55, 0.55, 0.18, 0.16)}, 1, 2},
        Mark{shape::Pen{wave}, 5, 1},
        Mark{shape::Marker{stroke}, 2, 1},
        Mark{shape::Text{at(0.06, 0.75), QStringLiteral("ここを確認 Check")}, 0, 1},
        Mark{shape::Text{at(0.06, 0.84), QStringLiteral("白い文字")}, 6, 0},
        Mark{shape::Number{at(0.85, 0.62), 1}, 0, 1},
        Mark{shape::Number{at(0.92, 0.72), 12}, 4, 2},
    };
    (void)unit;
}

// A made-up settings window: title bar, lines of text, a photo-like area.
QImage demoPicture() {
    const int w = 1400, h = 900;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(248, 248, 246));
    p.fillRect(0, 0, w, 40, QColor(225, 228, 232));
    QFont f;
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(QColor(50, 55, 60));
    for (int y = 90; y < h - 30; y += 34) p.drawText(40, y, QStringLiteral("設定 ディスプレイ 2560 × 1440  Scale 200 %  夜間モード off"));
    QLinearGradient g(w * 0.6, 60, w - 20, h - 20);
    g.setColorAt(0, QColor(255, 180, 90));
    g.setColorAt(1, QColor(60, 90, 200));
    p.fillRect(QRectF(w * 0.62, 70, w * 0.35, h - 110), g);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QString file, shot;
    bool marks = false, backdrop = false, crop = false, text = false;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--marks") marks = true;
        else if (args[i] == "--backdrop") backdrop = true;
        else if (args[i] == "--crop") crop = true;
        else if (args[i] == "--text") text = true;
        else if (args[i] == "--shot" && i + 1 < args.size()) shot = args[++i];
        else if (args[i] == "--demo") {
            file = QDir::temp().filePath(QStringLiteral("editor-demo.png"));
            demoPicture().save(file);
        }
        else file = args[i];
    }
    output::PreviewPanel preview;
    app::AnnotateOpen opener({.busy = {},
                              .showPreview = [&](const QImage& img, const QString& f, double scale) {
                                  preview.show(img, f, scale);
                              },
                              .choose = {}});
    if (file.isEmpty()) opener.openAnnotate();
    else opener.openImageInEditor(file);
    if (opener.editors().empty()) {
        std::fprintf(stderr, "nothing opened\n");
        if (shot.isEmpty()) return application.exec();
        return 1;
    }
    editor::EditorWindow* w = opener.editors().front().get();
    if (marks) w->canvas()->setMarks(everyKind(w->canvas()->base().size(), w->canvas()->unit()));
    w->canvas()->setSelected(marks ? std::optional<int>(5) : std::nullopt);
    const QSize size = w->canvas()->base().size();
    if (crop) {
        w->choose(Tool::crop);
        w->canvas()->setCrop(QRectF(size.width() * 0.2, size.height() * 0.15, size.width() * 0.5, size.height() * 0.5));
    }
    if (text) {
        w->choose(Tool::text);
        const QPointF at(size.width() * 0.3, size.height() * 0.4);
        w->canvas()->beginText(at, Mark{shape::Text{at, QString()}, 0, 1}, QStringLiteral("ここに書く"));
    }
    if (backdrop) {
        Backdrop b = w->canvas()->backdrop();
        b.on = true;
        w->canvas()->setBackdrop(b);
        QTimer::singleShot(300, w, [w] { w->showBackdrop(); });
    }
    QObject::connect(&application, &QApplication::lastWindowClosed, &application, &QApplication::quit);
    if (!shot.isEmpty()) {
        QTimer::singleShot(1200, &application, [&] {
            const QPixmap desk = QGuiApplication::primaryScreen()->grabWindow(0);
            std::printf("%s: %s\n", qPrintable(shot), desk.save(shot) ? "written" : "not written");
            application.quit();
        });
    }
    return application.exec();
}

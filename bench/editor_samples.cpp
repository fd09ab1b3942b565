// Writes sample pictures of every mark kind, of each backdrop fill and of
// the application icons into a folder (default /tmp/editor-samples), to be
// looked at by eye.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "editor/annotate.h"
#include "editor/palettes.h"
#include "shortcuts/app_icon.h"

namespace {

// A small made-up window: title bar, text lines, a photo-like gradient.
QImage screenshot(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    // A new QImage starts with uninitialised pixels, so this opaque fill has to cover the whole
    // rect before anything else is painted.
    p.fillRect(img.rect(), QColor(248, 248, 246));
    p.fillRect(0, 0, w, 36, QColor(225, 228, 232));
    // Centres fall at x = 20, 40 and 60, halfway down the 36-pixel bar, with hues 0, 40 and 80.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor::fromHsv(i * 40, 180, 230));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(20 + 20 * i, 18), 6, 6);
    }
    QFont f;
    f.setPixelSize(15);
    p.setFont(f);
    // The circles left the painter with Qt::NoPen, under which drawText would paint nothing.
    p.setPen(QColor(50, 55, 60));
    // The text goes down before the gradient, so a line long enough to reach the panel is covered
    // by it. At h = 300 the baselines run from 70 to 278, nine lines.
    for (int y = 70; y < h - 20; y += 26) p.drawText(24, y, "Lorem ipsum 日本語のテキスト 12345 dolor sit amet");
    QLinearGradient g(w * 0.6, 60, w - 20, h - 20);
    g.setColorAt(0, QColor(255, 180, 90));
    g.setColorAt(1, QColor(60, 90, 200));
    p.fillRect(QRectF(w * 0.62, 60, w * 0.36, h - 90), g);
    for (int i = 0; i < 12; ++i) p.fillRect(QRectF(w * 0.64 + i * 12, 80 + i * 8, 6, 6), Qt::white);
    return img;
}

// An empty optional and a failed write end in the same message, and the run goes on to the next
// picture. The file format follows from the suffix of the name.
void save(const QString& dir, const QString& name, const std::optional<QImage>& img) {
    const QString path = dir + "/" + name;
    if (!img || !img->save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// Coordinates are pixels of the 880 x 520 picture made in main. The two Spot rectangles overlap on
// purpose-sized ground, x 680 to 740 and y 160 to 210, so their union can be seen too.
std::vector<Mark> everyKind() {
    std::vector<QPointF> wave, zig;
    for (int k = 0; k <= 40; ++k) wave.emplace_back(40 + 7 * k, 400 + 18 * std::sin(k * 0.35));
    // Even k gives y = 490 and odd k 450, so the zigzag runs from (40, 490) to (310, 490) before
    // the last point leads back across it.
    for (int k = 0; k <= 6; ++k) zig.emplace_back(40 + 45 * k, k % 2 ? 450 : 490);
    zig.emplace_back(40, 470);  // back over itself: no darker overlap
    return {
        {shape::Mosaic{QRectF(30, 50, 180, 60)}, 0, 1},
        {shape::Blur{QRectF(230, 50, 180, 60)}, 0, 1},
        {shape::Spot{QRectF(560, 60, 180, 150)}},
        {shape::Spot{QRectF(680, 160, 160, 140)}},
        {shape::Arrow{QPointF(60, 150), QPointF(200, 220)}, 0, 0},
        {shape::Arrow{QPointF(230, 230), QPointF(380, 140)}, 4, 2},
        {shape::Line{QPointF(420, 60), QPointF(520, 240)}, 3, 1},
        {shape::Box{QRectF(40, 250, 160, 90)}, 0, 1},
        {shape::Fill{QRectF(220, 260, 120, 60)}, 5, 1},
        {shape::Oval{QRectF(360, 250, 160, 100)}, 3, 2},
        {shape::Pen{wave}, 1, 1},
        {shape::Pen{{QPointF(380, 400)}}, 0, 2},
        {shape::Marker{zig}, 2, 1},
        {shape::Text{QPointF(380, 430), "注釈 Text 赤"}, 0, 1},
        {shape::Text{QPointF(380, 470), "白い文字 White"}, 6, 1},
        {shape::Number{QPointF(600, 400), 1}, 0, 1},
        {shape::Number{QPointF(650, 400), 9}, 2, 1},
        {shape::Number{QPointF(700, 400), 10}, 4, 2},
        {shape::Number{QPointF(750, 400), 42}, 6, 0},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before the QGuiApplication, whose constructor picks the platform plugin. A
    // value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/editor-samples");
    // mkpath also creates missing parents and accepts a folder that exists. Its result is not
    // checked; a failure shows up in the messages from save.
    QDir().mkpath(dir);

    const QImage base = screenshot(880, 520);
    const auto marks = everyKind();
    save(dir, "marks.png", Annotate::flatten(base, marks, 1));
    // The same scene at twice the pixels: picture, mark geometry and unit all double together, so
    // this file can be compared with marks.png. Only geometry changes in the marks; the Box at
    // (40, 250) sized 160 x 90 becomes (80, 500) sized 320 x 180.
    save(dir, "marks_unit2.png", Annotate::flatten(base.scaled(base.size() * 2), [&] {
        std::vector<Mark> doubled;
        for (const Mark& m : marks) {
            Mark d = m;
            std::visit([](auto& s) {
                using S = std::decay_t<decltype(s)>;
                // Shapes are told apart by the members they have, tested at compile time. A new
                // shape that matches no earlier branch lands in the last one and fails to compile
                // unless it has a center.
                if constexpr (requires { s.rect; }) s.rect = QRectF(s.rect.topLeft() * 2, s.rect.size() * 2);
                else if constexpr (requires { s.points; }) for (QPointF& q : s.points) q *= 2;
                else if constexpr (requires { s.from; }) s.from *= 2, s.to *= 2;
                else if constexpr (std::is_same_v<S, shape::Text>) s.at *= 2;
                else s.center *= 2;
            }, d.shape);
            doubled.push_back(d);
        }
        return doubled;
    }(), 2));

    const QImage small = screenshot(480, 300);
    const std::vector<Mark> few = {{shape::Arrow{QPointF(60, 240), QPointF(200, 120)}}, {shape::Number{QPointF(230, 110), 1}}};
    // i is both the fill handed to Backdrop and the number in the file name, which keeps names
    // distinct and in palette order.
    for (int i = 0; i < int(backdropFills().size()); ++i)
        save(dir, QStringLiteral("backdrop_%1_%2.png").arg(i).arg(backdropFills()[i].name),
             Annotate::render(small, few, Backdrop{true, 48, i, true, true}, 1));
    save(dir, "backdrop_square_no_shadow.png", Annotate::render(small, few, Backdrop{true, 32, 3, false, false}, 1));
    // Marks reach into the margin; hidden areas follow the rounded corner.
    save(dir, "backdrop_marks_at_corner.png",
         Annotate::render(small, {{shape::Mosaic{QRectF(-20, -20, 120, 80)}}, {shape::Arrow{QPointF(300, -30), QPointF(420, 40)}}},
                          Backdrop{true, 48, 2, true, true}, 1));

    // The icon arrives as encoded bytes, so they are written as they are instead of going through
    // save. Without an icon the file is skipped.
    if (const auto icon = AppIcon::png(256)) {
        QFile f(dir + "/icon_256.png");
        if (f.open(QIODevice::WriteOnly)) f.write(*icon);
    }
    // The tray image on a light and a dark panel, enlarged.
    QImage panels(2 * 144, 144, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends this painter before save reads panels.
        QPainter p(&panels);
        const AppIcon::MenuImage m = AppIcon::menuImage();
        for (int i = 0; i < 2; ++i) {
            const QColor bg = i ? QColor(40, 40, 44) : QColor(236, 236, 236);
            p.fillRect(i * 144, 0, 144, 144, bg);
            // The ink is derived from the same colour that fills the panel, so each half shows the
            // image as drawn for that background.
            p.drawImage(QPointF(i * 144, 0), m.image(8, AppIcon::menuInk(bg)));
        }
    }
    save(dir, "menu_image_light_dark.png", panels);
    return 0;
}

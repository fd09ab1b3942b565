// The editor's tool bar, action bar and the swatch pictures they show.
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "editor/palettes.h"
#include "editor/ui/drag_out_view.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/segments.h"
#include "kit/buttons.h"

namespace editor {

namespace {

// Builds the rows of controls above and below the canvas and draws the small pictures their
// segments show. Each drawing function starts from this transparent square, whose side is rounded
// up to whole pixels and is at least 1 (14 points at scale 1.25 give 18 pixels), then scales its
// painter so that it can draw in points. The bars hold no editing state: their controls call back
// into the window, which reads the chosen segment and passes it to the canvas. Both bars must
// exist before the window first syncs its style or undo buttons, because they create the controls
// those steps touch.
QImage blank(double points, double scale) {
    const int side = std::max(1, int(std::ceil(points * scale)));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Both bars: 12 points in from the sides, the 32-point row centred in barH.
QWidget* bar(QLayout* row) {
    auto* holder = new QWidget;
    holder->setFixedHeight(EditorWindow::barH);
    row->setContentsMargins(12, 7, 12, 7);
    holder->setLayout(row);
    return holder;
}

}  // namespace

// The inset of 1 point leaves room for the outline, half of which falls outside the circle: 14
// points give a circle 12 wide.
QImage swatch(const QColor& color, double points, double scale) {
    QImage img = blank(points, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF r = QRectF(0, 0, points, points).adjusted(1, 1, -1, -1);
    p.setBrush(color);
    p.setPen(QPen(QColor(0, 0, 0, 64), 1));
    p.drawEllipse(r);
    return img;
}

QImage dot(double diameter, const QColor& color, double points, double scale) {
    QImage img = blank(points, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(points / 2, points / 2), diameter / 2, diameter / 2);
    return img;
}

// Two or more colours make a gradient; an empty list or a single colour falls through to the
// checkerboard.
QImage gradientSwatch(const std::vector<QColor>& colors, double points, double scale) {
    QImage img = blank(points, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF r = QRectF(0, 0, points, points).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 4, 4);
    if (colors.size() > 1) {
        // −70° with y up: mostly downwards, a little to the right.
        const double a = 70 * M_PI / 180;
        // Qt's y axis points down, so a positive sine already leads downwards and the angle needs
        // no minus sign.
        const QPointF dir(std::cos(a), std::sin(a));
        // Half the square's extent along `dir`, so the first and last colours land exactly on
        // opposite corners. For 18 points the inner side is 16 and this is (0.34 + 0.94) * 16 / 2,
        // about 10.3.
        const double half = (std::abs(dir.x()) * r.width() + std::abs(dir.y()) * r.height()) / 2;
        QLinearGradient g(r.center() - half * dir, r.center() + half * dir);
        // Stops are spread evenly: three colours sit at 0, 0.5 and 1. The branch above rules out a
        // division by zero.
        for (size_t i = 0; i < colors.size(); ++i) g.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
        p.fillPath(path, g);
    } else {
        // Transparent: a checkerboard.
        p.fillPath(path, Qt::white);
        // The clip has to end before the outline is drawn, or the outer half of that line would be
        // cut off.
        p.save();
        p.setClipPath(path);
        const QColor grey(204, 204, 204);
        // Cells of 4 points starting at the 1-point inset. The two loops fill alternate cells from
        // 1 to 17, which is the whole inside of an 18-point swatch.
        for (double x : {1.0, 9.0})
            for (double y : {1.0, 9.0}) p.fillRect(QRectF(x, y, 4, 4), grey);
        for (double x : {5.0, 13.0})
            for (double y : {5.0, 13.0}) p.fillRect(QRectF(x, y, 4, 4), grey);
        p.restore();
    }
    p.setPen(QPen(QColor(0, 0, 0, 51), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return img;
}

// A segment's position doubles as the tool's raw value: choose() selects by rawValue() and
// pickTool() converts back with fromRaw(). The order of allCases() must therefore match the raw
// values.
QWidget* EditorWindow::makeToolBar() {
    std::vector<Segments::Segment> segments;
    for (Tool t : tools::allCases()) {
        const ToolInfo info = tools::info(t);
        segments.push_back({symbolPicture(info.symbol), info.name + "（" + info.key.toUpper() + "）", info.name, 34});
    }
    tools_ = new Segments(std::move(segments));
    // The index is ignored because pickTool() reads the selection from `tools_` itself.
    tools_->onPick = [this](int) { pickTool(); };
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(tools_);
    row->addStretch(1);
    return bar(row);
}

QWidget* EditorWindow::makeActionBar() {
    // Positions here are the colour numbers stored in marks and settings, so reordering the
    // palette recolours what refers to them. Each picture function keeps its own copy of the
    // colour and ignores the foreground it is given.
    std::vector<Segments::Segment> colorSegments;
    for (const MarkColor& c : markColors())
        colorSegments.push_back({[color = c.color](const QColor&, double s) { return swatch(color, 14, s); }, c.name,
                                 c.name, 24});
    colors_ = new Segments(std::move(colorSegments));
    colors_->onPick = [this](int) { pickColor(); };

    std::vector<Segments::Segment> sizeSegments;
    // The position, 0 to 2, is the mark's size step, while the tips and the dots' captions count
    // from 1.
    const double diameters[] = {4, 7, 11};
    for (int i = 0; i < 3; ++i) {
        const QString tip = markSizes()[i] + "（" + QString::number(i + 1) + "）";
        sizeSegments.push_back({[d = diameters[i]](const QColor& fg, double s) { return dot(d, fg, 16, s); }, tip,
                                markSizes()[i], 26});
    }
    sizes_ = new Segments(std::move(sizeSegments));
    // Matches the size step the canvas starts with.
    sizes_->setSelected(1);
    sizes_->onPick = [this](int) { pickSize(); };

    undoButton_ = kit::iconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("戻す（Ctrl+Z）"),
                             [this] { undoMark(); }, false);
    redoButton_ = kit::iconButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("やり直す（Ctrl+Shift+Z）"),
                             [this] { redoMark(); }, false);
    bgButton_ = kit::iconButton(QStringLiteral("photo.artframe"), QStringLiteral("背景（余白・角丸・影）"),
                           [this] { showBackdrop(); }, false);
    dragView_ = new DragOutView;
    // Runs when a drag begins, not when the bar is built, so the file shows the picture as it is
    // then, with open text committed and a pending crop applied.
    dragView_->provide = [this] { return tempFile(); };
    pinButton_ = kit::iconButton(QStringLiteral("pin"), QStringLiteral("画面に浮かべる"), [this] { pinImage(); }, false);
    copyButton_ = kit::iconButton(QStringLiteral("doc.on.doc"), QStringLiteral("コピー（Ctrl+C）"), [this] { copyImage(); },
                             false);
    saveButton_ = kit::iconButton(QStringLiteral("square.and.arrow.down"),
                             QStringLiteral("保存（Ctrl+S）＝元は残して「〜 編集.png」を作る"), [this] { save(); }, true);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(colors_);
    row->addWidget(sizes_);
    // The layout adds its own 6 points once across this gap, which makes 14 between the sizes and
    // the undo button.
    row->addSpacing(14 - 6);
    row->addWidget(undoButton_);
    row->addWidget(redoButton_);
    row->addStretch(1);
    row->addWidget(bgButton_);
    row->addWidget(dragView_);
    row->addWidget(pinButton_);
    row->addWidget(copyButton_);
    row->addWidget(saveButton_);
    return bar(row);
}

}  // namespace editor

// The drawings, on the 24-unit design square of symbols_pen.h. Outlines
// keep to about 2…22 so the heaviest stroke still clears the image edge.
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/symbols_pen.h"

namespace platform::symbols {

namespace {

constexpr double C = 12.0;  // design centre

// Shared parts --------------------------------------------------------------

QPainterPath window(double x1, double y1, double x2, double y2) {
    return roundedRect(x1, y1, x2, y2, 3);
}

void windowWithBar(Pen& pen, double x1, double y1, double x2, double y2) {
    pen.stroke(window(x1, y1, x2, y2));
    pen.stroke(line(x1, y1 + 4.2, x2, y1 + 4.2));
}

// A straight arrow from `from` to `to`, head at `to`.
void arrow(Pen& pen, QPointF from, QPointF to, double head = 6.5) {
    pen.stroke(line(from.x(), from.y(), to.x(), to.y()));
    pen.stroke(arrowHead(to, to - from, head));
}

// The exclamation mark standing in a shape, as strokes or as a cut-out.
QPainterPath bangStem(double top, double bottom) { return line(C, top, C, bottom); }

QPainterPath triangle() { return roundedPolygon({{C, 3.2}, {21.8, 20.2}, {2.2, 20.2}}, 3.0); }

QPainterPath document(double x1, double y1, double x2, double y2) {
    const double fold = 4.0;
    return roundedPolygon({{x1, y1}, {x2 - fold, y1}, {x2, y1 + fold}, {x2, y2}, {x1, y2}}, 2.2);
}

QTransform rotatedAboutCentre(double degrees) {
    return QTransform::fromTranslate(C, C).rotate(degrees).translate(-C, -C);
}

QTransform mirrored() { return QTransform(-1, 0, 0, 1, 2 * C, 0); }

// An open right hand, palm towards the viewer; `tops` are the fingertips'
// centre heights (index to little finger) and `split` how far down the
// fingers stay apart, so one outline serves raised and pointing hands.
QPainterPath hand(std::array<double, 4> tops, double split) {
    const double r = 1.75;                                   // fingertip radius
    const std::array<double, 5> x{6.5, 10, 13.5, 17, 20.5};  // finger edges
    QPainterPath p(QPointF(x[0], 14));
    for (int i = 0; i < 4; ++i) {
        // Each finger rises from the line it shares with the one before.
        p.lineTo(x[i], tops[i]);
        p.arcTo(QRectF(x[i], tops[i] - r, 2 * r, 2 * r), 180, -180);
        if (i < 3) p.lineTo(x[i + 1], std::max(split, tops[i + 1]));
    }
    p.lineTo(x[4], 15);
    p.cubicTo(20.5, 19.5, 17.5, 22, 13.5, 22);
    p.lineTo(11.5, 22);
    p.cubicTo(9.5, 22, 8, 21.2, 6.8, 19.8);
    // The thumb, reaching out to the left.
    p.lineTo(2.9, 14.2);
    p.cubicTo(1.7, 12.4, 3.9, 10.6, 5.3, 12.2);
    p.lineTo(x[0], 14);
    return p;
}

// Glyphs ----------------------------------------------------------------------

void rectangleDashed(Pen& pen) {
    // Rounded corners and one dash in the middle of each side; the gaps are
    // long enough to stay open at the heaviest weight.
    const double x1 = 2.5, y1 = 4.5, x2 = 21.5, y2 = 19.5, r = 2.5, arm = 0.3;
    QPainterPath p;
    // Clockwise: each corner with the direction of travel into and out of it.
    const struct {
        QPointF at, in, out;
    } corners[] = {{{x1, y1}, {0, -1}, {1, 0}},
                   {{x2, y1}, {1, 0}, {0, 1}},
                   {{x2, y2}, {0, 1}, {-1, 0}},
                   {{x1, y2}, {-1, 0}, {0, -1}}};
    for (const auto& c : corners) {
        p.moveTo(c.at - c.in * (r + arm));
        p.lineTo(c.at - c.in * r);
        p.quadTo(c.at, c.at + c.out * r);
        p.lineTo(c.at + c.out * (r + arm));
    }
    p.addPath(line(C - 2.1, y1, C + 2.1, y1));
    p.addPath(line(C - 2.1, y2, C + 2.1, y2));
    p.addPath(line(x1, C - 0.5, x1, C + 0.5));
    p.addPath(line(x2, C - 0.5, x2, C + 0.5));
    pen.stroke(p);
}

void macwindow(Pen& pen) { windowWithBar(pen, 2.5, 4, 21.5, 20); }

void arrowDownToLineCompact(Pen& pen) {
    arrow(pen, {C, 3.5}, {C, 15.5}, 5.5);
    pen.stroke(line(5, 20.5, 19, 20.5));
}

void macwindowOnRectangle(Pen& pen) {
    pen.stroke(window(7, 3, 22, 15));
    pen.cut(window(2, 8.5, 17, 21), pen.width() * 1.2);
    windowWithBar(pen, 2, 8.5, 17, 21);
}

void textViewfinder(Pen& pen) {
    const double a = 5.5;  // bracket arm
    QPainterPath brackets;
    for (QPointF c : {QPointF(2.5, 2.5), QPointF(21.5, 2.5), QPointF(21.5, 21.5), QPointF(2.5, 21.5)}) {
        double dx = c.x() < C ? a : -a, dy = c.y() < C ? a : -a;
        brackets.moveTo(c.x(), c.y() + dy);
        brackets.lineTo(c.x(), c.y() + dy * 0.45);
        brackets.quadTo(c, QPointF(c.x() + dx * 0.45, c.y()));
        brackets.lineTo(c.x() + dx, c.y());
    }
    pen.stroke(brackets);
    pen.stroke(line(7.5, 8.5, 16.5, 8.5));
    pen.stroke(line(7.5, 12, 16.5, 12));
    pen.stroke(line(7.5, 15.5, 13, 15.5));
}

void recordCircle(Pen& pen) {
    pen.stroke(circle(C, C, 9.5));
    pen.fill(circle(C, C, 4.5));
}

void record(Pen& pen) { pen.fill(circle(C, C, 6.5)); }

void pencilTip(Pen& pen) {
    // A pencil leaned with its point at the bottom left: a long body (the
    // long parallel edges are what read as a pencil at small sizes), the
    // end band, the line where the wood was sharpened and the lead filled.
    pen.setTransform(rotatedAboutCentre(45));
    pen.stroke(roundedPolygon({{9, 1.2}, {15, 1.2}, {15, 16}, {C, 22.6}, {9, 16}}, 1.0));
    pen.stroke(line(9, 5, 15, 5));
    // Below a pixel per unit the sharpening line would merge with the lead.
    if (pen.roomy()) pen.stroke(line(9, 16, 15, 16), 0.8);
    pen.fill(roundedPolygon({{10.6, 19.5}, {13.4, 19.5}, {C, 22.6}}, 0.4));
}

void cursorarrow(Pen& pen) {
    pen.stroke(roundedPolygon({{6.5, 2.5}, {18, 14}, {12.6, 14.2}, {15.6, 20.6}, {13, 21.7}, {10, 15.2}, {6.5, 18.8}}, 0.8));
}

void arrowUpRight(Pen& pen) { arrow(pen, {5.5, 18.5}, {18.5, 5.5}, 9); }

void lineDiagonal(Pen& pen) { pen.stroke(line(4.5, 19.5, 19.5, 4.5)); }

void rectangle(Pen& pen) { pen.stroke(roundedRect(2.5, 5, 21.5, 19, 3)); }

void rectangleFill(Pen& pen) { pen.fill(roundedRect(3, 5.5, 21, 18.5, 2.5)); }

void circleGlyph(Pen& pen) { pen.stroke(circle(C, C, 9.5)); }

void scribble(Pen& pen) {
    QPainterPath p(QPointF(3, 17.5));
    p.cubicTo(4.5, 11, 6.5, 5.5, 8.5, 5.5);
    p.cubicTo(11, 5.5, 8.5, 18.5, 11.5, 18.5);
    p.cubicTo(14, 18.5, 13.5, 8.5, 16, 8.5);
    p.cubicTo(18, 8.5, 17.5, 16, 21, 15);
    pen.stroke(p);
}

void highlighter(Pen& pen) {
    // A chisel-tipped marker leaning right, over the line it has drawn.
    QTransform lean = rotatedAboutCentre(35);
    pen.setTransform(lean);
    pen.stroke(roundedPolygon({{8.5, 1.5}, {15.5, 1.5}, {15.5, 11}, {13.5, 14}, {10.5, 14}, {8.5, 11}}, 1.2));
    pen.fill(roundedPolygon({{10.7, 14.6}, {13.3, 14.6}, {13.3, 17}, {10.7, 18.6}}, 0.5));
    pen.setTransform({});
    pen.stroke(line(3, 21.5, 10.5, 21.5));
}

void textformat(Pen& pen) {
    // "Aa": a capital and a small letter side by side.
    pen.stroke(polyline({{2.5, 19}, {8, 5}, {13.5, 19}}));
    pen.stroke(line(4.6, 14, 11.4, 14));
    pen.stroke(circle(17.8, 15.8, 3.2));
    pen.stroke(line(21, 11.5, 21, 19));
}

void numberOneCircle(Pen& pen) {
    pen.stroke(circle(C, C, 9.5));
    pen.stroke(polyline({{9.3, 9.2}, {12.6, 6.8}, {12.6, 17.2}}));
}

void squareGrid3x3Fill(Pen& pen) {
    // Cells grow with the weight, like a bolder font, and the gaps shrink;
    // the pitch is five pixels at 14 pt.
    const double pitch = 7.5, half = 1.2;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            double cx = C + i * pitch, cy = C + j * pitch;
            pen.fill(roundedRect(cx - half, cy - half, cx + half, cy + half, 0));
        }
}

void drop(Pen& pen) {
    QPainterPath p(QPointF(C, 2.5));
    p.cubicTo(9.5, 6.5, 5.5, 10.5, 5.5, 14.5);
    p.arcTo(QRectF(5.5, 8, 13, 13), 180, 180);
    p.cubicTo(18.5, 10.5, 14.5, 6.5, C, 2.5);
    p.closeSubpath();
    pen.stroke(p);
}

void lightMax(Pen& pen) {
    pen.stroke(circle(C, C, 4.2));
    QPainterPath rays;
    for (int i = 0; i < 8; ++i) {
        double a = qDegreesToRadians(i * 45.0);
        rays.addPath(line(C + 7.3 * std::cos(a), C + 7.3 * std::sin(a), C + 9.8 * std::cos(a), C + 9.8 * std::sin(a)));
    }
    pen.stroke(rays);
}

void crop(Pen& pen) {
    pen.stroke(polyline({{6.5, 2.5}, {6.5, 17.5}, {21.5, 17.5}}));
    pen.stroke(polyline({{2.5, 6.5}, {17.5, 6.5}, {17.5, 21.5}}));
}

void checkmark(Pen& pen) { pen.stroke(polyline({{4.5, 12.8}, {9.5, 18.2}, {19.5, 5.8}})); }

void checkmarkCircle(Pen& pen) {
    pen.stroke(circle(C, C, 9.5));
    pen.stroke(polyline({{8, 12.3}, {11, 15.4}, {16.2, 8.6}}));
}

void exclamationmarkTriangle(Pen& pen) {
    pen.stroke(triangle());
    pen.stroke(bangStem(9.2, 13.6));
    pen.dot({C, 16.8}, pen.width() * 0.7);
}

void exclamationmarkTriangleFill(Pen& pen) {
    pen.fill(triangle());
    pen.cut(bangStem(9.2, 13.6), pen.width() * 0.5);
    pen.cut(circle(C, 16.8, pen.width() * 0.7), 0);
}

void exclamationmarkCircle(Pen& pen) {
    pen.stroke(circle(C, C, 9.5));
    pen.stroke(bangStem(7, 12.8));
    pen.dot({C, 16.4}, pen.width() * 0.7);
}

void docOnClipboard(Pen& pen) {
    pen.stroke(roundedRect(4.5, 4, 19.5, 21.5, 2.5));
    pen.cut(roundedRect(8.5, 2.3, 15.5, 5.7, 1.2), pen.width() * 0.8);
    pen.fill(roundedRect(9, 2.6, 15, 5.4, 1));
    pen.stroke(line(8.5, 10.5, 15.5, 10.5));
    pen.stroke(line(8.5, 14, 15.5, 14));
    pen.stroke(line(8.5, 17.5, 12.5, 17.5));
}

void docOnDoc(Pen& pen) {
    pen.stroke(document(8.5, 2.5, 21, 17));
    pen.cut(document(3, 7, 15.5, 21.5), pen.width() * 1.2);
    pen.stroke(document(3, 7, 15.5, 21.5));
}

void handRaised(Pen& pen) { pen.stroke(hand({6.2, 4.4, 5.2, 7.6}, 12)); }

void handDraw(Pen& pen) {
    // A hand pointing up at the right, and the trail its fingertip has drawn.
    pen.setTransform(QTransform::fromTranslate(C + 3.6, C + 1.8).scale(0.76, 0.76).translate(-C, -C));
    pen.stroke(hand({4.5, 11.6, 12.2, 13}, 12));
    pen.setTransform({});
    QPainterPath trail(QPointF(2.5, 10));
    trail.cubicTo(2.7, 6, 4, 3, 5.5, 3);
    trail.cubicTo(7.3, 3, 6.6, 7.4, 8.3, 7.4);
    trail.cubicTo(9.1, 7.4, 9.6, 6.6, 9.9, 5.8);
    pen.stroke(trail);
}

void folder(Pen& pen) {
    pen.stroke(roundedPolygon({{2.5, 4.5}, {9, 4.5}, {11.2, 7}, {21.5, 7}, {21.5, 19.5}, {2.5, 19.5}}, 2.2));
    pen.stroke(line(2.5, 10, 21.5, 10));
}

void gearshape(Pen& pen) {
    const int teeth = 8;
    const double outer = 10, inner = 7.1;
    QPainterPath p;
    for (int i = 0; i < teeth; ++i) {
        double a = 360.0 / teeth * i;
        // Tooth edges at ±8° (tip) and ±14° (root) around the tooth's axis.
        double pts[4][2] = {{a - 14, inner}, {a - 8, outer}, {a + 8, outer}, {a + 14, inner}};
        for (auto& [deg, r] : pts) {
            QPointF q(C + r * std::cos(qDegreesToRadians(deg)), C + r * std::sin(qDegreesToRadians(deg)));
            if (p.elementCount() == 0) p.moveTo(q);
            else p.lineTo(q);
        }
    }
    p.closeSubpath();
    pen.stroke(p);
    pen.stroke(circle(C, C, 3.2));
}

void power(Pen& pen) {
    pen.stroke(arc(C, 13, 8.5, 125, 290));
    pen.stroke(line(C, 2.5, C, 11.5));
}

void questionmark(Pen& pen) {
    QPainterPath p(QPointF(7, 8));
    p.cubicTo(7, 4.8, 9.2, 3, C, 3);
    p.cubicTo(14.8, 3, 17, 4.8, 17, 7.6);
    p.cubicTo(17, 11, C, 11.4, C, 15);
    pen.stroke(p);
    pen.dot({C, 19.7}, pen.width() * 0.75);
}

void xmark(Pen& pen) {
    pen.stroke(line(5.5, 5.5, 18.5, 18.5));
    pen.stroke(line(18.5, 5.5, 5.5, 18.5));
}

void playFill(Pen& pen) { pen.fill(roundedPolygon({{7.5, 4.5}, {19.5, C}, {7.5, 19.5}}, 1.8)); }

void pauseFill(Pen& pen) {
    pen.fill(roundedRect(6.5, 5, 8.8, 19, 0.8));
    pen.fill(roundedRect(15.2, 5, 17.5, 19, 0.8));
}

void stopFill(Pen& pen) { pen.fill(roundedRect(5.5, 5.5, 18.5, 18.5, 2)); }

void arrowDown(Pen& pen) { arrow(pen, {C, 3.5}, {C, 20.5}); }

void arrowRight(Pen& pen) {
    pen.setTransform(rotatedAboutCentre(-90));
    arrowDown(pen);
}

void arrowUturnBackward(Pen& pen) {
    QPainterPath p(QPointF(3.5, 8.5));
    p.lineTo(15, 8.5);
    p.arcTo(QRectF(9.5, 8.5, 11, 11), 90, -180);
    p.lineTo(9.5, 19.5);
    pen.stroke(p);
    pen.stroke(arrowHead({3.5, 8.5}, {-1, 0}, 5.5));
}

void arrowUturnForward(Pen& pen) {
    pen.setTransform(mirrored());
    arrowUturnBackward(pen);
}

void arrowCounterclockwise(Pen& pen) {
    // The circle opens at the top; the head turns the way the hands of a
    // clock do not.
    const double r = 8, cy = 13.3, start = 108;
    pen.stroke(arc(C, cy, r, start - 300, 300));
    const double a = qDegreesToRadians(start);
    QPointF tip(C + r * std::cos(a), cy - r * std::sin(a));
    pen.stroke(arrowHead(tip, QPointF(-std::sin(a), -std::cos(a)), 4.6));
}

void squareAndArrowDown(Pen& pen) {
    QPainterPath box(QPointF(8.5, 9));
    box.lineTo(7, 9);
    box.quadTo(4.5, 9, 4.5, 11.5);
    box.lineTo(4.5, 19);
    box.quadTo(4.5, 21.5, 7, 21.5);
    box.lineTo(17, 21.5);
    box.quadTo(19.5, 21.5, 19.5, 19);
    box.lineTo(19.5, 11.5);
    box.quadTo(19.5, 9, 17, 9);
    box.lineTo(15.5, 9);
    pen.stroke(box);
    arrow(pen, {C, 2.5}, {C, 15}, 4.5);
}

void trayAndArrowDown(Pen& pen) {
    pen.stroke(roundedPolygon({{2.5, 13}, {8.2, 13}, {9.4, 16}, {14.6, 16}, {15.8, 13}, {21.5, 13}, {21.5, 21}, {2.5, 21}},
                              2));
    arrow(pen, {C, 2.5}, {C, 11}, 4.5);
}

void photoArtframe(Pen& pen) {
    pen.stroke(roundedRect(2.5, 3.5, 21.5, 20.5, 2));
    pen.stroke(roundedRect(6.5, 7.5, 17.5, 16.5, 0.8));
    if (pen.roomy()) pen.stroke(polyline({{6.5, 16.5}, {10, 12.5}, {13, 15}, {14.8, 13.4}, {17.5, 16.5}}), 0.8);
}

void pin(Pen& pen) {
    pen.stroke(roundedPolygon({{8.2, 2.5}, {15.8, 2.5}, {14.6, 9.8}, {18.2, 13.6}, {5.8, 13.6}, {9.4, 9.8}}, 1.2));
    pen.stroke(line(C, 13.6, C, 21.5));
}

void pencil(Pen& pen) {
    // Drawn upright, then leaned so the point is at the bottom left.
    pen.setTransform(rotatedAboutCentre(45));
    pen.stroke(roundedPolygon({{9.3, 0.5}, {14.7, 0.5}, {14.7, 17.5}, {C, 23}, {9.3, 17.5}}, 1.2));
    pen.stroke(line(9.3, 4.5, 14.7, 4.5));
}

void keyboard(Pen& pen) {
    pen.stroke(roundedRect(2, 5.5, 22, 18.5, 2.5));
    // Four keys a row where there is room, three where dots would merge.
    const double r = pen.width() * 0.55;
    const std::initializer_list<double> wide{6.0, 10.0, 14.0, 18.0}, narrow{7.0, C, 17.0};
    for (double x : pen.roomy() ? wide : narrow) {
        pen.dot({x, 9.4}, r);
        pen.dot({x, 12.3}, r);
    }
    pen.stroke(line(8.5, 15.2, 15.5, 15.2));
}

void photo(Pen& pen) {
    pen.stroke(roundedRect(2.5, 4, 21.5, 20, 2.5));
    pen.stroke(polyline({{3.5, 18.6}, {8.7, 12.6}, {12.6, 16.6}, {15.2, 14}, {20.6, 19.2}}));
    pen.dot({16, 9}, pen.width() * 0.9);
}

void command(Pen& pen) {
    const double a = 9, b = 15, r = 3;
    QPainterPath p;
    p.addPath(line(a, a - r, a, b + r));
    p.addPath(line(b, a - r, b, b + r));
    p.addPath(line(a - r, a, b + r, a));
    p.addPath(line(a - r, b, b + r, b));
    p.addPath(arc(a - r, a - r, r, 0, 270));
    p.addPath(arc(b + r, a - r, r, 180, -270));
    p.addPath(arc(a - r, b + r, r, 0, -270));
    p.addPath(arc(b + r, b + r, r, 180, 270));
    pen.stroke(p);
}

constexpr Glyph table[] = {
    {"rectangle.dashed", rectangleDashed},
    {"macwindow", macwindow},
    {"arrow.down.to.line.compact", arrowDownToLineCompact},
    {"macwindow.on.rectangle", macwindowOnRectangle},
    {"text.viewfinder", textViewfinder},
    {"record.circle", recordCircle},
    {"record", record},
    {"pencil.tip", pencilTip},
    {"cursorarrow", cursorarrow},
    {"arrow.up.right", arrowUpRight},
    {"line.diagonal", lineDiagonal},
    {"rectangle", rectangle},
    {"rectangle.fill", rectangleFill},
    {"circle", circleGlyph},
    {"scribble", scribble},
    {"highlighter", highlighter},
    {"textformat", textformat},
    {"1.circle", numberOneCircle},
    {"square.grid.3x3.fill", squareGrid3x3Fill},
    {"drop", drop},
    {"light.max", lightMax},
    {"crop", crop},
    {"checkmark", checkmark},
    {"checkmark.circle", checkmarkCircle},
    {"exclamationmark.triangle", exclamationmarkTriangle},
    {"exclamationmark.triangle.fill", exclamationmarkTriangleFill},
    {"exclamationmark.circle", exclamationmarkCircle},
    {"doc.on.clipboard", docOnClipboard},
    {"doc.on.doc", docOnDoc},
    {"hand.raised", handRaised},
    {"hand.draw", handDraw},
    {"folder", folder},
    {"gearshape", gearshape},
    {"power", power},
    {"questionmark", questionmark},
    {"xmark", xmark},
    {"play.fill", playFill},
    {"pause.fill", pauseFill},
    {"stop.fill", stopFill},
    {"arrow.down", arrowDown},
    {"arrow.right", arrowRight},
    {"arrow.uturn.backward", arrowUturnBackward},
    {"arrow.uturn.forward", arrowUturnForward},
    {"arrow.counterclockwise", arrowCounterclockwise},
    {"square.and.arrow.down", squareAndArrowDown},
    {"tray.and.arrow.down", trayAndArrowDown},
    {"photo.artframe", photoArtframe},
    {"pin", pin},
    {"pencil", pencil},
    {"keyboard", keyboard},
    {"photo", photo},
    {"command", command},
};

}  // namespace

std::span<const Glyph> glyphs() { return table; }

}  // namespace platform::symbols

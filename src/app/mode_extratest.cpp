// The installation's own checks beyond stitching: the editor's drawing, its
// undo and crop, the movie writer read back through a player's decoder, and
// the settings, each on private stores so the user's own settings are never
// touched.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/modes.h"
#include "editor/annotate.h"
#include "editor/backdrop.h"
#include "editor/ui/canvas_view.h"
#include "output/save_folder.h"
#include "platform/file_write.h"
#include "platform/image.h"
#include "platform/preferences.h"
#include "platform/settings_store.h"
#include "record/movie_reader.h"
#include "record/movie_writer.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"

namespace app {
namespace {

// One named check; the runner prints the name beside the result.
struct Check {
    const char* name;
    std::function<QString(const QString& dir)> run;  // empty when it passed, else what went wrong
};

// A sample picture with text-like rows and flat areas, as a capture has.
QImage samplePicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(246, 246, 248));
    QPainter p(&img);
    p.fillRect(0, 0, w, 36, QColor(52, 120, 200));
    // Bar widths vary with position, from 18 to 28 pixels, so rows are not copies of each other:
    // at x 20, y 60 the remainder of 200 by 11 is 2, giving 26.
    for (int y = 60; y + 10 < h; y += 22)
        for (int x = 20; x < w - 40; x += 37) p.fillRect(x, y, 28 - (x * 7 + y) % 11, 9, QColor(40, 40, 44));
    return img;
}

// False when either the encoding or the writing fails; the write is not tried without encoded
// bytes.
bool save(const QImage& picture, const QString& path) {
    const auto bytes = platform::image::encodePng(picture);
    return bytes && platform::writeFileAtomically(path, *bytes);
}

// Mean difference per colour channel, on a scale of 0 to 255: pixels that differ by 30 in red
// alone give 10. The rectangle has to lie inside both pictures, and an empty one gives 0.
double meanDifference(const QImage& a, const QImage& b, const QRect& r) {
    double sum = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++n;
        }
    return n ? sum / (3.0 * n) : 0;
}

// Draws each kind of mark alone on a fresh sample and measures the change in the area where it
// should show, so a failure names the kind. Then all of them are drawn on one picture, which is
// saved for looking at; its pixels are not compared.
QString editorMarks(const QString& dir) {
    const QImage base = samplePicture(480, 320);
    struct Kind {
        const char* name;
        Shape shape;
        // Where the change is measured, which need not be the shape's own rectangle: spot is 80 ×
        // 60 but is measured over the whole picture.
        QRect where;
    };
    const std::vector<Kind> kinds = {
        {"arrow", shape::Arrow{{40, 80}, {200, 150}}, {40, 80, 160, 70}},
        {"line", shape::Line{{40, 200}, {200, 200}}, {40, 196, 160, 8}},
        {"box", shape::Box{QRectF(240, 60, 120, 80)}, {238, 58, 124, 84}},
        {"fill", shape::Fill{QRectF(380, 60, 60, 60)}, {380, 60, 60, 60}},
        {"oval", shape::Oval{QRectF(240, 170, 120, 70)}, {240, 170, 120, 70}},
        {"pen", shape::Pen{{{30, 260}, {80, 280}, {130, 250}}}, {30, 246, 100, 38}},
        {"marker", shape::Marker{{{150, 270}, {300, 270}}}, {150, 262, 150, 16}},
        {"text", shape::Text{{320, 260}, "注釈 Ab"}, {320, 260, 100, 30}},
        {"number", shape::Number{{430, 170}, 3}, {415, 155, 30, 30}},
        {"mosaic", shape::Mosaic{QRectF(20, 50, 100, 40)}, {20, 50, 100, 40}},
        {"blur", shape::Blur{QRectF(130, 50, 100, 40)}, {130, 50, 100, 40}},
        {"spot", shape::Spot{QRectF(150, 100, 80, 60)}, {0, 0, 480, 320}},
    };
    std::vector<Mark> all;
    for (const Kind& k : kinds) {
        const auto one = Annotate::render(base, {Mark{k.shape, 1, 1}}, Backdrop{}, 1);
        if (!one) return QStringLiteral("%1 could not be drawn").arg(k.name);
        if (meanDifference(*one, base, k.where) < 1.0) return QStringLiteral("%1 left its area unchanged").arg(k.name);
        all.push_back({k.shape, 1, 1});
    }
    const auto together = Annotate::render(base, all, Backdrop{}, 1);
    if (!together || !save(*together, dir + "/editor_marks.png")) return "the marks together could not be written";
    return {};
}

QString editorBackdrop(const QString& dir) {
    const QImage base = samplePicture(320, 200);
    const Backdrop b{true, 48, 2, true, true};
    const auto out = Annotate::render(base, {}, b, 2);
    // The margin of 48 comes out as 96 pixels on each side, so 320 × 200 becomes 512 × 392.
    const QSize expected(320 + 2 * 96, 200 + 2 * 96);
    if (!out) return "the backdrop could not be drawn";
    if (out->size() != expected)
        return QStringLiteral("size %1×%2, expected %3×%4").arg(out->width()).arg(out->height())
            .arg(expected.width()).arg(expected.height());
    // One point lies in the margin and the other at the centre of the picture, (256, 196). That is
    // sample point (160, 100), plain ground between the bars at y 82 and y 104, so the comparison
    // does not depend on a bar's colour.
    const QRgb corner = out->pixel(2, 2), inside = out->pixel(96 + 160, 96 + 100);
    if (corner == inside) return "the margin is not filled";
    if (!save(*out, dir + "/editor_backdrop.png")) return "the sample could not be written";
    return {};
}

// Two marks on a 600 × 500 sample, cropped to 400 × 300 through the canvas:
// the marks move with the crop, and undo and redo go across it.
QString editorUndoCrop(const QString& dir) {
    editor::CanvasView canvas(samplePicture(600, 500), 1, 800);
    const Mark box{shape::Box{QRectF(150, 150, 100, 80)}, 1, 1};
    const Mark arrow{shape::Arrow{{120, 380}, {300, 200}}, 2, 1};
    canvas.add(box);
    canvas.add(arrow);
    if (canvas.marks() != std::vector<Mark>{box, arrow}) return "the marks were not added";
    canvas.undo();
    if (canvas.marks() != std::vector<Mark>{box}) return "undo did not take the last mark back";
    canvas.redo();
    if (canvas.marks() != std::vector<Mark>{box, arrow}) return "redo did not bring it again";
    // setCrop only marks the area; the picture is checked after applyCrop.
    canvas.setCrop(QRectF(100, 100, 400, 300));
    canvas.applyCrop();
    if (canvas.base().size() != QSize(400, 300))
        return QStringLiteral("cropped to %1×%2, not 400×300").arg(canvas.base().width()).arg(canvas.base().height());
    // The crop starts at (100, 100), so the box moves from (150, 150) to (50, 50) and keeps its
    // size.
    const Mark movedBox{shape::Box{QRectF(50, 50, 100, 80)}, 1, 1};
    if (canvas.marks().empty() || canvas.marks()[0] != movedBox) return "the marks did not move with the crop";
    const auto cropped = Annotate::render(canvas.base(), canvas.marks(), Backdrop{}, 1);
    if (!cropped || !save(*cropped, dir + "/editor_crop.png")) return "the cropped picture could not be written";
    // One undo has to bring back both the picture and the marks' old places, so the crop counts as
    // a single step.
    canvas.undo();
    if (canvas.base().size() != QSize(600, 500) || canvas.marks() != std::vector<Mark>{box, arrow})
        return "undo did not restore the picture before the crop";
    canvas.redo();
    if (canvas.base().size() != QSize(400, 300)) return "redo did not crop again";
    return {};
}

// A square moving across a gradient, one position a frame, so every frame differs.
QImage animationFrame(int i) {
    QImage img(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Dividing by 319 and 239, the last column and row, makes the gradient run the full 0 to
        // 255.
        for (int x = 0; x < img.width(); ++x) row[x] = qRgb(x * 255 / 319, y * 255 / 239, 128);
    }
    QPainter p(&img);
    // The last frame, 59, puts the left edge at 246 and the right at 306, still inside the 320
    // pixels.
    p.fillRect(10 + i * 4, 90, 60, 60, QColor(220, 40, 40));
    return img;
}

// Writes 60 generated frames at 30 a second, reads the file back and compares codec, size, frame
// count, length, pixels and times. The frames are generated again for the comparison, so
// animationFrame must give the same picture for the same number.
QString recording(const QString& dir) {
    const QString path = dir + "/recording.mp4";
    // A file left from an earlier run must not be taken for this run's result.
    QFile::remove(path);
    auto made = record::MovieWriter::create(path, 320, 240);
    if (auto* error = std::get_if<record::MovieError>(&made)) return "the movie could not be created: " + error->message;
    auto& writer = *std::get<std::unique_ptr<record::MovieWriter>>(made);
    constexpr int count = 60;
    for (int i = 0; i < count; ++i) writer.append(animationFrame(i), record::MediaTime::make(i, 30));
    bool complete = false;
    // The flag is read straight after this call, so the check passes only if finish reports before
    // it returns.
    writer.finish(record::MediaTime::make(count, 30), [&](bool ok) { complete = ok; });
    if (!complete) return "the movie was not completed";
    const record::DecodedMovie movie = record::readMovie(path);
    if (!movie.opened) return "the movie does not open";
    if (movie.codec != "h264" || movie.size != QSize(320, 240))
        return QStringLiteral("%1 %2×%3").arg(movie.codec).arg(movie.size.width()).arg(movie.size.height());
    // More frames than were written are accepted, but fewer would make the loop below read past
    // the end.
    if (movie.frames.size() < size_t(count)) return QStringLiteral("%1 of %2 frames decode").arg(movie.frames.size()).arg(count);
    if (std::abs(movie.duration - 2.0) > 0.05) return QStringLiteral("lasts %1 s, not 2 s").arg(movie.duration);
    for (int i = 0; i < count; ++i) {
        const double d = meanDifference(movie.frames[size_t(i)], animationFrame(i), QRect(0, 0, 320, 240));
        // H.264 as used here need not give back exact pixels, so a mean of up to 6 levels is
        // allowed.
        if (d > 6) return QStringLiteral("frame %1 differs from its source by %2 levels").arg(i).arg(d, 0, 'f', 1);
        // Times may be off by 2 ms at most: frame 45 has to be within that of 1.5 s.
        if (std::abs(movie.times[size_t(i)] - i / 30.0) > 0.002) return QStringLiteral("frame %1 is out of time").arg(i);
    }
    return {};
}

// Starts from the defaults and follows one key from command 1 to command 2, then removes it and
// resets. A key belongs to one command at a time, and set returns the commands that lost theirs.
QString settingsKeys(const QString&) {
    Shortcuts::resetAll();
    const auto area = Shortcuts::combo(1);
    if (!area) return "the area command has no default key";
    const auto lost = Shortcuts::set(2, area);
    if (lost != std::vector<uint32_t>{1} || Shortcuts::combo(1) || Shortcuts::combo(2) != area)
        return "a key given to a second command was not taken from the first";
    Shortcuts::set(2, std::nullopt);
    if (Shortcuts::combo(2)) return "a removed key came back";
    Shortcuts::resetAll();
    if (Shortcuts::combo(1) != area) return "reset did not restore the default";
    return {};
}

QString settingsSystemKeys(const QString&) {
    // The separate domain and the switched-off applying come before the first change, so they
    // cover all the switching below.
    SystemKeys::setDomain("com.kirune.extratest.symbolichotkeys");
    SystemKeys::setApplyNow(false);
    const bool before = SystemKeys::anyEnabled();
    SystemKeys::setEnabled(false);
    if (SystemKeys::anyEnabled()) return "the desktop's keys stayed on";
    SystemKeys::setEnabled(true);
    // Compared with the state at the start, not with true: where no key was enabled before, none
    // may be enabled afterwards.
    if (SystemKeys::anyEnabled() != before) return "switching back did not restore the keys";
    return {};
}

QString settingsSaveFolder(const QString& dir) {
    SaveFolder::setHomeForTesting(dir + "/home");
    const QString chosen = dir + "/chosen";
    QDir().mkpath(chosen);
    SaveFolder::set(chosen);
    if (SaveFolder::url() != chosen) return "a chosen folder is not used";
    // The folder goes while the setting still names it, so url has to fall back and isMissing has
    // to report it.
    QDir(chosen).removeRecursively();
    if (SaveFolder::url() != SaveFolder::standard() || !SaveFolder::isMissing())
        return "a vanished folder does not fall back to the standard one";
    SaveFolder::set(std::nullopt);
    if (SaveFolder::isCustom()) return "resetting the folder left a choice";
    return {};
}

}  // namespace

// Prepares the output folder and the private stores, then runs every check and returns 0 only when
// all pass. The stores and environment variables must be in place before the application object
// and the checks, which may read them.
int runExtraTest(const std::optional<QString>& dir) {
    // Line buffering sends each result out as it is printed, even into a pipe, so earlier results
    // survive a check that crashes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QString out = dir.value_or(QDir::tempPath() + "/kirune-extratest");
    if (out.isEmpty() || !QDir().mkpath(out) || !QFileInfo(out).isDir()) {
        std::fprintf(stderr, "kirune-shot: --extratest: 出力先を作れません: \"%s\"\n", qPrintable(out));
        return 1;
    }
    out = QFileInfo(out).absoluteFilePath();
    // Every store the checks touch lives in a folder of their own, removed at the end.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "kirune-shot: --extratest: no temporary folder\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + "/config"));
    platform::setSettings(std::make_shared<platform::MemorySettings>());
    platform::setPreferences(platform::filePreferences());

    // QApplication keeps references to argc and argv, so these locals are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "kirune-shot";
    char* argv[] = {name, nullptr};
    // Must be set before QApplication is built, which picks its platform then; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const std::vector<Check> checks = {
        {"editor.marks", editorMarks},       {"editor.backdrop", editorBackdrop},
        {"editor.undoCrop", editorUndoCrop},
        {"record.movie", recording},         {"settings.keys", settingsKeys},
        {"settings.systemKeys", settingsSystemKeys}, {"settings.saveFolder", [&](const QString&) {
             // Uses the scratch folder, not the output folder it is handed, because it creates and
             // deletes folders that nobody needs to see.
             return settingsSaveFolder(scratch.path());
         }},
    };
    int failed = 0;
    for (const Check& c : checks) {
        // A failed check does not stop the rest; with one failure among the seven the summary
        // reads 6 / 7.
        const QString why = c.run(out);
        if (!why.isEmpty()) ++failed;
        std::printf("%s %s%s\n", why.isEmpty() ? "OK  " : "NG  ", c.name, why.isEmpty() ? "" : qPrintable(" | " + why));
    }
    std::printf("%d / %d 合格 (%s)\n", int(checks.size()) - failed, int(checks.size()), qPrintable(out));
    return failed == 0 ? 0 : 1;
}

}  // namespace app

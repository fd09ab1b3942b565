// PNG files of real screens: ours beside those of the other screenshot
// programs (scripts/install-bench-peers.sh installs them), each screen shown
// on the X display at the display's size and taken by every program in turn.
// Per screen: our bytes, encode wall and CPU time (medians after a warm-up,
// all cores and one thread); each peer's bytes, wall and CPU time of the
// whole program (medians of its runs), whether its pixels are ours; and our
// size over the smallest peer's. A blank screen first gives each program's
// cost without pixels worth encoding: the peer's CPU on a screen less that
// is what its encoder spent. `taskset -c 0,1` gives the two-core figures;
// XVFB_SCREEN=3840x2160x24 (scripts/xdisplay.sh) the 4K ones.
// `--keep DIR` also writes the grabbed screens there.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QColorSpace>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/image.h"
#include "platform/png_writer.h"
#include "platform/x11/connection.h"
#include "platform/x11/grabber.h"

namespace {

using platform::x11::Connection;

// Both run counts are odd, so v[v.size() / 2] in median() is the true middle value: index 7 of 15,
// index 1 of 3.
constexpr int kRuns = 15;
constexpr int kPeerRuns = 3;

// The totals only grow, so callers take a reading before and after and subtract. RUSAGE_SELF sums
// the threads of this process; RUSAGE_CHILDREN counts a child only once it has ended and been
// waited for.
double cpuMs(int who) {
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A 4K screen shows the same desktop at twice the scale, as its users set it:
// Qt's windows by QT_SCALE_FACTOR, xterm's font by its size.
int gScale = 1;
// Device pixels, not Qt's units: 1920x1080 at scale 1, 3840x2160 at scale 2. Valid only once main
// has set gScale.
QSize pixelSize() { return QSize(1920, 1080) * gScale; }

// args is a function because the output path is made up at run time; it returns the arguments that
// make the program take the full screen into that file.
struct Peer {
    const char* name;
    QString program;
    std::function<QStringList(const QString& file)> args;
};

// Built on the first call and kept until exit, so the Peer pointers that main collects in
// `present` stay valid.
const std::vector<Peer>& peers() {
    static const std::vector<Peer> list = {
        {"import", "import", [](const QString& f) { return QStringList{"-window", "root", f}; }},
        {"scrot", "scrot", [](const QString& f) { return QStringList{"-o", f}; }},
        {"maim", "maim", [](const QString& f) { return QStringList{"--hidecursor", f}; }},
        {"flameshot", "flameshot", [](const QString& f) { return QStringList{"full", "-p", f}; }},
    };
    return list;
}

// Runs the event loop instead of sleeping, because the staged widgets live in this process and
// would not be mapped or painted otherwise.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The root window's full area as an image with its own pixels, or a null image when the grab
// fails.
QImage grabRoot(platform::x11::Grabber& grabber, const Connection& c) {
    auto img = grabber.grab(c.root(), QRect(0, 0, c.screen()->width_in_pixels, c.screen()->height_in_pixels), 24);
    return img ? img->copy() : QImage();
}

// Waits until the screen has changed from `before` and three grabs in a
// row agree: windows mapped, drawn and still.
QImage stableScreen(platform::x11::Grabber& grabber, const Connection& c, const QImage& before) {
    QImage last;
    int same = 0;
    QElapsedTimer t;
    t.start();
    // After 15 s the last grab is returned even if the screen never changed or never came to rest,
    // so a stage that shows nothing delays the run but does not hang it.
    while (t.elapsed() < 15000) {
        settle(150);
        QImage now = grabRoot(grabber, c);
        // Counts grabs equal to the one before them. With A as the old screen, grabs A, B, B, B
        // give 0, 0, 1, 2 and the loop ends; a still screen that equals `before` stays at 0, so a
        // window slow to appear is waited for.
        same = now == last && now != before ? same + 1 : 0;
        last = now;
        if (same >= 2) break;
    }
    return last;
}

// The desktop's wallpaper: a pixmap as the root's background, announced
// the way desktops announce it.
void setWallpaper(const Connection& c, const QImage& picture) {
    // RGB32 has four bytes a pixel and no padding between rows, so the scan lines can be sent as
    // they are as depth 24 Z-pixmap data.
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    xcb_connection_t* x = c.get();
    const xcb_pixmap_t pm = xcb_generate_id(x);
    xcb_create_pixmap(x, 24, pm, c.root(), uint16_t(img.width()), uint16_t(img.height()));
    const xcb_gcontext_t gc = xcb_generate_id(x);
    xcb_create_gc(x, gc, pm, 0, nullptr);
    // Sent in strips because the X server limits the length of a request. 1080 rows make 16 strips
    // of 64 and a last one of 56, which std::min cuts to size.
    for (int y = 0; y < img.height(); y += 64) {
        const int h = std::min(64, img.height() - y);
        xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, pm, gc, uint16_t(img.width()), uint16_t(h), 0, int16_t(y), 0, 24,
                      uint32_t(img.bytesPerLine() * h), img.constScanLine(y));
    }
    // The server keeps the background without the id, but the two properties below hand that id to
    // other clients, so the pixmap is not freed here.
    xcb_change_window_attributes(x, c.root(), XCB_CW_BACK_PIXMAP, &pm);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, c.root(), c.atom(name), XCB_ATOM_PIXMAP, 32, 1, &pm);
    // Width and height 0 mean the rest of the window. Changing the background attribute repaints
    // nothing by itself; this clear makes the new picture appear.
    xcb_clear_area(x, 0, c.root(), 0, 0, 0, 0);
    xcb_free_gc(x, gc);
    // No reply is awaited here, so the requests could stay in xcb's buffer without the flush.
    xcb_flush(x);
}

// Undoes setWallpaper: a plain black background replaces the pixmap, and both properties go so
// that no client follows an id that is no longer the wallpaper.
void clearWallpaper(const Connection& c) {
    const uint32_t black = c.screen()->black_pixel;
    xcb_change_window_attributes(c.get(), c.root(), XCB_CW_BACK_PIXEL, &black);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) xcb_delete_property(c.get(), c.root(), c.atom(name));
    xcb_clear_area(c.get(), 0, c.root(), 0, 0, 0, 0);
    xcb_flush(c.get());
}

QString photo(const char* name) { return QStringLiteral("/usr/share/backgrounds/mate/") + name; }

// Fills `size` without distortion and crops the overhang evenly. A 4000x3000 photo for 1920x1080
// is scaled to 1920x1440, then loses 180 rows at the top and 180 at the bottom. An unreadable file
// gives a null image.
QImage cover(const QString& file, QSize size) {
    QImage img(file);
    if (img.isNull()) return {};
    img = img.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return img.copy(QRect(QPoint((img.width() - size.width()) / 2, (img.height() - size.height()) / 2), size));
}

QString licenceText() {
    QFile f("/usr/share/common-licenses/GPL-3");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("GPL-3 not found");
}

QWidget* fullScreen(QWidget* w) {
    // Bypassing the window manager keeps it from adding a frame or moving the window, so the
    // widget covers the screen exactly. The flags come before show() because setting them hides a
    // visible widget.
    w->setWindowFlags(Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    // Qt's units: at scale 2, QT_SCALE_FACTOR makes this 3840x2160 device pixels.
    w->setGeometry(0, 0, 1920, 1080);
    w->show();
    return w;
}

// The layouts make everything below a descendant of w, so deleting the returned widget frees the
// whole tree. The texts come from constants and indices, with no clock or random source, so the
// content is the same in every run.
QWidget* flatUi(QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    w->setStyle(QStyleFactory::create("Fusion"));
    auto* grid = new QGridLayout(w);
    auto* tabs = new QTabWidget;
    for (const char* t : {"General", "Capture", "Recording", "Shortcuts", "About"}) tabs->addTab(new QWidget, t);
    auto* page = tabs->widget(0);
    auto* form = new QGridLayout(page);
    const char* labels[] = {"Save folder", "File name", "Format", "Delay", "Scale", "Shadow", "Sound", "Clipboard"};
    // i % 3 picks the control: rows 0, 3 and 6 get a line edit, 1, 4 and 7 a combo box, 2 and 5 a
    // slider.
    for (int i = 0; i < 8; ++i) {
        form->addWidget(new QLabel(labels[i]), i, 0);
        if (i % 3 == 0) form->addWidget(new QLineEdit(QString("/home/user/Pictures/Screenshots/%1").arg(i)), i, 1);
        else if (i % 3 == 1) {
            auto* box = new QComboBox;
            box->addItems({"PNG", "JPEG", "HEIC"});
            form->addWidget(box, i, 1);
        } else form->addWidget(new QSlider(Qt::Horizontal), i, 1);
        form->addWidget(new QCheckBox("Enabled"), i, 2);
    }
    grid->addWidget(tabs, 0, 0, 1, 2);
    auto* list = new QListWidget;
    for (int i = 0; i < 30; ++i) list->addItem(QString("Screenshot 2024-05-%1 at 10.%2.png").arg(i + 1, 2, 10, QChar('0')).arg(i * 7 % 60));
    grid->addWidget(list, 1, 0);
    auto* table = new QTableWidget(24, 4);
    table->setHorizontalHeaderLabels({"Name", "Size", "Kind", "Modified"});
    for (int r = 0; r < 24; ++r)
        for (int col = 0; col < 4; ++col)
            table->setItem(r, col, new QTableWidgetItem(QString("%1 %2").arg(col == 0 ? "Item" : col == 1 ? "KB" : col == 2 ? "PNG image" : "Today").arg(r * 13 + col)));
    grid->addWidget(table, 1, 1);
    auto* buttons = new QGroupBox("Actions");
    auto* row = new QHBoxLayout(buttons);
    for (const char* b : {"Open", "Reveal", "Copy", "Delete", "Cancel", "OK"}) row->addWidget(new QPushButton(b));
    grid->addWidget(buttons, 2, 0, 1, 2);
    return w;
}

// Owns what one stage put on the screen, for main to take down afterwards. The wallpaper belongs
// to the X server rather than to an object here, so a flag records it.
struct Staged {
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<std::unique_ptr<QProcess>> processes;
    bool wallpaper = false;
};

// Does not wait for the window; stableScreen() notices it. The trailing sleep keeps the terminal
// open with its text after the command ends, until main kills it.
void startXterm(Staged& s, const QStringList& geometry, const QString& command) {
    auto p = std::make_unique<QProcess>();
    p->start("xterm", geometry + QStringList{"-fa", "DejaVu Sans Mono", "-fs", QString::number(11 * gScale), "-bg", "#1e1e1e", "-fg", "#d0d0d0",
                                             "-e", "sh", "-c", command + "; exec sleep 600"});
    s.processes.push_back(std::move(p));
}

// Both listings go into a pipe, where automatic colouring would switch off, hence --color=always.
// The two head calls bound the output to 61 lines with the blank one.
const char* kTerminalCommand =
    "ls -l --color=always /usr/bin | head -40; echo; grep -n -i --color=always 'copy' /usr/share/common-licenses/GPL-3 | head -20";

struct Screen {
    const char* name;
    std::function<void(Staged&, const Connection&)> stage;
};

// The lambdas run only when main stages a screen, by which time gScale is set and the QApplication
// that widgets need exists.
const std::vector<Screen>& table() {
    static const std::vector<Screen> list = {
        {"text page",
         [](Staged& s, const Connection&) {
             auto* b = new QTextBrowser;
             QFont f("DejaVu Serif");
             f.setPixelSize(17);
             b->setFont(f);
             b->setPlainText(licenceText());
             b->document()->setDocumentMargin(180);
             s.widgets.emplace_back(fullScreen(b));
         }},
        {"photo",
         [](Staged& s, const Connection&) {
             auto* l = new QLabel;
             QPixmap pm = QPixmap::fromImage(cover(photo("nature/LadyBird.jpg"), pixelSize()));
             // The pixmap is already in device pixels. With ratio 2, its 3840x2160 pixels fill
             // 1920x1080 of Qt's units, one image pixel to one screen pixel, instead of being
             // enlarged again.
             pm.setDevicePixelRatio(gScale);
             l->setPixmap(pm);
             s.widgets.emplace_back(fullScreen(l));
         }},
        {"photo wallpaper",
         [](Staged& s, const Connection& c) {
             setWallpaper(c, cover(photo("nature/Dune.jpg"), pixelSize()));
             s.wallpaper = true;
         }},
        {"desktop with windows",
         [](Staged& s, const Connection& c) {
             setWallpaper(c, cover(photo("nature/Dune.jpg"), pixelSize()));
             s.wallpaper = true;
             // xterm's position is in device pixels, so it is scaled by hand: 80,120 becomes
             // 160,240 on a 4K screen. The Qt geometries below are scaled by Qt.
             startXterm(s, {"-geometry", QString("100x30+%1+%2").arg(80 * gScale).arg(120 * gScale)}, kTerminalCommand);
             auto* b = new QTextBrowser;
             b->setPlainText(licenceText());
             // Unlike fullScreen(), this leaves the window to the window manager, so any frame it
             // draws is part of the measured screen.
             b->setGeometry(900, 80, 900, 640);
             b->setWindowTitle("GPL-3 - Text");
             b->show();
             s.widgets.emplace_back(b);
             auto* ui = flatUi();
             ui->setGeometry(600, 560, 1000, 460);
             ui->setWindowTitle("Settings");
             ui->show();
             s.widgets.emplace_back(ui);
         }},
        {"terminal", [](Staged& s, const Connection&) { startXterm(s, {"-geometry", "240x70+0+0", "+sb"}, kTerminalCommand); }},
        {"flat UI", [](Staged& s, const Connection&) { s.widgets.emplace_back(fullScreen(flatUi())); }},
    };
    return list;
}

// Pixel values only: a peer's gamma or colour chunks do not count.
bool samePixels(const QImage& file, const QImage& screen) {
    // QImage's equality also compares size and format, so the file is first brought to RGB32,
    // which the grab must have too. A file that cannot be read counts as different.
    QImage a = file.convertToFormat(QImage::Format_RGB32);
    a.setColorSpace(screen.colorSpace());
    return a == screen;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Timing {
    double wall = 0, cpu = 0;  // medians, milliseconds
};

// Medians of kRuns after one warm-up; CPU of every thread of ours.
Timing timeEncode(const QImage& img, platform::image::PngSettings settings, qsizetype* bytes) {
    auto once = [&] { return platform::image::writeStripedPng(img, std::nullopt, settings); };
    // The first call bears one-time costs such as first memory use, so its result is dropped.
    once();
    std::vector<double> wall, cpu;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        const double cpu0 = cpuMs(RUSAGE_SELF);
        t.start();
        // `out` lives to the end of the loop body, so freeing it falls after both readings.
        auto out = once();
        wall.push_back(t.nsecsElapsed() / 1e6);
        // Time of all threads added up, so it can exceed the wall time: four threads busy for 10
        // ms count as 40 ms.
        cpu.push_back(cpuMs(RUSAGE_SELF) - cpu0);
        *bytes = out ? out->size() : 0;
    }
    return {median(wall), median(cpu)};
}

// Qt's default PNG writer, timed like ours.
double timeQt(const QImage& img) {
    auto once = [&] { return platform::image::encodePngQtDefault(img, std::nullopt); };
    once();
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        once();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// bytes == 0 marks a failed run; then `error` holds the start of the program's error output and
// `time` stays zero.
struct PeerRun {
    Timing time;
    qsizetype bytes = 0;
    QString error;
};

// The whole program, kPeerRuns times: wall and CPU (of the program and the
// children it waited for) as medians, and the last file's size.
PeerRun runPeer(const Peer& p, const QString& file) {
    PeerRun r;
    std::vector<double> wall, cpu;
    for (int i = 0; i < kPeerRuns; ++i) {
        // Without this, a file left by an earlier run could pass for the output of a run that
        // wrote nothing.
        QFile::remove(file);
        QProcess proc;
        QElapsedTimer t;
        const double cpu0 = cpuMs(RUSAGE_CHILDREN);
        t.start();
        proc.start(p.program, p.args(file));
        // A child's CPU time is added to RUSAGE_CHILDREN when it is reaped, so this wait has to
        // come before the second CPU reading.
        const bool done = proc.waitForFinished(30000) && proc.exitCode() == 0;
        wall.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpu0);
        // A missing file has size 0, so a program that exits with 0 but writes nothing also counts
        // as failed.
        r.bytes = done ? QFileInfo(file).size() : 0;
        if (r.bytes == 0) {
            r.error = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed().left(120);
            return r;
        }
    }
    r.time = {median(wall), median(cpu)};
    return r;
}

}  // namespace

// The scale is found first, then Qt starts with it, the peers' floor is taken on the blank screen,
// and each screen is staged, waited for, encoded, given to the peers and taken down before the
// next.
int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::printf("png_screens: needs an X display (run under Xvfb with a window manager)\n");
        return 0;
    }
    {
        // A connection of its own, before QApplication exists, because Qt reads QT_SCALE_FACTOR
        // when the application is constructed.
        Connection probe;
        if (!probe.ok()) return 1;
        // Only a first guess, which the exact check below confirms: a 2560x1440 screen gets scale
        // 1, does not match 1920x1080 and ends the run.
        gScale = probe.screen()->width_in_pixels >= 3000 ? 2 : 1;
        if (probe.screen()->width_in_pixels != pixelSize().width() || probe.screen()->height_in_pixels != pixelSize().height()) {
            std::printf("png_screens: needs a 1920x1080 or 3840x2160 screen\n");
            return 0;
        }
    }
    if (gScale > 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(gScale));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // indexOf gives -1 when the option is absent, and index 0 is the program itself. An empty
    // `keep` means no screens are written.
    const int keepAt = int(args.indexOf("--keep"));
    const QString keep = keepAt > 0 && keepAt + 1 < args.size() ? args[keepAt + 1] : QString();
    Connection c;
    if (!c.ok()) return 1;
    platform::x11::Grabber grabber(c);
    QTemporaryDir dir;

    std::vector<const Peer*> present;
    for (const Peer& p : peers()) {
        if (QStandardPaths::findExecutable(p.program).isEmpty())
            std::printf("peer missing: %s (scripts/install-bench-peers.sh installs it)\n", p.name);
        else present.push_back(&p);
    }
    const platform::image::PngSettings product;
    std::printf("%dx%d, %u cores; ours: encode only, medians of %d after a warm-up; peers: the whole program, medians of %d\n",
                pixelSize().width(), pixelSize().height(), std::thread::hardware_concurrency(), kRuns, kPeerRuns);
    std::printf("ours: bytes, wall ms and CPU ms on all cores, wall ms on one thread, Qt's writer; each peer: bytes, wall ms, CPU ms\n");
    std::printf("%-21s %9s %7s %7s %7s %7s", "screen", "bytes", "wall", "CPU", "1 thr", "Qt");
    for (const Peer* p : present) std::printf(" | %-9s %9s %6s %6s", p->name, "bytes", "wall", "CPU");
    std::printf(" | ours/smallest | our CPU/scrot's encoder\n");

    // Shares its index with `present`. A peer that fails on the blank screen leaves a floor of 0,
    // so nothing is subtracted for it later.
    std::vector<Timing> floor(present.size());
    for (size_t i = 0; i < present.size(); ++i) floor[i] = runPeer(*present[i], dir.filePath("blank.png")).time;
    std::printf("%-21s %9s %7s %7s %7s %7s", "blank (peers' floor)", "", "", "", "", "");
    for (size_t i = 0; i < present.size(); ++i) std::printf(" | %-9s %9s %6.0f %6.0f", "", "", floor[i].wall, floor[i].cpu);
    std::printf("\n");

    for (const Screen& screen : table()) {
        // Has to be grabbed before staging, since stableScreen() waits for a difference from it.
        const QImage before = grabRoot(grabber, c);
        Staged staged;
        screen.stage(staged, c);
        // Both the picture we encode and the reference for the peers' pixels; the stage therefore
        // stays up until the last peer has run.
        const QImage pixels = stableScreen(grabber, c, before);
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            pixels.save(keep + "/" + QString(screen.name).replace(' ', '_') + ".png");
        }
        qsizetype ours = 0, oursOne = 0;
        const Timing all = timeEncode(pixels, product, &ours);
        // Same level as the product's settings with one thread, so the two timings differ only in
        // threading.
        const Timing one = timeEncode(pixels, {product.level, 1}, &oursOne);
        const double qt = timeQt(pixels);
        std::printf("%-21s %9lld %7.1f %7.1f %7.1f %7.1f", screen.name, (long long)ours, all.wall, all.cpu, one.wall, qt);
        // 0 stands for no successful peer yet, which the minimum below and the final column both
        // test for.
        qsizetype smallest = 0;
        double scrotEncoder = 0;
        QStringList notes;
        if (ours != oursOne) notes << "one thread wrote a different file";
        for (size_t i = 0; i < present.size(); ++i) {
            const Peer* p = present[i];
            const QString file = dir.filePath(QString("%1.png").arg(p->name));
            const PeerRun r = runPeer(*p, file);
            if (r.bytes == 0) {
                std::printf(" | %-9s %23s", "", "failed");
                notes << QString("%1 wrote nothing: %2").arg(p->name, r.error);
                continue;
            }
            std::printf(" | %-9s %9lld %6.0f %6.0f", "", (long long)r.bytes, r.time.wall, r.time.cpu);
            // With 180 ms of CPU here and a floor of 30 ms, the encoder is charged 150 ms; 75 ms
            // of ours would then print as 0.50. A difference of zero or less prints a dash.
            if (std::string(p->name) == "scrot") scrotEncoder = r.time.cpu - floor[i].cpu;
            // A mismatch only adds a note; the peer's size still counts towards the smallest.
            if (!samePixels(QImage(file), pixels))
                notes << QString("%1's pixels differ from the screen we encoded").arg(p->name);
            smallest = smallest ? std::min(smallest, r.bytes) : r.bytes;
        }
        if (smallest) std::printf(" | %.3f", double(ours) / double(smallest));
        else std::printf(" | (no peer)");
        if (scrotEncoder > 0) std::printf(" | %.2f (%.0f ms)\n", all.cpu / scrotEncoder, scrotEncoder);
        else std::printf(" | -\n");
        for (const QString& n : notes) std::printf("    note: %s\n", qPrintable(n));
        if (staged.wallpaper) clearWallpaper(c);
        for (auto& p : staged.processes) {
            p->kill();
            // Reaping the terminal here also keeps its CPU time out of the next peer's
            // RUSAGE_CHILDREN difference.
            p->waitForFinished(5000);
        }
        staged.widgets.clear();
        // Lets the server and window manager remove the old windows, so the next `before` shows an
        // empty desktop.
        settle(300);
    }
    return 0;
}

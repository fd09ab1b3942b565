// Text recognition beside the `tesseract` command, on the same pictures in
// the same run.
//   bench_ocr            pages of 11, 12, 14 and 16 px text laid out as a
//                        browser does, light, dark, with panels, and a
//                        terminal: character error rate and time of
//                        OCR::read and of the command (on the page as it is
//                        and enlarged 2×), per kind of page;
//                        then screens of 1920 × 1080 and 3840 × 2160 full
//                        of text (run it under `taskset -c 0-3` for 4 cores)
//   bench_ocr --table    sizes 10–24 px × enlargements 1–4: error rate and
//                        time per line, and the text height `read` measures
//   bench_ocr --save DIR also writes the pictures there
//   bench_ocr --upright IN OUT  writes IN as the recogniser is given it
//   bench_ocr --read IN  reads IN (a screenshot) and prints its text and time
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "output/ocr.h"
#include "output/ocr_ink.h"

namespace {

// Documentation-like lines: Japanese with commands, paths and numbers
// between, English prose, shell lines, headings. Cells: "left\tright".
const char* const lines[] = {
    "5. preinst スクリプトの実行",
    "パッケージを展開する前に、このスクリプトが root 権限で呼ばれます。",
    "1.3.4. MC のコマンドライントリック",
    "こうすると2秒毎更新されるので、変化がすぐに分かります。",
    "$ watch -n 2 'ls -l /var/log | tail -5'",
    "The output is written to standard output unless a file is given.",
    "名前\t説明",
    "dpkg -i\tパッケージを導入する",
    "apt-get update\t一覧を新しくする",
    "詳しくは man ページ（dpkg(1)）を参照下さい。",
    "設定ファイルは /etc/apt/sources.list にあります。",
    "Use the -y option to answer yes to every question.",
    "2.1. 最初のインストール",
    "古いカーネルは 3 世代まで残しておくと安全です。",
    "  for f in *.deb; do dpkg-deb -c \"$f\"; done",
    "Version 12.4 was released on 10 February 2024.",
    "キーを押すと Ctrl+C で止まります。",
    "ディスクの空きは df -h で確かめます。",
    "Each package lists its dependencies in the control file.",
    "3.2. ネットワークの設定",
    "IP アドレスは DHCP で自動的に割り当てられます。",
    "See the chapter on security for more details.",
    "ファイル\t大きさ",
    "README.md\t4.2 KB",
};

// A terminal: a listing, a manual page, a status; columns aligned by runs
// of spaces, wide characters taking two cells.
const char* const terminalLines[] = {
    "$ ls -l /etc/apt",
    "total 28",
    "drwxr-xr-x 2 root root 4096 Dec 18 21:49 apt.conf.d",
    "-rw-r--r-- 1 root root  220 Dec  1 09:05 sources.list",
    "drwxr-xr-x 2 root root 4096 Nov 30 12:00 sources.list.d",
    "-rw-r--r-- 1 root root 1024 Jan  3 08:15 trusted.gpg",
    "lrwxrwxrwx 1 root root    7 Feb 29 23:59 lib -> usr/lib",
    "$ man ls",
    "-a, --all",
    ". で始まる要素も表示する",
    "-l  詳細な形式で表示する",
    "$ git status --short",
    "M src/output/ocr.cpp",
    "?? notes.txt",
    "$ grep -rn bar ./src | wc -l",
    "12",
};

// Each cell stands on a line of its own in `truth`, in the order it was drawn, because scoring
// compares line by line.
struct Page {
    QImage picture;
    QString truth;  // one line per row, cells in order
};

// The size is set in pixels rather than points, so the glyphs come out equally tall whatever
// resolution the platform reports.
QFont screenFont(int pixels, const char* family = "Noto Sans CJK JP") {
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

enum class Kind { Light, Dark, Panels, Terminal };
const char* nameOf(Kind k) {
    switch (k) {
    case Kind::Light: return "light";
    case Kind::Dark: return "dark";
    case Kind::Panels: return "panels";
    case Kind::Terminal: return "terminal";
    }
    return "";
}

// A page as a browser shows one: margins, a line every 1.9 text heights,
// and the text ending where the page's blank rest begins (`filled` of its
// height). Panels: a dark menu bar, a dark sidebar beside the text, every
// fifth row selected in blue, a blue status bar. The screens are light
// pages filled to the bottom in `columns` columns.
Page renderPage(int pixels, Kind kind, QSize size = {1000, 1100}, int columns = 1, double filled = 0.6) {
    const bool dark = kind == Kind::Dark;
    Page page{QImage(size, QImage::Format_RGB32), {}};
    page.picture.fill(dark ? QColor(32, 33, 36) : QColor(255, 255, 255));
    QPainter p(&page.picture);
    p.setFont(screenFont(pixels));
    const QColor ink = dark ? QColor(222, 222, 222) : QColor(28, 28, 30), selected(53, 116, 240);
    QStringList truth;
    // `top` and the row positions derived from it are baselines, so the first line needs two text
    // heights above it to clear the edge.
    int top = pixels * 2, left = 48, bottom = int(size.height() * filled);
    if (kind == Kind::Panels) {
        const int bar = pixels * 2 + 4;
        p.fillRect(0, 0, size.width(), bar, QColor(43, 43, 43));
        p.setPen(QColor(240, 240, 240));
        const char* const menu[] = {"ファイル", "編集", "表示", "ヘルプ"};
        // The label is drawn and recorded in the same statement, so the truth keeps the order on
        // screen: the menu comes before the rows.
        for (int i = 0; i < 4; ++i) p.drawText(12 + i * pixels * 8, bar - pixels / 2 - 3, QString::fromUtf8(menu[i])), truth << QString::fromUtf8(menu[i]);
        p.fillRect(0, bar, 200, bottom - bar, QColor(37, 37, 38));
        top = bar + pixels * 2, left = 220;
    }
    // Integer arithmetic: 12 px text gives a step of int(22.8) = 22.
    const int step = int(pixels * 1.9), columnWidth = (size.width() - left) / columns;
    // A row that would not fit whole is left out. A light page of 1100 px at 12 px has top 24 and
    // bottom 660, so 636 / 22 = 28 rows, the last on baseline 618.
    const int perColumn = (bottom - top) / step;
    const int sideItems = kind == Kind::Panels ? perColumn / 2 : 0;
    size_t n = 0;
    for (int row = 0; row < perColumn; ++row) {
        const int y = top + row * step;
        QStringList cellsOfRow;
        if (row < sideItems) {
            const QString item = QString::fromUtf8(lines[(row * 7) % std::size(lines)]).split('\t').front().trimmed().left(14);
            p.setPen(QColor(204, 204, 204));
            p.drawText(16, y, item);
            cellsOfRow << item;
        }
        const bool highlight = kind == Kind::Panels && row % 5 == 2;
        // The bar has to be painted before the row's text or it would cover it. At 12 px it spans
        // from 14 px above the baseline to 6 px below, which leaves a 2 px gap to the next row's
        // area.
        if (highlight) p.fillRect(left - 8, y - pixels - 2, size.width() - left, step - 2, selected);
        p.setPen(highlight ? QColor(Qt::white) : ink);
        for (int c = 0; c < columns; ++c, ++n) {
            const QStringList cells = QString::fromUtf8(lines[n % std::size(lines)]).split('\t');
            const int x = left + c * columnWidth;
            p.drawText(x, y, cells[0]);
            // The right cell starts at half the column's width, so the gap between two cells
            // varies with the length of the left one.
            if (cells.size() > 1) p.drawText(x + columnWidth / 2, y, cells[1]);
            // The truth is trimmed because the recognised text is trimmed by `normalised`. The
            // indented shell line could otherwise never match exactly.
            for (const QString& cell : cells) cellsOfRow << cell.trimmed();
        }
        // Appending a list adds its entries one by one, so the join below gives every cell its own
        // line: a sidebar item beside a two-cell row makes three lines.
        truth << cellsOfRow;
    }
    // The status bar sits at the picture's real bottom while the text ends at `filled`, so blank
    // space separates them. It is recorded last, after all rows.
    if (kind == Kind::Panels) {
        const int bar = pixels * 2 + 4;
        p.fillRect(0, size.height() - bar, size.width(), bar, QColor(0, 122, 204));
        p.setPen(Qt::white);
        p.drawText(12, size.height() - pixels / 2 - 3, "Ln 12, Col 5");
        p.drawText(size.width() - pixels * 6, size.height() - pixels / 2 - 3, "UTF-8");
        truth << "Ln 12, Col 5" << "UTF-8";
    }
    page.truth = truth.join('\n');
    return page;
}

// A dark terminal in DejaVu Sans Mono, every character in its cell.
Page renderTerminal(int pixels, QSize size = {1000, 1100}) {
    Page page{QImage(size, QImage::Format_RGB32), {}};
    page.picture.fill(QColor(30, 30, 30));
    QPainter p(&page.picture);
    const QFont font = screenFont(pixels, "DejaVu Sans Mono");
    p.setFont(font);
    p.setPen(QColor(204, 204, 204));
    const QFontMetrics m(font);
    // One cell is the advance of a single letter, which fits all Latin characters because the font
    // is monospaced.
    const int cell = m.horizontalAdvance('M'), step = m.height() + 2;
    QStringList truth;
    for (size_t row = 0; row < std::size(terminalLines); ++row) {
        const QString line = QString::fromUtf8(terminalLines[row]);
        // Starting at column 1 leaves a margin one cell wide.
        int column = 1;
        for (const QChar c : line) {
            // Characters are placed one by one because Japanese ones may come from a fallback font
            // whose advance need not be two cells. In ". で始まる" the dot is in column 1, で in column
            // 3 and 始 in column 5. The `row + 1` leaves one empty row at the top.
            p.drawText(column * cell, int(row + 1) * step + m.ascent(), QString(c));
            column += c.unicode() >= 0x2E80 ? 2 : 1;
        }
        truth << line;
    }
    page.truth = truth.join('\n');
    return page;
}

// Lines trimmed, blank ones dropped (the command separates blocks by them).
QString normalised(const QString& s) {
    // Spaces within a line stay, so a lost or added space still counts as an error. Text with
    // nothing but blanks becomes an empty string, which then scores as every character missing.
    QStringList out;
    for (const QString& l : s.split('\n'))
        if (!l.trimmed().isEmpty()) out << l.trimmed();
    return out.join('\n');
}

// Levenshtein distance in UTF-16 units, where an insertion, a deletion and a substitution cost 1
// each. One row of the table is kept, so memory grows with `b` and time with the product of both
// lengths. If one string is empty, the result is the other's length. For "ab" and "b" the row goes
// from 0 1 to 1 1 to 2 1, and the result is 1.
int editDistance(const QString& a, const QString& b) {
    std::vector<int> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // `diag` carries the previous row's value at j - 1, which the loop has already overwritten
        // in `row` by the time it is needed.
        int diag = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            // On the right-hand side, `row[j]` is still from the previous row (drop a character of
            // `a`), while `row[j - 1]` is already from this one (insert a character of `b`). Hence
            // j must run upwards and `up` must be saved first.
            row[size_t(j)] = std::min({row[size_t(j)] + 1, row[size_t(j - 1)] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[size_t(b.size())];
}

// Taken from nanoseconds, so fractions of a millisecond survive. The timer keeps running.
double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Sums over any number of pages. Rates are formed from the totals when printing, so a long page
// weighs more than a short one, and the same type serves one page, one kind and the whole run.
struct Score {
    int errors = 0, chars = 0, wholeLines = 0, lines = 0, unspacedErrors = 0;
    double ms = 0;
    void add(const QString& truth, const QString& got, double took) {
        errors += editDistance(truth, got);
        // `remove` changes the string it is called on, so it works on copies.
        unspacedErrors += editDistance(QString(truth).remove(' '), QString(got).remove(' '));
        // Both error rates are divided by this count, which includes spaces and line breaks. A
        // result much longer than the truth can therefore exceed 100 %.
        chars += int(truth.size());
        const QStringList want = truth.split('\n');
        const QStringList have = got.split('\n');
        lines += int(want.size());
        // A line counts as exact wherever it stands in the result, so a different reading order
        // costs nothing here, though it does raise the edit distance.
        for (const QString& l : want) wholeLines += have.contains(l) ? 1 : 0;
        ms += took;
    }
    // `runs` divides only the time, giving a mean per page; the counts stay totals. The lower
    // bounds of 1 avoid dividing by zero.
    QString toString(int runs) const {
        return QString::asprintf("CER %5.2f %% (%5.2f %% without spaces)  lines exact %3d/%3d  %6.0f ms",
                                 100.0 * errors / std::max(1, chars), 100.0 * unspacedErrors / std::max(1, chars), wholeLines,
                                 lines, ms / std::max(1, runs));
    }
};

// The command's whole run on a saved picture: model load, layout, recognition.
QString command(const QString& file, double* ms) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    // "-" sends the text to standard output. The timer is already running here, so launching the
    // process is part of the measured time.
    p.start("tesseract", {file, "-", "-l", "jpn+eng"});
    // -1 waits without a time limit. A failure is reported but does not stop the run: whatever
    // output there is gets scored, and a command that could not start yields an empty text and 100
    // % errors.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::printf("    the command failed on %s: %s\n", qPrintable(file), qPrintable(p.errorString()));
    *ms = msSince(t);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QImage enlarged(const QImage& img, int factor) {
    return img.scaled(img.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Each page is drawn, saved for the command at both sizes, then read in memory by `OCR::read`.
// Every result goes into three scores: the page's own, its kind's and the overall one.
void pages(const QString& saveTo) {
    QTemporaryDir dir;
    std::printf("pages of 1000 × 1100 as a browser lays them out (margins, the text on the upper 60 %%, blank below), from a %zu-line corpus; "
                "panels: menu bar, sidebar, selected rows, status bar; terminal: %zu lines in DejaVu Sans Mono. Errors count spaces and line breaks\n",
                std::size(lines), std::size(terminalLines));
    // Setting the variable to any value, even an empty one, skips the command. Its columns then
    // show 100 % errors and 0 ms.
    const bool peer = !std::getenv("OCR_BENCH_NO_PEER");
    Score ours, at1, at2;
    int runs = 0;
    for (Kind kind : {Kind::Light, Kind::Dark, Kind::Panels, Kind::Terminal}) {
        Score kOurs, k1, k2;
        int kRuns = 0;
        for (int pixels : {11, 12, 14, 16}) {
            // The terminal is drawn at 12, 14 and 16 px only, so it has three runs where the other
            // kinds have four. That is why `kRuns` is counted.
            if (kind == Kind::Terminal && pixels == 11) continue;
            const Page page = kind == Kind::Terminal ? renderTerminal(pixels) : renderPage(pixels, kind);
            const QString name = QString("page-%1px-%2").arg(pixels).arg(nameOf(kind));
            const QString one = dir.filePath(name + ".png"), two = dir.filePath(name + "-2x.png");
            // Both files are written before the timer starts, so encoding them is not part of the
            // reading time.
            page.picture.save(one);
            enlarged(page.picture, 2).save(two);
            if (!saveTo.isEmpty()) page.picture.save(QDir(saveTo).filePath(name + ".png"));
            QElapsedTimer t;
            t.start();
            const QString got = normalised(OCR::read(page.picture));
            const double ms = msSince(t);
            double ms1 = 0, ms2 = 0;
            const QString cmd1 = peer ? normalised(command(one, &ms1)) : QString(), cmd2 = peer ? normalised(command(two, &ms2)) : QString();
            Score s, c1, c2;
            s.add(page.truth, got, ms), c1.add(page.truth, cmd1, ms1), c2.add(page.truth, cmd2, ms2);
            for (Score* sum : {&ours, &kOurs}) sum->add(page.truth, got, ms);
            for (Score* sum : {&at1, &k1}) sum->add(page.truth, cmd1, ms1);
            for (Score* sum : {&at2, &k2}) sum->add(page.truth, cmd2, ms2);
            ++runs, ++kRuns;
            std::printf("%2d px %-8s  read %s | command 2× %s | command 1× %s\n", pixels, nameOf(kind), qPrintable(s.toString(1)),
                        qPrintable(c2.toString(1)), qPrintable(c1.toString(1)));
            if (std::getenv("OCR_BENCH_DIFF")) {
                const QStringList want = page.truth.split('\n'), have = got.split('\n');
                for (const QString& l : want)
                    if (!have.contains(l)) std::printf("    missing: %s\n", qPrintable(l));
                // A recognised line that equals a true one once spaces are removed is marked
                // "(spaces)", which separates spacing mistakes from wrong characters.
                QStringList unspaced;
                for (const QString& l : want) unspaced << QString(l).remove(' ');
                for (const QString& l : have)
                    if (!want.contains(l))
                        std::printf("    got%s %s\n", unspaced.contains(QString(l).remove(' ')) ? " (spaces):" : ":         ",
                                    qPrintable(l));
            }
        }
        std::printf("%-8s all  read %s | command 2× %s | command 1× %s\n", nameOf(kind), qPrintable(kOurs.toString(kRuns)),
                    qPrintable(k2.toString(kRuns)), qPrintable(k1.toString(kRuns)));
        // The command puts a space between Japanese characters: its errors
        // without spaces are compared too.
        const auto aim = [](int ours, int peer) { return ours <= peer ? "met" : "missed"; };
        // Halves are tested by doubling our side, which stays exact for odd counts: with 7 errors
        // of the command the printed limit is 3, and 3 passes (6 ≤ 7) while 4 fails. Times are
        // compared as sums, which is the same as comparing means because both sides cover the same
        // pages.
        std::printf("    aims: errors ≤ the command 2×'s (%d, %d without spaces): %s, %s; ≤ half the command 1×'s (%d, %d): %s, %s; "
                    "time ≤ 0.8 × the command 1×'s whole run (%.0f ms): %s (%.2f ×)\n",
                    k2.errors, k2.unspacedErrors, aim(kOurs.errors, k2.errors), aim(kOurs.unspacedErrors, k2.unspacedErrors), k1.errors / 2,
                    k1.unspacedErrors / 2, aim(2 * kOurs.errors, k1.errors), aim(2 * kOurs.unspacedErrors, k1.unspacedErrors), 0.8 * k1.ms / kRuns,
                    kOurs.ms <= 0.8 * k1.ms ? "met" : "missed", kOurs.ms / std::max(1.0, k1.ms));
    }
    std::printf("all pages    read %s | command 2× %s | command 1× %s\n", qPrintable(ours.toString(runs)),
                qPrintable(at2.toString(runs)), qPrintable(at1.toString(runs)));
}

void screens(const QString& saveTo) {
    unsigned cores = 0;
    cpu_set_t set;
    // The affinity mask reflects a limit set by `taskset`, which the machine's processor count
    // would not. If the call fails, 0 is printed.
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = unsigned(CPU_COUNT(&set));
    std::printf("\nscreens full of 12 px text in three columns, %u cores allowed\n", cores);
    for (QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        // One column per 640 px: 3 at a width of 1920 and 6 at 3840. With `filled` at 1.0 the rows
        // run to the bottom, 48 of them at 1080 px.
        const Page page = renderPage(12, Kind::Light, size, size.width() / 640, 1.0);
        if (!saveTo.isEmpty()) page.picture.save(QDir(saveTo).filePath(QString("screen-%1.png").arg(size.width())));
        QElapsedTimer t;
        t.start();
        const QString all = OCR::read(page.picture);
        const double ms = msSince(t);
        t.restart();
        // The same picture is read again with one engine. The two texts are compared below as
        // returned, without `normalised`, so even a differing space or blank line prints "NO".
        const QString one = OCR::read(page.picture, {.engines = 1});
        const double oneMs = msSince(t);
        Score s;
        s.add(page.truth, normalised(all), ms);
        std::printf("%4d × %4d  all cores %6.0f ms (aim %s)  one engine %6.0f ms  same text: %s  %s\n", size.width(),
                    size.height(), ms, size.width() < 2000 ? "≤ 2000" : "≤ 8000", oneMs, all == one ? "yes" : "NO",
                    qPrintable(s.toString(1)));
    }
}

// One line of text with a margin of half its size.
QImage renderLine(const QString& text, int pixels) {
    const QFont font = screenFont(pixels);
    const QFontMetrics m(font);
    const int pad = pixels / 2;
    QImage img(m.horizontalAdvance(text) + 2 * pad, m.height() + 2 * pad, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(28, 28, 30));
    // `drawText` takes a baseline, so the ascent is added to put the top of the line box exactly
    // at the margin.
    p.drawText(pad, pad + m.ascent(), text);
    return img;
}

void table() {
    std::printf("size  height | CER and ms per line at ×1 ×2 ×3 ×4 | read()\n");
    // Without OCR_PX the sizes are 10 to 16 in steps of 1, then 18, 20, 22 and 24. With it, start
    // and end are the same number and one row is printed.
    for (int pixels = std::getenv("OCR_PX") ? atoi(getenv("OCR_PX")) : 10; pixels <= (std::getenv("OCR_PX") ? atoi(getenv("OCR_PX")) : 24); pixels += pixels < 16 ? 1 : 2) {
        std::vector<QImage> pictures;
        std::vector<QString> truths;
        for (const char* l : lines) {
            // A table row stands for its left cell here.
            const QString t = QString::fromUtf8(l).split('\t').front().trimmed();
            truths.push_back(t);
            pictures.push_back(renderLine(t, pixels));
        }
        // The height is measured on the second corpus line only, a full Japanese sentence.
        const OCR::Ink ink(pictures[1]);
        std::printf("%3d px %4d px |", pixels, ink.textHeight(pictures[1].rect()));
        // Scale 0 is the pass labelled "read"; 1 to 4 are the enlargements.
        for (int scale = 0; scale <= 4; ++scale) {
            Score s;
            for (size_t i = 0; i < pictures.size(); ++i) {
                QElapsedTimer t;
                t.start();
                // One engine at every scale, so that the times in a row can be compared with each
                // other.
                const QString got = normalised(OCR::read(pictures[i], {.scale = scale, .engines = 1}));
                s.add(truths[i], got, msSince(t));
                if (std::getenv("OCR_BENCH_DIFF") && got != truths[i])
                    std::printf("\n    ×%d %s → %s", scale, qPrintable(truths[i]), qPrintable(got));
            }
            if (scale == 0) std::printf(" | read");
            std::printf(" %5.2f %% %4.0f ms", 100.0 * s.errors / s.chars, s.ms / double(pictures.size()));
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before the application object, which picks its platform plugin when
    // constructed. It replaces a QT_QPA_PLATFORM that was already set.
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QString saveTo;
    bool tableOnly = false;
    for (int i = 1; i < argc; ++i) {
        // This and `--read` finish the program from within the loop, so options after them are not
        // looked at. The exit code tells whether the picture was written.
        if (!std::strcmp(argv[i], "--upright") && i + 2 < argc) return OCR::Ink(QImage(argv[i + 1])).page().save(argv[i + 2]) ? 0 : 1;
        if (!std::strcmp(argv[i], "--read") && i + 1 < argc) {
            const QImage picture(argv[i + 1]);
            // Warming up first keeps the model load out of the printed time.
            OCR::warmUp();
            QElapsedTimer t;
            t.start();
            const QString text = OCR::read(picture);
            std::printf("%s\n%.0f ms\n", qPrintable(text), msSince(t));
            return 0;
        }
        if (!std::strcmp(argv[i], "--table")) tableOnly = true;
        // `++i` consumes the directory, so it is not taken for an option. As the last argument,
        // without a directory, `--save` has no effect.
        if (!std::strcmp(argv[i], "--save") && i + 1 < argc) saveTo = argv[++i];
    }
    double load = 0;
    {
        // The load is read before any work, so that it shows what else was running. The first
        // field is the one-minute average; if the file can't be opened, 0 is printed.
        QFile f("/proc/loadavg");
        if (f.open(QIODevice::ReadOnly)) load = f.readAll().split(' ').value(0).toDouble();
    }
    std::printf("machine: %u processors, load average %.2f at start\n", std::thread::hardware_concurrency(), load);
    QElapsedTimer t;
    t.start();
    // The model is loaded here once, so the page times below exclude it, whereas each run of the
    // command includes its own load.
    OCR::warmUp();
    std::printf("warm-up (model load): %.0f ms\n", msSince(t));
    if (tableOnly) {
        table();
        return 0;
    }
    pages(saveTo);
    screens(saveTo);
    // Read after all the work, so VmHWM is the peak over the whole run and VmRSS the memory held
    // at the end. Both cover this process alone, not the command's.
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM") || line.startsWith("VmRSS")) std::printf("%s\n", line.simplified().constData());
    return 0;
}

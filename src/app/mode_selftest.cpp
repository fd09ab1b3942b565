// The stitching self-check: every case on its synthetic page, one report
// line each, and the stitched and expected pictures side by side on disk so
// a person can look for a seam. Pure computation: no display is needed.
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/modes.h"
#include "platform/file_write.h"
#include "platform/image.h"
#include "scroll/stitch_cases.h"

namespace app {

namespace {

// Through a temporary name: a full or read-only target leaves no partial picture.
bool writePng(const QImage& picture, const QString& path) {
    const auto bytes = platform::image::encodePng(picture);
    QString why;
    if (bytes && platform::writeFileAtomically(path, *bytes, &why)) return true;
    std::fprintf(stderr, "kirune-shot: --selftest: cannot write %s\n",
                 qPrintable(bytes ? why : path + ": encoding failed"));
    return false;
}

}  // namespace

int runSelfTest(const std::optional<QString>& dir) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (dir && (dir->isEmpty() || !QDir().mkpath(*dir) || !QFileInfo(*dir).isDir())) {
        std::fprintf(stderr, "kirune-shot: --selftest: 出力先を作れません: \"%s\"\n", qPrintable(*dir));
        return 1;
    }
    int failed = 0;
    bool written = true;
    const auto& cases = scroll::stitchCases();
    for (const auto& c : cases) {
        const scroll::CaseOutcome out = scroll::runCase(c);
        if (!out.passed) ++failed;
        std::printf("%s %s | 期待: %s | 結果: %s\n", out.passed ? "OK  " : "NG  ", c.name.c_str(),
                    out.expectedText.c_str(), out.actualText.c_str());
        if (dir) {
            const QString base = QDir(*dir).filePath(QString::fromStdString(c.name));
            if (out.composed) written = writePng(*out.composed, base + "_結果.png") && written;
            written = writePng(out.expected, base + "_正解.png") && written;
        }
    }
    std::printf("%d / %d 合格\n", int(cases.size()) - failed, int(cases.size()));
    return failed == 0 && written ? 0 : 1;
}

}  // namespace app

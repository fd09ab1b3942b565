// The stitching self-check: every case on its synthetic page, one report
// line each, and the stitched and expected pictures side by side on disk so
// a person can look for a seam. Pure computation: no display is needed.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "app/modes.h"
#include "platform/image.h"
#include "scroll/stitch_cases.h"

namespace app {

namespace {

bool writePng(const QImage& picture, const QString& path) {
    const auto bytes = platform::image::encodePng(picture);
    if (!bytes) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(*bytes) == bytes->size();
}

}  // namespace

int runSelfTest(const std::optional<QString>& dir) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (dir && !QDir().mkpath(*dir)) std::printf("出力先を作れません: %s\n", qPrintable(*dir));
    int failed = 0;
    const auto& cases = scroll::stitchCases();
    for (const auto& c : cases) {
        const scroll::CaseOutcome out = scroll::runCase(c);
        if (!out.passed) ++failed;
        std::printf("%s %s | 期待: %s | 結果: %s\n", out.passed ? "OK  " : "NG  ", c.name.c_str(),
                    out.expectedText.c_str(), out.actualText.c_str());
        if (dir) {
            const QString base = QDir(*dir).filePath(QString::fromStdString(c.name));
            if (out.composed) writePng(*out.composed, base + "_結果.png");
            writePng(out.expected, base + "_正解.png");
        }
    }
    std::printf("%d / %d 合格\n", int(cases.size()) - failed, int(cases.size()));
    return failed == 0 ? 0 : 1;
}

}  // namespace app

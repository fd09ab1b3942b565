/*
 * Launches the page program as a child process and follows it through the lines it prints. The
 * constructor passes the options as arguments, waits for "ready", then loads the picture the child
 * dumped. After that, read() turns buffered output into the latest offset and a growing list of
 * wheel events, run both by the output signal and by the getters.
 */
#include "page_process.h"

#include <QTemporaryDir>
#include <cstring>

#include "support/wait.h"

namespace scrolltest {

int differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    // One shared format drops alpha and gives both images the same row length, which the byte
    // comparison relies on.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.bytesPerLine()))) ++n;
    return n;
}

PageProcess::PageProcess(PageOptions o) : options_(o) {
    QTemporaryDir dir;
    const QString dump = dir.filePath("page.png");
    const QRect& r = o.rect;
    QStringList args{"--rect", QString("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()),
                     "--length", QString::number(o.length), "--per-click", QString::number(o.perClick),
                     "--animate", QString::number(o.animateMs), "--drop-every", QString::number(o.dropEvery),
                     "--seed", QString::number(o.seed), "--dump", dump};
    if (o.horizontal) args << "--horizontal";
    if (o.pixels) args << "--pixels";
    if (o.environment) process_.setProcessEnvironment(*o.environment);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
    process_.start(SCROLL_PAGE_WINDOW, args);
    if (!testsupport::waitUntil([this] { return ready_ || process_.state() == QProcess::NotRunning; }, 20000)) return;
    // The child saves the dump before printing "ready", and the temporary directory goes when this
    // constructor returns, so load it now.
    whole_ = QImage(dump);
    // Until the server has the window on screen the pointer cannot reach it.
    testsupport::pump(200);
}

PageProcess::~PageProcess() {
    process_.kill();
    process_.waitForFinished(5000);
}

void PageProcess::read() {
    // A partly received line stays buffered until its newline arrives.
    while (process_.canReadLine()) {
        const QByteArray line = process_.readLine().trimmed();
        if (line == "ready") ready_ = true;
        else if (line.startsWith("offset ")) offset_ = line.mid(7).toInt();
        else if (line.startsWith("wheel ")) {
            const QList<QByteArray> w = line.split(' ');  // "wheel D at N"
            if (w.size() == 4) wheels_.push_back({w[1].toInt(), w[3].toInt()});
        }
    }
}

int PageProcess::offset() {
    read();
    return offset_;
}

const std::vector<PageWheel>& PageProcess::wheelEvents() {
    read();
    return wheels_;
}

int PageProcess::maxOffset() const {
    // 48 and 36 are the child's default header and footer: height 700 leaves a view of 616, so
    // length 3000 scrolls to 2384.
    const int view = (options_.horizontal ? options_.rect.width() : options_.rect.height()) - 48 - 36;
    return options_.length - view;
}

}  // namespace scrolltest

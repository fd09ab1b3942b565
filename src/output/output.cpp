#include "output/output.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "kit/toast.h"
#include "output/save_folder.h"
#include "platform/desktop.h"
#include "platform/file_write.h"
#include "platform/image.h"
#include "platform/queues.h"

namespace output {

namespace {
// The number the last save of a base name took, per folder, extension and
// base, so a burst of captures in one second does not probe " 2", " 3", …
// from the start every time.
std::mutex numbersMutex;
std::map<QString, int> numbers;

int startNumber(const QString& key) {
    std::lock_guard lock(numbersMutex);
    auto it = numbers.find(key);
    return it != numbers.end() ? it->second + 1 : 2;
}
void taken(const QString& key, int n) {
    std::lock_guard lock(numbersMutex);
    int& last = numbers[key];
    last = std::max(last, n);
}
}  // namespace

std::optional<QString> writeUnique(const QString& folder, const QString& base, const QString& ext, const QByteArray& bytes) {
    QDir().mkpath(folder);  // a failure shows in the write below
    const QString key = folder + '\n' + base + '\n' + ext;
    auto name = [&](int n) {
        return n < 2 ? folder + "/" + base + "." + ext : folder + "/" + base + " " + QString::number(n) + "." + ext;
    };
    // The plain name first; after a clash, on from the last number taken
    // unless the plain name is free again.
    int n = 1;
    if (QFile::exists(name(1))) n = startNumber(key);
    for (;; ++n) {
        if (n > 1 && QFile::exists(name(n))) continue;
        bool exists = false;
        // Fails when a file came into being there meanwhile: never overwrite,
        // take the next number instead.
        if (platform::writeNewFile(name(n), bytes, &exists)) break;
        if (!exists) return std::nullopt;
    }
    if (n > 1) taken(key, n);
    return name(n);
}

void output(const QImage& picture, const QString& kind, double scale, std::function<void(std::optional<QString>)> done) {
    output(picture, kind, scale, Target{}, [done](Written w) { done(w.file); });
}

namespace {

// The whole of `bytes` into `fd`, which is closed afterwards.
bool writeStream(int fd, const QByteArray& bytes, QString* why) {
    qsizetype at = 0;
    bool ok = true;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = QStringLiteral("standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
            break;
        }
        at += n;
    }
    ::close(fd);
    return ok;
}

}  // namespace

void output(const QImage& picture, const QString& kind, double scale, Target target, std::function<void(Written)> done) {
    const QString base = kind + " " + stamp();
    const double dpi = 72.0 * std::max(scale, 1.0);
    // The folders are settings, read here on the main thread. The job owns
    // everything it uses and writes the file itself: a picture whose encoding
    // is still running when the application quits is saved all the same
    // (the application waits for the pool as it ends).
    const QString folder = SaveFolder::url(), fallback = SaveFolder::standard();
    platform::runInBackground(platform::QueuePriority::userInitiated, [picture, base, dpi, folder, fallback, target,
                                                                        done] {
        auto png = platform::image::encodePng(picture, dpi);
        Written w;
        if (!png) {
            if (target.stream >= 0) ::close(target.stream);
        } else if (target.stream >= 0) {
            w.streamed = writeStream(target.stream, *png, &w.why);
        } else if (target.file) {
            if (platform::writeFileAtomically(*target.file, *png, &w.why)) w.file = target.file;
        } else {
            w.file = writeUnique(folder, base, "png", *png);
            if (!w.file && folder != fallback) w.file = writeUnique(fallback, base, "png", *png);
            if (!w.file) w.why = QStringLiteral("the picture could not be written into %1").arg(folder);
        }
        platform::onMain([png, w, done, clipboard = target.clipboard, named = target.file.has_value()]() mutable {
            if (!png) {
                w.why = QStringLiteral("the picture could not be encoded");
                done(w);
                return;
            }
            if (clipboard) platform::clipboard().setPng(*png);
            if (!w.file && !w.streamed) {
                Toast::show(clipboard ? "保存できませんでした（クリップボードには入っています）" : "保存できませんでした",
                            "exclamationmark.triangle");
                done(w);
                return;
            }
            // Only for the save folder: a file named on the command line is where it was asked.
            if (w.file && !named)
                if (auto notice = SaveFolder::missingNotice(QFileInfo(*w.file).absolutePath()))
                    Toast::show(*notice, "exclamationmark.circle");
            done(w);
        });
    });
}

}  // namespace output

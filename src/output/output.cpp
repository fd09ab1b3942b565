#include "output/output.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "kit/toast.h"
#include "output/save_folder.h"
#include "platform/desktop.h"
#include "platform/image.h"
#include "platform/queues.h"

namespace output {

std::optional<QString> writeUnique(const QString& folder, const QString& base, const QString& ext, const QByteArray& bytes) {
    QDir().mkpath(folder);  // a failure shows in the write below
    for (int n = 1;; ++n) {
        const QString path = folder + "/" + base + (n == 1 ? QString() : " " + QString::number(n)) + "." + ext;
        if (QFile::exists(path)) continue;
        QFile file(path);
        // NewOnly fails when a file came into being there meanwhile (another
        // save of the same second): never overwrite, take the next number.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFile::exists(path)) continue;
            return std::nullopt;
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // A short file would pass for a picture: leave none.
            file.close();
            file.remove();
            return std::nullopt;
        }
        file.close();
        return path;
    }
}

void output(const QImage& picture, const QString& kind, double scale, std::function<void(std::optional<QString>)> done) {
    const QString base = kind + " " + stamp();
    const double dpi = 72.0 * std::max(scale, 1.0);
    // The folders are settings, read here on the main thread. The job owns
    // everything it uses and writes the file itself: a picture whose encoding
    // is still running when the application quits is saved all the same
    // (the application waits for the pool as it ends).
    const QString folder = SaveFolder::url(), fallback = SaveFolder::standard();
    platform::runInBackground(platform::QueuePriority::userInitiated, [picture, base, dpi, folder, fallback, done] {
        auto png = platform::image::encodePng(picture, dpi);
        std::optional<QString> path;
        if (png) {
            path = writeUnique(folder, base, "png", *png);
            if (!path && folder != fallback) path = writeUnique(fallback, base, "png", *png);
        }
        platform::onMain([png, path, done] {
            if (!png) {
                done(std::nullopt);
                return;
            }
            platform::clipboard().setPng(*png);
            if (!path) {
                Toast::show("保存できませんでした（クリップボードには入っています）", "exclamationmark.triangle");
                done(std::nullopt);
                return;
            }
            done(path);
        });
    });
}

}  // namespace output

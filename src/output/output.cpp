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
    QString path = folder + "/" + base + "." + ext;
    for (int n = 2; QFile::exists(path); ++n) path = folder + "/" + base + " " + QString::number(n) + "." + ext;
    QFile file(path);
    // NewOnly fails when a file came into being there meanwhile: never overwrite.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // A short file would pass for a picture: leave none.
        file.close();
        file.remove();
        return std::nullopt;
    }
    file.close();
    return path;
}

void output(const QImage& picture, const QString& kind, double scale, std::function<void(std::optional<QString>)> done) {
    const QString base = kind + " " + stamp();
    const double dpi = 72.0 * std::max(scale, 1.0);
    platform::runInBackground(platform::QueuePriority::userInitiated, [picture, base, dpi, done] {
        auto png = platform::image::encodePng(picture, dpi);
        platform::onMain([png, base, done] {
            if (!png) {
                done(std::nullopt);
                return;
            }
            platform::clipboard().setPng(*png);
            const QString folder = SaveFolder::url();
            auto path = writeUnique(folder, base, "png", *png);
            if (!path && folder != SaveFolder::standard()) path = writeUnique(SaveFolder::standard(), base, "png", *png);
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

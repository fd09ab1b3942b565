#include "app/movie_name.h"

#include <QFileInfo>

namespace app {

QString movieFile(const QString& folder, const std::function<QString()>& now) {
    // A link counts as taken even when it leads nowhere: the name is not free.
    auto taken = [](const QString& p) { return QFileInfo(p).exists() || QFileInfo(p).isSymLink(); };
    QString path = folder + "/録画 " + now() + ".mp4";
    for (int n = 2; taken(path); ++n) path = folder + "/録画 " + now() + " " + QString::number(n) + ".mp4";
    return path;
}

}  // namespace app

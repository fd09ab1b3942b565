#include "app/movie_name.h"

#include <QFile>

namespace app {

QString movieFile(const QString& folder, const std::function<QString()>& now) {
    QString path = folder + "/録画 " + now() + ".mp4";
    for (int n = 2; QFile::exists(path); ++n) path = folder + "/録画 " + now() + " " + QString::number(n) + ".mp4";
    return path;
}

}  // namespace app

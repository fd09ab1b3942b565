#pragma once
// Files a test of the real program prepares and reads: its settings as the
// typed store writes them, and whether a PNG it saves is complete.
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace testsupport {

// The typed store's own format: one QVariantMap.
inline void writeAppSettings(const QString& file, const QVariantMap& values) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return;
    QDataStream out(&f);
    out.setVersion(QDataStream::Qt_6_0);
    out << values;
}

// The file ends with the IEND chunk: its writing is over.
inline bool pngComplete(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 12) return false;
    f.seek(f.size() - 12);
    return f.read(12).mid(4, 4) == "IEND";
}

}  // namespace testsupport

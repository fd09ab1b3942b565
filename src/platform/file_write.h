#pragma once
// Writing whole files so that a failure never leaves a part of one under
// its final name, and a path that names something other than a regular file
// (a device, a pipe) is never replaced by one.
#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file at `path` with `bytes`: written beside it under a
// temporary name, flushed and closed with every error checked, then renamed
// over it, so a reader sees the old contents or the new ones. A symbolic
// link is followed and stays a link. A path that names an existing
// non-regular file is written in place instead (a device gets the bytes, a
// pipe without a reader is refused). Returns false with `why` naming the
// path and the reason.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// Creates `path` (which must not exist: fails with `exists` set when it
// does) and writes `bytes` into it, removing the file again when any step
// fails, so no short file is ever left under the name.
bool writeNewFile(const QString& path, const QByteArray& bytes, bool* exists = nullptr, QString* why = nullptr);

}  // namespace platform

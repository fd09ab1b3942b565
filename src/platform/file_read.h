#pragma once
// Reading files the user or the desktop names, where the name may stand for
// a pipe or a device: opening one of those for reading can block for good
// (a FIFO without a writer) or never end (a device), so only regular files
// are opened, and never by a call that can wait.
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// A descriptor open for reading on the regular file at `path` (links
// followed), or -1 with `why` set; never blocks. The caller closes it.
int openRegularFile(const QString& path, QString* why = nullptr);

// The whole regular file at `path`, at most `maxBytes` of it; none with
// `why` set when it is missing, not a regular file or cannot be read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* why = nullptr);

}  // namespace platform

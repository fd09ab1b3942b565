#pragma once
// Every finished still leaves through output(): encoded once as PNG, put on
// the clipboard, and written under a time-stamped name that never overwrites.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace output {

// `kind`: "スクショ", "ウィンドウ" or "スクロール". `done` runs on the main
// thread once, with the written file's path, or none when nothing was written.
// An application that quits while the picture is being encoded still writes
// the file as it ends; `done` then never runs.
void output(const QImage& picture, const QString& kind, double scale,
            std::function<void(std::optional<QString>)> done);

// Where a still goes when a script names it.
struct Target {
    // Written exactly there, replacing what is there; nowhere else on failure.
    std::optional<QString> file;
    // Instead of any file: the PNG written into this descriptor, which
    // output() then owns and closes.
    int stream = -1;
    bool clipboard = true;
};
struct Written {
    std::optional<QString> file;
    bool streamed = false;  // the whole PNG went into the descriptor
    QString why;            // empty on success
};
// As above, to `target`; `done` runs on the main thread once.
void output(const QImage& picture, const QString& kind, double scale, Target target,
            std::function<void(Written)> done);

// Writes `bytes` into `folder` as "<base>.<ext>", or "<base> N.<ext>" from
// N = 2 on when taken; never replaces a file. None on failure. Any thread.
std::optional<QString> writeUnique(const QString& folder, const QString& base, const QString& ext, const QByteArray& bytes);

}  // namespace output

#pragma once
// A PNG writer for screen captures: rows filtered adaptively and deflated
// in parallel stripes that join into one zlib stream.
#include <QByteArray>
#include <QImage>
#include <optional>

namespace platform::image {

struct PngSettings {
    int level = 2;    // zlib level
    int threads = 0;  // 0: one per core, at most 8
};

// 8-bit RGB(A) pictures; none for formats this writer does not handle
// (16-bit, floating point, indexed), which callers hand to Qt's writer.
std::optional<QByteArray> writeStripedPng(const QImage& picture, std::optional<double> dpi, PngSettings settings = {});

}  // namespace platform::image

#pragma once
// A PNG writer for screen captures. Grey screens are stored a byte a pixel,
// screens of at most 256 colours as a palette; each stripe of rows is stored
// unfiltered (text, terminals, panels) or filtered (photographs), deflated by
// libdeflate's matches or by runs alone (runs_deflate.h), whichever a sample
// of its rows says is smaller, the stripes in parallel and joined into one
// zlib stream. bench_png_screens weighs it against the other screenshot
// programs on real screens, bench_png_photo against libpng on photographs
// (bytes and CPU).
#include <QByteArray>
#include <QImage>
#include <optional>

namespace platform::image {

struct PngSettings {
    int level = 6;    // libdeflate level, 1 to 12
    int threads = 0;  // 0: one per core, at most 8
};

// 8-bit RGB(A) pictures; none for formats this writer does not handle
// (16-bit, floating point, indexed), which callers hand to Qt's writer.
std::optional<QByteArray> writeStripedPng(const QImage& picture, std::optional<double> dpi, PngSettings settings = {});

}  // namespace platform::image

#include "record/movie_writer.h"

#include <algorithm>
#include <cerrno>

#include "platform/module.h"
#include "record/movie_engine.h"

namespace record {

namespace {

const platform::Part<MovieEngineTable>& engine() {
    static const auto loaded = platform::loadPart<MovieEngineTable>(kMovieEngineFile, kMovieEngineEntry);
    return loaded;
}

}  // namespace

void MovieWriter::preload() { engine(); }

std::variant<std::unique_ptr<MovieWriter>, MovieError> MovieWriter::create(const QString& path, int width, int height) {
    return create(path, EncoderSettings::forSize(width, height));
}

std::variant<std::unique_ptr<MovieWriter>, MovieError> MovieWriter::create(const QString& path, const EncoderSettings& s) {
    const auto& e = engine();
    // AVERROR(ENOENT), as the library itself reports a missing part.
    if (!e.table) return MovieError{-ENOENT, e.error};
    return e.table->create(path, s);
}

DecodedMovie readMovie(const QString& path, int maxFrames) {
    const auto& e = engine();
    return e.table ? e.table->read(path, maxFrames) : DecodedMovie{};
}

QSize MovieWriter::fit(int width, int height) {
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    // s = num / den, the smallest of 1, 4096 / long side, 2304 / short side; exact
    // in integers so that 5120 × 0.8 cannot come out as 4095.999.
    int64_t num = 1, den = 1;
    const auto consider = [&](int64_t n, int64_t d) {
        if (d > 0 && n * den < num * d) num = n, den = d;
    };
    consider(4096, std::max(w, h));
    consider(2304, std::min(w, h));
    return QSize(int(w * num / den) & ~1, int(h * num / den) & ~1);
}


}  // namespace record

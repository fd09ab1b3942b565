#pragma once
// What the movie encoder's separately loaded part offers the program (see
// platform/module.h). Both sides are built from this tree together.
#include "record/movie_reader.h"
#include "record/movie_writer.h"

namespace record {

struct MovieEngineTable {
    std::variant<std::unique_ptr<MovieWriter>, MovieError> (*create)(const QString& path, const EncoderSettings& settings);
    DecodedMovie (*read)(const QString& path, int maxFrames);
};

}  // namespace record

inline constexpr char kMovieEngineFile[] = "kirune-movie.so";
inline constexpr char kMovieEngineEntry[] = "kirune_movie_engine";

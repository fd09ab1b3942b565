#pragma once
// Deflate for filtered photographs. Their filtered bytes are mostly small
// residues whose only repeats worth a match are runs: of one byte, and of
// one pixel (the same residue in every channel of a smooth area). Matches
// are sought at those two distances alone, and a run becomes a match only
// where it costs fewer bits than its bytes as literals under the codes of
// the block before. That is smaller than zlib's runs or libdeflate's lazy
// matches on photographs and takes less time than either (bench_png_photo).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::image {

// Raw deflate blocks of `data` (at least one byte). `pixelBytes` is the
// distance of the pixel run (1 to 4). Unless `last`, the stream is left
// open: no final block, and an empty stored block ends it on a byte
// boundary so that another stream can follow (what zlib's sync flush does).
std::vector<uint8_t> deflateRuns(const uint8_t* data, size_t size, int pixelBytes, bool last);

}  // namespace platform::image

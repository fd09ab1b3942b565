#pragma once
// One window by its identifier, from its own pixels: what lies above it does
// not matter, and its shadow is left out.
#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>

namespace capture {

// `done` runs on the main thread with the picture (none when the window is
// gone or the grab failed) and the window's pixels per point.
void captureWindow(uint32_t id, std::function<void(std::optional<QImage>, double scale)> done);

}  // namespace capture

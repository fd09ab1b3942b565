#pragma once
// The process-wide accent colour: selection outlines, prominent buttons,
// toast and settings symbols, the scroll-capture frame.
#include <QColor>

namespace platform {

inline QColor accent() { return QColor::fromRgbF(213 / 255.0, 154 / 255.0, 77 / 255.0, 1.0); }

}  // namespace platform

#pragma once
// Pointer input that passes through a window to whatever lies below it.
class QWindow;

namespace platform {

// Gives the window an empty input shape; the bounding shape (round corners) stays.
void passInputThrough(QWindow* window);

}  // namespace platform

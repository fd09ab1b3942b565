#pragma once
// One annotation: its geometry, a palette index and a size step. A list of
// marks in drawing order (last on top) is the whole annotation state.
#include "editor/shape.h"

struct Mark {
    Shape shape;
    int color = 0;  // index into markColors(); used through a clamp
    int size = 1;   // 0, 1 or 2; names in markSizes()

    bool operator==(const Mark&) const = default;
};

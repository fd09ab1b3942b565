/*
 * Getting and setting the pointer-shape service both go through Installed<PointerShapes>, so this
 * file keeps no state.
 */
#include "platform/pointer_shape.h"

#include "platform/installed.h"

namespace platform {

PointerShapes& pointerShapes() { return Installed<PointerShapes>::get("pointer shapes"); }
void setPointerShapes(std::shared_ptr<PointerShapes> s) { Installed<PointerShapes>::set(std::move(s)); }

}  // namespace platform

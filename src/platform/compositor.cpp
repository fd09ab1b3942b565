/*
 * Passes the installed compositor through; compositing() asks it afresh on each call and caches
 * nothing.
 */
#include "platform/compositor.h"

#include "platform/installed.h"

namespace platform {

Compositor& compositor() { return Installed<Compositor>::get("compositor"); }
void setCompositor(std::shared_ptr<Compositor> s) { Installed<Compositor>::set(std::move(s)); }
bool compositing() { return compositor().active(); }

}  // namespace platform

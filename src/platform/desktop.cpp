/*
 * Gives access to the clipboard, sounds and accessibility services through Installed, each under
 * its own type. Setters hand over a shared pointer, while getters return a plain reference without
 * ownership.
 */
#include "platform/desktop.h"

#include "platform/installed.h"

namespace platform {

Clipboard& clipboard() { return Installed<Clipboard>::get("clipboard"); }
void setClipboard(std::shared_ptr<Clipboard> s) { Installed<Clipboard>::set(std::move(s)); }
Sounds& sounds() { return Installed<Sounds>::get("sounds"); }
void setSounds(std::shared_ptr<Sounds> s) { Installed<Sounds>::set(std::move(s)); }
Accessibility& accessibility() { return Installed<Accessibility>::get("accessibility"); }
void setAccessibility(std::shared_ptr<Accessibility> s) { Installed<Accessibility>::set(std::move(s)); }

}  // namespace platform

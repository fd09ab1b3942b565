/*
 * Getter and setter share one Installed holder, so a service set here is the one returned.
 */
#include "platform/panel_look.h"

#include "platform/installed.h"

namespace platform {

PanelLook& panelLook() { return Installed<PanelLook>::get("panel look"); }
void setPanelLook(std::shared_ptr<PanelLook> s) { Installed<PanelLook>::set(std::move(s)); }

}  // namespace platform

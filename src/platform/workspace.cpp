/*
 * Passes setting and fetching of the workspace service on to the Installed holder.
 */
#include "platform/workspace.h"

#include "platform/installed.h"

namespace platform {

Workspace& workspace() { return Installed<Workspace>::get("workspace"); }
void setWorkspace(std::shared_ptr<Workspace> service) { Installed<Workspace>::set(std::move(service)); }

}  // namespace platform

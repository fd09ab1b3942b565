/*
 * Passes setting and fetching of the window server to Installed; the default showCovering just
 * shows the cover, whatever the screen.
 */
#include "platform/window_server.h"

#include <QWidget>

#include "platform/installed.h"

namespace platform {

WindowServer& windowServer() { return Installed<WindowServer>::get("window server"); }
void WindowServer::showCovering(QWidget* cover, const Screen&) { cover->show(); }

void setWindowServer(std::shared_ptr<WindowServer> service) { Installed<WindowServer>::set(std::move(service)); }

}  // namespace platform

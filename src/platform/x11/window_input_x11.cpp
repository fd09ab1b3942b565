#include <xcb/shape.h>

#include <QGuiApplication>
#include <QWindow>

#include "platform/window_input.h"

namespace platform {

void passInputThrough(QWindow* window) {
    if (!window || QGuiApplication::platformName() != "xcb") return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t* c = x11->connection();
    // Set after the window exists: Qt rewrites shapes whenever the mask changes.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window->winId()),
                         0, 0, 0, nullptr);
    xcb_flush(c);
}

}  // namespace platform

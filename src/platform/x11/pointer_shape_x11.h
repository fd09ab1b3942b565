#pragma once
// The pointer's shape through XFixes: the cursor's name where the toolkit
// gave it one (Xcursor themes do), else what its picture shows.
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <memory>
#include <optional>

#include "platform/pointer_shape.h"

namespace platform::x11 {

class Connection;

// A hand by its name: the names themes give the link pointer, and the
// hashes some toolkits ask for instead. Empty: the name does not tell.
std::optional<PointerShape> shapeByName(const QByteArray& name);
// A hand by its picture (premultiplied ARGB) and hot spot: the tip of a
// finger at the top of the drawing, with the hand around and below it.
// An arrow's hot spot is its top-left tip, a text beam's its middle.
PointerShape shapeByImage(const QImage& image, QPoint hotspot);

class X11PointerShapes final : public PointerShapes {
public:
    X11PointerShapes();
    ~X11PointerShapes() override;
    PointerShape current() override;

private:
    std::unique_ptr<Connection> conn_;
    bool ok_ = false;
};

}  // namespace platform::x11

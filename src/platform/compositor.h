#pragma once
// Whether a compositing manager runs on the screen. Panels are translucent
// over the live screen and cast shadows only where one runs; without it they
// are opaque and cut to shape, so nothing shows a black square.
#include <QObject>
#include <memory>

namespace platform {

class Compositor : public QObject {
    Q_OBJECT
public:
    // The answer now. Cheap: the backend follows changes instead of asking.
    virtual bool active() const = 0;

signals:
    // On the main thread, once the answer has changed.
    void changed(bool active);
};

Compositor& compositor();
void setCompositor(std::shared_ptr<Compositor> service);
// compositor().active().
bool compositing();

}  // namespace platform

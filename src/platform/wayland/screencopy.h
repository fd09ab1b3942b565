#pragma once
// Still captures through wlr-screencopy: the compositor copies an output (or a part of it) into
// shared memory of ours, with no dialog. One connection and its buffers serve every grab.
//
// Threading: grab blocks until the compositor has copied the frame (or a deadline passes), so it
// runs on a background thread, never the GUI thread; several threads may grab at once.
// The picture returned wraps the shared buffer it was copied into; that buffer is not reused
// until the last copy of the picture is gone, and outlives this object if a picture does.
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/wayland/wl_client.h"

struct zwlr_screencopy_manager_v1;

namespace platform::wayland {

class Screencopy {
public:
    // nullptr and the reason when there is no compositor or it offers no zwlr_screencopy_manager_v1.
    static std::shared_ptr<Screencopy> connect(QString* why);
    ~Screencopy();
    Screencopy(const Screencopy&) = delete;
    Screencopy& operator=(const Screencopy&) = delete;

    // The current layout; it follows outputs added and removed.
    std::vector<OutputInfo> outputs() const;

    // The output named `output` (OutputInfo::name): all of it when `region` is empty, else the part
    // of `region` (layout coordinates, logical pixels, like OutputInfo::logical) inside it. The
    // pointer is drawn in when `cursor`. Format_RGB32 or Format_ARGB32 (when the compositor gives
    // alpha), in the layout's orientation (the output's transform undone) at the output's scale
    // (OutputInfo::pixels for the whole output).
    std::optional<QImage> grab(const QString& output, QRect region, bool cursor, QString* why);

    // A frame of a stream: the whole output as grab gives it, and what changed on it since this
    // connection's previous damaged copy of that output (the first: all of it).
    struct Damaged {
        QImage image;
        QRect damage;  // in image pixels; the whole image where the compositor's report cannot be mapped
    };
    // Waits until something on the output has changed since the previous damaged copy, then copies
    // it: a still screen costs no copy. `waiting` runs about every 100 ms while nothing changes;
    // false from it gives up (nullopt with `why` left empty). Damage is kept per connection, so a
    // stream has a connection of its own.
    std::optional<Damaged> copyWhenDamaged(const QString& output, bool cursor, const std::function<bool()>& waiting,
                                           QString* why);

    const std::shared_ptr<WlClient>& client() const { return client_; }

    struct Buffer;

private:
    Screencopy() = default;
    struct Request {
        QRect region;
        bool cursor = false;
        bool withDamage = false;
        const std::function<bool()>* waiting = nullptr;
    };
    std::optional<Damaged> capture(const QString& output, const Request& request, QString* why);
    std::shared_ptr<Buffer> takeBuffer(uint32_t format, int width, int height, int stride, QString* why);

    std::shared_ptr<WlClient> client_;
    zwlr_screencopy_manager_v1* manager_ = nullptr;
    std::mutex poolMutex_;
    std::vector<std::shared_ptr<Buffer>> pool_;
};

}  // namespace platform::wayland

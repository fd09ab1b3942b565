/*
 * Holds one connection to the Wayland compositor and keeps a list of its globals and outputs up to
 * date. connect() fills the lists with roundtrips on the calling thread, then starts a thread in
 * which run() serves the default event queue. The listeners change the lists under `mutex_` and
 * signal `outputsChanged_`; the readers take the same lock. Callers with objects of their own bind
 * them to a separate queue and drive it with dispatchUntil or roundtrip, side by side with the
 * thread on the same socket.
 */
#include "platform/wayland/wl_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

// One output with its proxies. Listener events gather the raw values, and update() turns them into
// `info` when the description is closed. Until `complete` is set, outputs() and withOutput() pass
// over it.
struct WlClient::Output {
    WlClient* client = nullptr;
    uint32_t name = 0;
    uint32_t version = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    OutputInfo info;
    QPoint position;  // wl_output.geometry: the fallback without xdg-output
    QSize mode;
    QRect xdgLogical;
    bool hasXdgPosition = false, hasXdgSize = false;
    bool complete = false;

    // Runs with the client's `mutex_` held. Odd transforms are the quarter turns, which swap width
    // and height: a mode of 1920x1080 with transform 1 gives 1080x1920 pixels, and at scale 2
    // without xdg-output a logical size of 540x960.
    void update() {
        const bool turned = info.transform % 2 == 1;
        info.pixels = turned ? mode.transposed() : mode;
        if (hasXdgPosition && hasXdgSize) {
            info.logical = xdgLogical;
        } else {
            // Keeps the division below from meeting a scale of 0.
            const int s = std::max(1, info.scale);
            info.logical = QRect(position, QSize(info.pixels.width() / s, info.pixels.height() / s));
        }
    }
    ~Output() {
        if (xdg) zxdg_output_v1_destroy(xdg);
        if (output) {
            // The release request exists from a certain wl_output version on; an older object can
            // just be destroyed on the client's side.
            if (version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(output);
            else
                wl_output_destroy(output);
        }
    }
};

// The C callbacks: each finds its object in `data` and hands over to a member.
struct Listeners {
    static void global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
        static_cast<WlClient*>(data)->onGlobal(name, interface, version);
    }
    static void globalRemove(void* data, wl_registry*, uint32_t name) {
        static_cast<WlClient*>(data)->onGlobalRemove(name);
    }
    static constexpr wl_registry_listener registry{global, globalRemove};

    static WlClient::Output* out(void* data) { return static_cast<WlClient::Output*>(data); }
    static void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                         const char*, int32_t transform) {
        std::lock_guard lock(out(data)->client->mutex_);
        out(data)->position = QPoint(x, y);
        out(data)->info.transform = transform;
    }
    static void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        // Modes that are merely on offer are ignored.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        {
            // The lock ends with this block, because done() takes it again.
            std::lock_guard lock(out(data)->client->mutex_);
            out(data)->mode = QSize(width, height);
        }
        // Version 1 of wl_output has no done event, so the current mode closes the description
        // there.
        if (out(data)->version < WL_OUTPUT_DONE_SINCE_VERSION) done(data, nullptr);
    }
    static void done(void* data, wl_output*) {
        WlClient::Output* o = out(data);
        {
            std::lock_guard lock(o->client->mutex_);
            o->update();
            o->complete = true;
        }
        // Called after the lock is released, so that a woken waiter can take it straight away.
        o->client->outputChanged();
    }
    static void scale(void* data, wl_output*, int32_t factor) {
        std::lock_guard lock(out(data)->client->mutex_);
        out(data)->info.scale = factor;
    }
    static void outputName(void* data, wl_output*, const char* name) {
        std::lock_guard lock(out(data)->client->mutex_);
        // Fills in a name if there is none yet, while xdgName overwrites: the xdg-output name wins
        // whichever event comes first.
        if (out(data)->info.name.isEmpty()) out(data)->info.name = QString::fromUtf8(name);
    }
    // Empty but needed: libwayland aborts when an event arrives for which the listener has a null
    // entry.
    static void description(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener output{geometry, mode, done, scale, outputName, description};

    static void xdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        std::lock_guard lock(out(data)->client->mutex_);
        // Position and size arrive as separate events. This one keeps the size and xdgSize keeps
        // the corner, so their order does not matter; update() uses the rectangle once both flags
        // are set.
        out(data)->xdgLogical.moveTopLeft(QPoint(x, y));
        out(data)->hasXdgPosition = true;
    }
    static void xdgSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
        std::lock_guard lock(out(data)->client->mutex_);
        out(data)->xdgLogical.setSize(QSize(w, h));
        out(data)->hasXdgSize = true;
    }
    static void xdgDone(void* data, zxdg_output_v1*) {
        // Since version 3 wl_output.done closes the description; before, this event does.
        if (zxdg_output_v1_get_version(out(data)->xdg) < 3) done(data, nullptr);
    }
    static void xdgName(void* data, zxdg_output_v1*, const char* name) {
        std::lock_guard lock(out(data)->client->mutex_);
        out(data)->info.name = QString::fromUtf8(name);
    }
    static void xdgDescription(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener xdgOutput{xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};
};

namespace {

void setWhy(QString* why, const QString& text) {
    if (why) *why = text;
}

// The remaining time as poll takes it: a passed deadline, or one less than a millisecond away,
// gives 0, and one two minutes away gives 60000, after which dispatchUntil goes round again.
int msLeft(WlClient::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WlClient::Clock::now());
    return int(std::clamp<int64_t>(left.count(), 0, 60'000));
}

}  // namespace

std::shared_ptr<WlClient> WlClient::connect(QString* why) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const QByteArray name = qgetenv("WAYLAND_DISPLAY");
        setWhy(why, name.isEmpty() ? QStringLiteral("no Wayland display (WAYLAND_DISPLAY is not set)")
                                   : QStringLiteral("the Wayland display %1 does not answer: %2")
                                         .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(strerror(errno))));
        return nullptr;
    }
    std::shared_ptr<WlClient> c(new WlClient);
    // Stored at once, so that the destructor disconnects on the early returns below.
    c->display_ = display;
    c->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(c->registry_, &Listeners::registry, c.get());
    // Globals, then the outputs' descriptions, then the xdg-output descriptions bound in reply.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The three roundtrips share one deadline. They use the default queue from this thread, which
    // works because run() has not started yet.
    for (int i = 0; i < 3; ++i)
        if (!c->roundtrip(nullptr, deadline, why)) return nullptr;
    c->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (c->wakeFd_ < 0) {
        setWhy(why, QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return nullptr;
    }
    // The thread gets a raw pointer: a shared_ptr would keep the client alive, and the destructor
    // that stops the thread would not run.
    c->thread_ = std::thread([raw = c.get()] { raw->run(); });
    return c;
}

// Must not run on the client's own thread, which it joins. The thread has to end before the
// proxies go, and the proxies before the display is disconnected; that holds for objects callers
// got from bind() as well.
WlClient::~WlClient() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0) close(wakeFd_);
    outputs_.clear();
    if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (seat_) wl_seat_destroy(seat_);
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
}

void WlClient::run() {
    const int fd = wl_display_get_fd(display_);
    while (true) {
        // prepare_read refuses while the default queue still has events, so these are dispatched
        // first. Once it succeeds, it must be paired with read_events or cancel_read, or other
        // threads reading this display would wait for this one.
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0) return fail(QStringLiteral("the compositor closed the connection"));
        // Sends the requests that the listeners have just made, such as binds, before going to
        // sleep.
        wl_display_flush(display_);
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) {
            wl_display_cancel_read(display_);
            continue;
        }
        // Written to by the destructor alone and not drained, since it means the end of the
        // thread.
        if (fds[1].revents) {
            wl_display_cancel_read(display_);
            return;
        }
        if (fds[0].revents) {
            // Reads for the whole connection: events of other queues are put there for their own
            // threads to dispatch.
            if (wl_display_read_events(display_) < 0) return fail(QStringLiteral("the compositor closed the connection"));
        } else {
            wl_display_cancel_read(display_);
        }
        if (wl_display_dispatch_pending(display_) < 0) return fail(QStringLiteral("the compositor closed the connection"));
    }
}

void WlClient::fail(const QString& why) {
    {
        std::lock_guard lock(mutex_);
        // The first failure is kept. When the display reports no error code, EPIPE supplies the
        // text.
        if (!broken_) {
            broken_ = true;
            const int code = wl_display_get_error(display_);
            error_ = code == EPROTO ? QStringLiteral("%1 (protocol error)").arg(why)
                                    : QStringLiteral("%1 (%2)").arg(why, QString::fromLocal8Bit(strerror(code ? code : EPIPE)));
        }
    }
    // Wakes those in waitForOutputChange, who would otherwise sleep until their deadline on a
    // connection that is gone.
    outputsChanged_.notify_all();
}

bool WlClient::alive() const {
    std::lock_guard lock(mutex_);
    return !broken_;
}

QString WlClient::lastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Runs inside dispatch, on connect()'s thread at first and on the client's thread later. All
// globals are recorded for version() and bind(); of shm, seat and the xdg-output manager the first
// one announced is bound here too.
void WlClient::onGlobal(uint32_t name, const char* interface, uint32_t version) {
    {
        std::lock_guard lock(mutex_);
        globals_.push_back({name, QString::fromLatin1(interface), version});
    }
    if (!strcmp(interface, wl_shm_interface.name) && !shm_) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry_, name, &wl_shm_interface, 1));
    } else if (!strcmp(interface, wl_seat_interface.name) && !seat_) {
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, name, &wl_seat_interface, 1));
    } else if (!strcmp(interface, zxdg_output_manager_v1_interface.name) && !xdgOutputs_) {
        xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry_, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
        std::lock_guard lock(mutex_);
        // The manager may be announced after some outputs. Those get their xdg-output here, later
        // ones in addOutput.
        for (auto& o : outputs_) {
            o->xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
            zxdg_output_v1_add_listener(o->xdg, &Listeners::xdgOutput, o.get());
        }
    } else if (!strcmp(interface, wl_output_interface.name)) {
        addOutput(name, version);
    }
}

void WlClient::addOutput(uint32_t name, uint32_t version) {
    auto o = std::make_unique<Output>();
    o->client = this;
    o->name = name;
    // Capped at 4, the version whose events the listener covers.
    o->version = std::min(version, 4u);
    o->output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, o->version));
    // The listener keeps a raw pointer to the Output. It stays valid when `outputs_` grows,
    // because the vector moves the unique_ptr and not the object.
    wl_output_add_listener(o->output, &Listeners::output, o.get());
    if (xdgOutputs_) {
        o->xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
        zxdg_output_v1_add_listener(o->xdg, &Listeners::xdgOutput, o.get());
    }
    std::lock_guard lock(mutex_);
    outputs_.push_back(std::move(o));
}

void WlClient::onGlobalRemove(uint32_t name) {
    std::unique_ptr<Output> gone;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(globals_, [&](const Global& g) { return g.name == name; });
        auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o->name == name; });
        // A global that is no output just leaves the list, and nobody is woken for it.
        if (it == outputs_.end()) return;
        gone = std::move(*it);
        outputs_.erase(it);
        gone.reset();  // under the lock: withOutput never sees a destroyed proxy
    }
    outputChanged();
}

void WlClient::outputChanged() { outputsChanged_.notify_all(); }

// The version the compositor offers, or 0 when it does not offer the interface.
uint32_t WlClient::version(const char* interface) const {
    std::lock_guard lock(mutex_);
    const QLatin1String want(interface);
    for (const Global& g : globals_)
        if (g.interface == want) return g.version;
    return 0;
}

// Binds a global for the caller, who owns the result; null when it is not offered. The version is
// the lower of both sides: an offer of 3 with a maxVersion of 2 binds version 2.
void* WlClient::bind(const wl_interface* interface, uint32_t maxVersion, wl_event_queue* queue) const {
    uint32_t name = 0, version = 0;
    {
        std::lock_guard lock(mutex_);
        const QLatin1String want(interface->name);
        for (const Global& g : globals_)
            if (g.interface == want) {
                name = g.name;
                version = std::min(g.version, maxVersion);
                break;
            }
    }
    if (!name) return nullptr;
    // The new object inherits the queue of the proxy it is made from. A wrapper with the caller's
    // queue puts it there from birth; moved after the bind, it could have its first events
    // dispatched by run().
    auto* registry = static_cast<wl_registry*>(wl_proxy_create_wrapper(registry_));
    if (queue) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry), queue);
    void* bound = wl_registry_bind(registry, name, interface, version);
    wl_proxy_wrapper_destroy(registry);
    return bound;
}

std::vector<OutputInfo> WlClient::outputs() const {
    std::lock_guard lock(mutex_);
    std::vector<OutputInfo> list;
    for (const auto& o : outputs_)
        if (o->complete) list.push_back(o->info);
    return list;
}

// `use` runs with `mutex_` held, which keeps the output from being removed meanwhile. It must
// therefore be brief and must not call methods that take the lock, such as outputs() or bind().
bool WlClient::withOutput(const QString& name, const std::function<void(wl_output*, const OutputInfo&)>& use) const {
    std::lock_guard lock(mutex_);
    for (const auto& o : outputs_)
        if (o->complete && o->info.name == name) {
            use(o->output, o->info);
            return true;
        }
    return false;
}

// Returns on a change, a failure, the deadline or a spurious wakeup without telling which, so the
// caller has to look at outputs() and alive() again.
void WlClient::waitForOutputChange(Clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    outputsChanged_.wait_until(lock, deadline);
}

// Dispatches `queue` (null: the default one) on the calling thread until `done` holds. `done` is
// asked after dispatching and before the deadline is looked at, so an answer that is already
// queued counts even when time is up.
bool WlClient::dispatchUntil(wl_event_queue* queue, Clock::time_point deadline, const std::function<bool()>& done,
                             QString* why) const {
    const int fd = wl_display_get_fd(display_);
    auto broken = [&] {
        const int code = wl_display_get_error(display_);
        setWhy(why, code == EPROTO ? QStringLiteral("the compositor reported a protocol error")
                                   : QStringLiteral("the connection to the compositor broke (%1)")
                                         .arg(QString::fromLocal8Bit(strerror(code ? code : EPIPE))));
        return false;
    };
    auto prepare = [&] { return queue ? wl_display_prepare_read_queue(display_, queue) : wl_display_prepare_read(display_); };
    auto pending = [&] { return queue ? wl_display_dispatch_queue_pending(display_, queue) : wl_display_dispatch_pending(display_); };
    while (true) {
        if (pending() < 0) return broken();
        if (done()) return true;
        // Nothing was prepared in this case, so there is nothing to cancel.
        if (prepare() != 0) continue;  // events arrived for this queue meanwhile
        short events = POLLIN;
        if (wl_display_flush(display_) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display_);
                return broken();
            }
            events |= POLLOUT;  // the socket is full: wait until it drains, then flush again
        }
        const int wait = msLeft(deadline);
        if (wait == 0) {
            wl_display_cancel_read(display_);
            setWhy(why, QStringLiteral("the compositor did not answer in time"));
            return false;
        }
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, wait);
        if (r > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP))) {
            if (wl_display_read_events(display_) < 0) return broken();
        } else {
            // Reached when poll timed out, was interrupted or found the socket merely writable.
            // The next round flushes again and works out the remaining time anew.
            wl_display_cancel_read(display_);
        }
    }
}

bool WlClient::roundtrip(wl_event_queue* queue, Clock::time_point deadline, QString* why) const {
    wl_display* wrapped = display_;
    if (queue) {
        // As in bind(), the wrapper makes the callback start its life on `queue`, where this
        // thread dispatches it.
        wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    }
    bool finished = false;
    wl_callback* cb = wl_display_sync(wrapped);
    if (queue) wl_proxy_wrapper_destroy(wrapped);
    static constexpr wl_callback_listener listener{[](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(cb, &listener, &finished);
    const bool ok = dispatchUntil(queue, deadline, [&] { return finished; }, why);
    // Also needed after a timeout: the listener points at the local `finished`, and a late event
    // must not write to it once this function has returned.
    wl_callback_destroy(cb);
    return ok;
}

}  // namespace platform::wayland

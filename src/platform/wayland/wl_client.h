#pragma once
// Our own connection to the Wayland compositor ($WAYLAND_DISPLAY), beside Qt's: the globals a
// wlroots desktop offers and the layout of its outputs, usable from any thread.
//
// Threading: a thread of the connection dispatches the default queue (registry, outputs, and
// the objects nobody waits on). An operation that waits for replies gives its objects a queue
// of its own (a wrapper of a global set on that queue) and dispatches that queue on its own
// thread with dispatchUntil, which never waits past its deadline. Several operations may run
// at the same time; libwayland's prepare/read protocol lets them share the socket.
#include <QRect>
#include <QSize>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct zxdg_output_manager_v1;

namespace platform::wayland {

struct OutputInfo {
    QString name;
    QRect logical;  // compositor layout, top-left origin, logical pixels
    QSize pixels;   // the size of a whole-output grab: the mode turned by the output's transform
    int scale = 1;
    int transform = 0;  // wl_output.transform
    bool operator==(const OutputInfo&) const = default;
};

class WlClient : public std::enable_shared_from_this<WlClient> {
public:
    using Clock = std::chrono::steady_clock;

    // nullptr and the reason when $WAYLAND_DISPLAY does not answer.
    static std::shared_ptr<WlClient> connect(QString* why);
    ~WlClient();
    WlClient(const WlClient&) = delete;
    WlClient& operator=(const WlClient&) = delete;

    wl_display* display() const { return display_; }
    // False once the compositor has gone or sent a protocol error (the reason in lastError).
    bool alive() const;
    QString lastError() const;

    // Whether a global is offered, and in which version (0: not offered).
    uint32_t version(const char* interface) const;
    // Binds a global on `queue` (nullptr: the default queue) in at most `maxVersion`; nullptr when
    // it is not offered. The caller owns the proxy.
    void* bind(const wl_interface* interface, uint32_t maxVersion, wl_event_queue* queue) const;

    // Bound once, on the default queue; nullptr when not offered.
    wl_shm* shm() const { return shm_; }
    wl_seat* seat() const { return seat_; }

    // The outputs whose description is complete, in the order the compositor announced them.
    std::vector<OutputInfo> outputs() const;
    // Runs `use` with the output of that name while it cannot be removed; false when there is none.
    bool withOutput(const QString& name, const std::function<void(wl_output*, const OutputInfo&)>& use) const;
    // Waits until the output list changes (or the deadline): for callers that follow the layout.
    void waitForOutputChange(Clock::time_point deadline) const;

    // Dispatches `queue` (the caller's own: the default queue belongs to the connection's thread)
    // until `done()` holds; false (with the reason) at the deadline or when the connection breaks.
    // `done` runs on this thread between dispatches.
    bool dispatchUntil(wl_event_queue* queue, Clock::time_point deadline, const std::function<bool()>& done,
                       QString* why) const;
    // A round trip on `queue`: every event sent before it has been dispatched.
    bool roundtrip(wl_event_queue* queue, Clock::time_point deadline, QString* why) const;

    struct Output;
    struct Global {
        uint32_t name = 0;
        QString interface;
        uint32_t version = 0;
    };

private:
    WlClient() = default;
    void run();
    void fail(const QString& why);
    void onGlobal(uint32_t name, const char* interface, uint32_t version);
    void onGlobalRemove(uint32_t name);
    void addOutput(uint32_t name, uint32_t version);
    void outputChanged();
    friend struct Listeners;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    int wakeFd_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;  // globals_, outputs_, error_
    mutable std::condition_variable outputsChanged_;
    std::vector<Global> globals_;
    std::vector<std::unique_ptr<Output>> outputs_;
    QString error_;
    bool broken_ = false;
};

}  // namespace platform::wayland

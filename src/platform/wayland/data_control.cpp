/*
 * Sets and reads the seat's clipboard over a Wayland connection whose clipboard events are
 * dispatched by one thread. A setter stores its items in `owned` and posts a command; the thread
 * makes a data source of them and serves each reader with non-blocking writes from its poll loop.
 * A getter answers from `owned` while the selection is ours; otherwise it has the thread request
 * the data and reads the pipe itself. Callers and the thread meet in a few fields under a mutex,
 * with an eventfd to wake the loop.
 */
#include "platform/wayland/data_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QDebug>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "data-control-v1-client-protocol.h"
#include "platform/wayland/wl_client.h"

namespace platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;
using Items = std::vector<std::pair<QString, QByteArray>>;  // mime type, bytes; in the order offered

// A reader that takes nothing for this long is given up (its pipe closed), so that stuck
// readers do not pile up.
constexpr auto kStalledWriter = std::chrono::seconds(30);
// How long a getter waits for the other client: while bytes keep coming, and at most in all.
constexpr auto kReadQuiet = std::chrono::seconds(2);
constexpr auto kReadTotal = std::chrono::seconds(10);

// Best first: a getter takes the first of these that the selection offers, so Latin-1 STRING is
// the last resort.
const QStringList kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

// A selection announced by the compositor. It is the listener data of its own proxy, so the proxy
// leads back to it, and the two are freed together in dropOffer.
struct Offer {
    zwlr_data_control_offer_v1* proxy = nullptr;
    QStringList types;
};

// One selection of ours, freed when the compositor cancels it or a newer one takes its place. The
// items are shared with `owned`, not copied.
struct Source {
    zwlr_data_control_source_v1* proxy = nullptr;
    DataControlClipboard::State* state = nullptr;
    std::shared_ptr<const Items> items;
};

struct Write {
    int fd = -1;
    QByteArray bytes;
    qsizetype done = 0;
    Clock::time_point lastProgress;
};

// Time left until the deadline, as a poll timeout. A deadline already passed gives 0, and so does
// a rest of 0.4 ms, since the cast cuts off fractions.
int pollMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<int64_t>(left, 0, 60'000));
}

}  // namespace

struct DataControlClipboard::State {
    std::shared_ptr<WlClient> client;
    wl_event_queue* queue = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    int wakeFd = -1;
    std::thread thread;

    // Shared with the callers, under `mutex`.
    mutable std::mutex mutex;
    mutable std::deque<std::function<void()>> commands;  // run on the thread
    bool stopping = false;
    bool broken = false;
    std::shared_ptr<const Items> owned;  // what we set, until another client replaces it
    QStringList offered;                 // the other client's types while it holds the selection

    // The thread's own.
    Offer* current = nullptr;
    Source* source = nullptr;  // the one we set last
    std::vector<Write> writes;

    // The thread uses this object through a raw pointer, so it is joined before anything is freed.
    // Proxies go before the queue they are attached to, and the flush sends their destroy
    // requests. Each handle is checked because connect() can give up with a State only partly
    // filled.
    ~State() {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            wake();
            thread.join();
        }
        for (Write& w : writes) close(w.fd);
        if (source) dropSource(source);
        if (current) dropOffer(current);
        if (device) zwlr_data_control_device_v1_destroy(device);
        if (manager) zwlr_data_control_manager_v1_destroy(manager);
        if (client) wl_display_flush(client->display());
        if (queue) wl_event_queue_destroy(queue);
        if (wakeFd >= 0) close(wakeFd);
    }

    // The eventfd adds up, so several wakes before the loop reads it count as one. A write refused
    // because the counter is full loses nothing: the descriptor is readable already.
    void wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
    }

    // Queued first, then woken: a command that arrives after the loop has emptied the queue leaves
    // the eventfd readable, so the next poll returns at once instead of sleeping on it.
    void post(std::function<void()> command) const {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake();
    }

    void set(Items items) {
        auto shared = std::make_shared<const Items>(std::move(items));
        {
            std::lock_guard lock(mutex);
            if (broken) {
                qWarning("clipboard: the compositor connection is gone; nothing was copied");
                return;
            }
            owned = shared;  // readers in this process see it at once
        }
        post([this, shared] { offer(shared); });
    }

    // ---- on the thread
    void offer(const std::shared_ptr<const Items>& items) {
        if (!device) return;  // the compositor ended the device: nothing can be set any more
        auto* s = new Source{zwlr_data_control_manager_v1_create_data_source(manager), this, items};
        zwlr_data_control_source_v1_add_listener(s->proxy, &sourceListener, s);
        // The types must be complete before set_selection; the protocol treats a later offer on
        // that source as an error.
        for (const auto& [type, bytes] : *items) zwlr_data_control_source_v1_offer(s->proxy, type.toUtf8().constData());
        zwlr_data_control_device_v1_set_selection(device, s->proxy);
        if (source) dropSource(source);  // the compositor cancels it; it serves no one from now
        source = s;
    }

    static void dropSource(Source* s) {
        zwlr_data_control_source_v1_destroy(s->proxy);
        delete s;
    }
    static void dropOffer(Offer* o) {
        zwlr_data_control_offer_v1_destroy(o->proxy);
        delete o;
    }

    // Takes ownership of `fd`. The pipe is made non-blocking because a full one would otherwise
    // stop the whole loop, and with it every other reader.
    void serve(Source* s, const char* type, int fd) {
        const QString want = QString::fromUtf8(type);
        for (const auto& [t, bytes] : *s->items)
            if (t == want) {
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                writes.push_back({fd, bytes, 0, Clock::now()});
                return;
            }
        close(fd);  // a type we never offered: the reader gets nothing
    }

    // Writes what the pipe takes now; false once the write is over (all written or the reader gone).
    static bool pump(Write& w) {
        // A full pipe (EAGAIN) returns true and `done` keeps the place: with room for 65536 bytes,
        // a 200000-byte picture stops at 65536 and goes on from there when poll reports room.
        // Other errors, such as EPIPE, end the write. Empty bytes end it at once, and the reader
        // sees end of file.
        while (w.done < w.bytes.size()) {
            const ssize_t n = ::write(w.fd, w.bytes.constData() + w.done, size_t(w.bytes.size() - w.done));
            if (n > 0) {
                w.done += n;
                w.lastProgress = Clock::now();
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return n < 0 && errno == EAGAIN;
            }
        }
        return false;
    }

    // A null proxy means the selection is empty. The previous offer is freed unless the same one
    // is announced again. While `owned` is set, the getters do not look at `offered`.
    void selection(zwlr_data_control_offer_v1* proxy) {
        Offer* o = proxy ? static_cast<Offer*>(zwlr_data_control_offer_v1_get_user_data(proxy)) : nullptr;
        if (current && current != o) dropOffer(current);
        current = o;
        std::lock_guard lock(mutex);
        offered = o ? o->types : QStringList{};
    }

    // Only the source set last may clear `owned`; the end of another must not wipe newer content.
    // Writes already started hold their own bytes and carry on.
    void cancelled(Source* s) {
        if (s == source) {
            source = nullptr;
            std::lock_guard lock(mutex);
            owned.reset();
        }
        dropSource(s);
    }

    void run() {
        // A reader that closes its end early must give EPIPE here, not end the process.
        sigset_t pipe;
        // The mask applies to this thread alone, which is enough because SIGPIPE goes to the
        // thread that wrote.
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        wl_display* d = client->display();
        const int wlFd = wl_display_get_fd(d);
        auto lost = [&] {
            std::lock_guard lock(mutex);
            broken = true;
            owned.reset();
            offered.clear();
        };
        while (true) {
            std::deque<std::function<void()>> todo;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                todo.swap(commands);
            }
            for (auto& command : todo) command();
            // Preparing a read fails while events are still queued, so those are dispatched first.
            // Once it succeeds, the round must either read or cancel, or other threads reading
            // this display would wait for it; both branches after the poll see to that.
            while (wl_display_prepare_read_queue(d, queue) != 0)
                if (wl_display_dispatch_queue_pending(d, queue) < 0) return lost();
            short wlEvents = POLLIN;
            // The socket took only part of the requests: poll also waits for room, and the next
            // round flushes the rest.
            if (wl_display_flush(d) < 0 && errno == EAGAIN) wlEvents |= POLLOUT;
            std::vector<pollfd> fds = {{wlFd, wlEvents, 0}, {wakeFd, POLLIN, 0}};
            auto nearest = Clock::time_point::max();
            for (const Write& w : writes) {
                fds.push_back({w.fd, POLLOUT, 0});
                nearest = std::min(nearest, w.lastProgress + kStalledWriter);
            }
            // Without writes, sleep until an event or a wake. Otherwise sleep no longer than the
            // first write can take to stall, and at least 1 ms, so that a rest rounded down to 0
            // does not spin.
            const int r = poll(fds.data(), nfds_t(fds.size()), writes.empty() ? -1 : std::max(1, pollMs(nearest)));
            if (r > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
                if (wl_display_read_events(d) < 0) return lost();
            } else {
                wl_display_cancel_read(d);
            }
            if (wl_display_dispatch_queue_pending(d, queue) < 0) return lost();
            if (fds[1].revents) {
                uint64_t n;
                [[maybe_unused]] ssize_t got = ::read(wakeFd, &n, sizeof n);
            }
            // Writes started in this round's dispatch have no pollfd yet: they are tried next round.
            const auto now = Clock::now();
            // writes[i] belongs to fds[i + 2], after the two fixed entries, so both lists are
            // erased in step. If A and B sit at fds[2] and fds[3] and A ends, B becomes writes[0]
            // and fds[2], and `i` stays put to visit it. A write that is not ready is only checked
            // for having stalled.
            for (size_t i = 0; i < writes.size();) {
                Write& w = writes[i];
                const bool ready = i + 2 < fds.size() && fds[i + 2].fd == w.fd && fds[i + 2].revents;
                const bool more = ready ? pump(w) : now - w.lastProgress < kStalledWriter;
                if (more) {
                    ++i;
                } else {
                    close(w.fd);
                    writes.erase(writes.begin() + qsizetype(i));
                    fds.erase(fds.begin() + qsizetype(i) + 2);
                }
            }
        }
    }

    // ---- from any thread: the bytes of the first of `types` the selection offers.
    std::optional<QByteArray> read(const QStringList& types, QString* type) const {
        QString pick;
        {
            std::lock_guard lock(mutex);
            // Our own selection is answered from memory, without the compositor. If it has none of
            // the wanted types the answer is nothing, not what another client offered.
            if (owned) {
                for (const QString& t : types)
                    for (const auto& [have, bytes] : *owned)
                        if (have == t) {
                            if (type) *type = t;
                            return bytes;
                        }
                return std::nullopt;
            }
            for (const QString& t : types)
                if (offered.contains(t)) {
                    pick = t;
                    break;
                }
            if (pick.isEmpty() || broken) return std::nullopt;
        }
        int p[2];
        // Close-on-exec keeps both ends out of child processes; an inherited write end would hold
        // back the end of file.
        if (pipe2(p, O_CLOEXEC) < 0) return std::nullopt;
        // Shared, since std::function needs a copyable lambda and a promise is not copyable. It
        // also stays valid for the thread when the getter has stopped waiting.
        auto accepted = std::make_shared<std::promise<bool>>();
        auto answer = accepted->get_future();
        const int writeEnd = p[1];
        post([this, pick, writeEnd, accepted] {
            // The selection may have changed since: read only what is still offered.
            const bool still = current && current->types.contains(pick);
            if (still) zwlr_data_control_offer_v1_receive(current->proxy, pick.toUtf8().constData(), writeEnd);
            // While our copy is open, the getter sees no end of file, even after the other client
            // has closed its own.
            close(writeEnd);  // libwayland sent its own copy
            wl_display_flush(client->display());
            accepted->set_value(still);
        });
        const int readEnd = p[0];
        if (answer.wait_for(kReadQuiet) != std::future_status::ready || !answer.get()) {
            close(readEnd);
            return std::nullopt;
        }
        QByteArray bytes;
        // `quiet` moves on with each chunk, `end` does not. With a chunk every 1.5 s the 2 s of
        // quiet never pass, yet the read gives up after 10 s. Either way out by time drops what
        // has arrived.
        const auto end = Clock::now() + kReadTotal;
        auto quiet = Clock::now() + kReadQuiet;
        while (true) {
            pollfd f{readEnd, POLLIN, 0};
            const int r = poll(&f, 1, pollMs(std::min(end, quiet)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {  // the other client wrote nothing more in time
                close(readEnd);
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(chunk, n);
            quiet = Clock::now() + kReadQuiet;
        }
        close(readEnd);
        if (type) *type = pick;
        return bytes;
    }

    // ---- listeners
    static State* of(void* data) { return static_cast<State*>(data); }
    static void offerType(void* data, zwlr_data_control_offer_v1* proxy, const char* type) {
        static_cast<Offer*>(data)->types << QString::fromUtf8(type);
    }
    static constexpr zwlr_data_control_offer_v1_listener offerListener{offerType};
    // The listener is attached right here because the type events follow directly. Until a
    // selection event claims the offer, only the proxy's user data points to it.
    static void dataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
        auto* o = new Offer{proxy, {}};
        zwlr_data_control_offer_v1_add_listener(proxy, &offerListener, o);
    }
    static void selectionEvent(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
        of(data)->selection(proxy);
    }
    // The null device makes offer() do nothing from now on. The loop itself keeps running, so
    // writes under way are still served.
    static void finished(void* data, zwlr_data_control_device_v1*) {
        State* s = of(data);
        zwlr_data_control_device_v1_destroy(s->device);
        s->device = nullptr;
        std::lock_guard lock(s->mutex);
        s->broken = true;
    }
    // The primary selection is not used, but its offer was allocated in dataOffer and must be
    // freed.
    static void primarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
        if (proxy) dropOffer(static_cast<Offer*>(zwlr_data_control_offer_v1_get_user_data(proxy)));
    }
    static constexpr zwlr_data_control_device_v1_listener deviceListener{dataOffer, selectionEvent, finished,
                                                                        primarySelection};
    static void send(void* data, zwlr_data_control_source_v1*, const char* type, int32_t fd) {
        auto* s = static_cast<Source*>(data);
        s->state->serve(s, type, fd);
    }
    static void sourceCancelled(void* data, zwlr_data_control_source_v1*) {
        auto* s = static_cast<Source*>(data);
        s->state->cancelled(s);
    }
    static constexpr zwlr_data_control_source_v1_listener sourceListener{send, sourceCancelled};
};

std::shared_ptr<DataControlClipboard> DataControlClipboard::connect(QString* why) {
    auto client = WlClient::connect(why);
    if (!client) return nullptr;
    if (!client->version(zwlr_data_control_manager_v1_interface.name)) {
        if (why) *why = QStringLiteral("the compositor offers no clipboard manager access (zwlr_data_control_manager_v1)");
        return nullptr;
    }
    if (!client->seat()) {
        if (why) *why = QStringLiteral("the compositor offers no seat");
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->client = client;
    state->queue = wl_display_create_queue(client->display());
    state->manager = static_cast<zwlr_data_control_manager_v1*>(
        client->bind(&zwlr_data_control_manager_v1_interface, 2, state->queue));
    state->device = zwlr_data_control_manager_v1_get_data_device(state->manager, client->seat());
    zwlr_data_control_device_v1_add_listener(state->device, &State::deviceListener, state.get());
    // The current selection arrives before the first round trip completes.
    if (!client->roundtrip(state->queue, Clock::now() + std::chrono::seconds(5), why)) return nullptr;
    state->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wakeFd < 0) {
        if (why) *why = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    // A raw pointer on purpose: a shared one held by the thread would keep the State alive, and
    // the destructor that stops the thread would not run.
    state->thread = std::thread([raw = state.get()] { raw->run(); });
    std::shared_ptr<DataControlClipboard> clipboard(new DataControlClipboard);
    clipboard->state_ = std::move(state);
    return clipboard;
}

DataControlClipboard::~DataControlClipboard() = default;

void DataControlClipboard::setPng(const QByteArray& png) { state_->set({{"image/png", png}}); }

// The URL is percent-encoded, so a space in the path becomes %20. The uri-list form ends its line
// with CRLF; the other puts the word copy on a first line and has no line end after the URL.
void DataControlClipboard::setFile(const QString& path) {
    const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
    // What GNOME-style file managers read to paste a copy of the file.
    state_->set({{"text/uri-list", url + "\r\n"}, {"x-special/gnome-copied-files", "copy\n" + url}});
}

void DataControlClipboard::setText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    Items items;
    // One text under five names. STRING alone is Latin-1: é is the single byte E9 there and C3 A9
    // in the others. Characters outside Latin-1 survive only in the UTF-8 types.
    for (const QString& type : kTextTypes) items.emplace_back(type, type == "STRING" ? text.toLatin1() : utf8);
    state_->set(std::move(items));
}

std::optional<QByteArray> DataControlClipboard::png() const { return state_->read({"image/png"}, nullptr); }

std::optional<QString> DataControlClipboard::text() const {
    QString type;
    // The type that was picked decides the decoding, mirroring setText.
    const auto bytes = state_->read(kTextTypes, &type);
    if (!bytes) return std::nullopt;
    return type == "STRING" ? QString::fromLatin1(*bytes) : QString::fromUtf8(*bytes);
}

QStringList DataControlClipboard::formats() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->owned) return state_->offered;
    QStringList types;
    for (const auto& [type, bytes] : *state_->owned) types << type;
    return types;
}

// True from the moment a setter stores its items, before the thread has offered them, until a
// cancel or a lost connection clears them.
bool DataControlClipboard::ownsSelection() const {
    std::lock_guard lock(state_->mutex);
    return state_->owned != nullptr;
}

}  // namespace platform::wayland

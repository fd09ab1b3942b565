/*
 * Subscribes to sway's binding events over its socket and hands the command of a binding that ran
 * to a callback. The constructor connects, sends the subscription and waits for the answer, then
 * puts a QSocketNotifier on the same socket, whose handler reads one message per activation. Both
 * go through readMessage, which checks the framing around the exact reads of transfer. State owns
 * the descriptor and the notifier; an early return in the constructor leaves the notifier null,
 * which is what ok() reports.
 */
#include "platform/wayland/sway_events.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstring>
#include <optional>

namespace platform::wayland {

namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t subscribe = 2;
constexpr uint32_t bindingEvent = 0x80000005;
constexpr uint32_t maxMessage = 16u << 20;
constexpr int timeoutMs = 2000;  // a message is read whole once it starts; a stalled one is given up

// Reads or writes exactly `n` bytes, each wait bounded.
bool transfer(int fd, char* p, size_t n, bool out) {
    while (n > 0) {
        pollfd pfd{fd, short(out ? POLLOUT : POLLIN), 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) return false;
        const ssize_t r = out ? send(fd, p, n, MSG_NOSIGNAL) : recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The 14 bytes of `head` are 6 of magic, 4 of length and 4 of type, the numbers in host byte
// order. A length above 16 MiB is refused before the body is allocated; a length of 0 gives an
// empty body.
std::optional<std::pair<uint32_t, QByteArray>> readMessage(int fd) {
    char head[14];
    if (!transfer(fd, head, sizeof head, false) || std::memcmp(head, magic, sizeof magic) != 0) return std::nullopt;
    uint32_t h[2];
    std::memcpy(h, head + 6, sizeof h);
    if (h[0] > maxMessage) return std::nullopt;
    QByteArray body(qsizetype(h[0]), Qt::Uninitialized);
    if (!transfer(fd, body.data(), size_t(body.size()), false)) return std::nullopt;
    return std::pair{h[1], body};
}

}  // namespace

struct SwayBindingEvents::State {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(const QString&)> onBinding;
    ~State() {
        // The notifier goes first, so that it does not watch a descriptor that is closed already.
        notifier.reset();
        if (fd >= 0) close(fd);
    }
};

SwayBindingEvents::SwayBindingEvents(std::function<void(const QString&)> onBinding) : s_(std::make_unique<State>()) {
    s_->onBinding = std::move(onBinding);
    const QByteArray path = qgetenv("SWAYSOCK");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes pass, so the zeroed `addr` keeps a terminating NUL after
    // the copy.
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    s_->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s_->fd < 0 || ::connect(s_->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    const QByteArray payload = R"(["binding"])";
    QByteArray msg(magic, sizeof magic);
    const uint32_t head[2] = {uint32_t(payload.size()), subscribe};
    msg.append(reinterpret_cast<const char*>(head), sizeof head);
    msg.append(payload);
    if (!transfer(s_->fd, msg.data(), size_t(msg.size()), true)) return;
    const auto reply = readMessage(s_->fd);
    if (!reply || reply->first != subscribe || !QJsonDocument::fromJson(reply->second).object().value("success").toBool())
        return;
    s_->notifier = std::make_unique<QSocketNotifier>(s_->fd, QSocketNotifier::Read);
    // The raw pointer holds for as long as the handler can run, since State itself owns the
    // notifier that calls it.
    QObject::connect(s_->notifier.get(), &QSocketNotifier::activated, [state = s_.get()] {
        const auto msg = readMessage(state->fd);
        if (!msg) {
            // sway has gone: no more events, and no busy loop on a dead socket.
            state->notifier->setEnabled(false);
            return;
        }
        // Messages of another type are read whole and then dropped, which leaves the stream at the
        // start of the next message.
        if (msg->first != bindingEvent) return;
        const QJsonObject e = QJsonDocument::fromJson(msg->second).object();
        if (e.value("change").toString() != "run") return;
        if (state->onBinding) state->onBinding(e.value("binding").toObject().value("command").toString());
    });
}

SwayBindingEvents::~SwayBindingEvents() = default;

bool SwayBindingEvents::ok() const { return s_->notifier != nullptr; }

}  // namespace platform::wayland

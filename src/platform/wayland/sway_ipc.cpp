#include "platform/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace platform::wayland {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr uint32_t runCommand = 0, subscribe = 2, getTree = 4;
constexpr uint32_t bindingEvent = 0x80000005;
constexpr int timeoutMs = 2000;  // a compositor that stops answering must not hang us

class Socket {
public:
    explicit Socket(QString* why) {
        const QByteArray path = qgetenv("SWAYSOCK");
        if (path.isEmpty()) {
            *why = "SWAYSOCK is not set";
            return;
        }
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof addr.sun_path) {
            *why = "SWAYSOCK is too long";
            return;
        }
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            *why = QStringLiteral("cannot reach sway (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
            close();
        }
    }
    ~Socket() { close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // One message (an event or a reply): its type and body.
    std::optional<std::pair<uint32_t, QByteArray>> read(QString* why) {
        QElapsedTimer t;
        t.start();
        char head[14];
        if (!io(head, sizeof head, false, t) || std::memcmp(head, magic, 6) != 0) return std::nullopt;
        uint32_t h[2];
        std::memcpy(h, head + 6, sizeof h);
        if (h[0] > (64u << 20)) return std::nullopt;
        QByteArray body(int(h[0]), Qt::Uninitialized);
        if (!io(body.data(), body.size(), false, t)) return std::nullopt;
        return std::pair{h[1], body};
    }

    std::optional<QByteArray> ask(uint32_t type, const QByteArray& payload, QString* why) {
        QByteArray msg(magic, 6);
        const uint32_t head[2] = {uint32_t(payload.size()), type};
        msg.append(reinterpret_cast<const char*>(head), sizeof head);
        msg.append(payload);
        QElapsedTimer t;
        t.start();
        if (!io(msg.data(), msg.size(), true, t) ) return fail(why, "sway did not take the request");
        char reply[14];
        if (!io(reply, sizeof reply, false, t) || std::memcmp(reply, magic, 6) != 0)
            return fail(why, "sway gave no answer");
        uint32_t rhead[2];
        std::memcpy(rhead, reply + 6, sizeof rhead);
        if (rhead[0] > (64u << 20)) return fail(why, "sway's answer is too long");
        QByteArray body(int(rhead[0]), Qt::Uninitialized);
        if (!io(body.data(), body.size(), false, t)) return fail(why, "sway's answer was cut short");
        return body;
    }

private:
    std::optional<QByteArray> fail(QString* why, const char* what) {
        *why = what;
        return std::nullopt;
    }
    bool io(char* p, qsizetype n, bool out, const QElapsedTimer& t) {
        while (n > 0) {
            pollfd pfd{fd_, short(out ? POLLOUT : POLLIN), 0};
            const int left = timeoutMs - int(t.elapsed());
            if (left <= 0 || poll(&pfd, 1, left) <= 0) return false;
            const ssize_t r = out ? ::send(fd_, p, size_t(n), MSG_NOSIGNAL) : ::recv(fd_, p, size_t(n), 0);
            if (r <= 0) {
                if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return false;
            }
            p += r;
            n -= r;
        }
        return true;
    }
    int fd_ = -1;
};

QRect rectOf(const QJsonObject& o) {
    return QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("width").toInt(), o.value("height").toInt());
}

}  // namespace

struct SwayBindingEvents::State {
    QString why;
    Socket socket{&why};
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(const QString&)> onBinding;
};

SwayBindingEvents::SwayBindingEvents(std::function<void(const QString&)> onBinding) : s_(std::make_unique<State>()) {
    s_->onBinding = std::move(onBinding);
    if (!s_->socket.ok()) return;
    const auto reply = s_->socket.ask(subscribe, R"(["binding"])", &s_->why);
    if (!reply || !QJsonDocument::fromJson(*reply).object().value("success").toBool()) {
        s_->socket.close();
        return;
    }
    s_->notifier = std::make_unique<QSocketNotifier>(s_->socket.fd(), QSocketNotifier::Read);
    QObject::connect(s_->notifier.get(), &QSocketNotifier::activated, [state = s_.get()] {
        const auto msg = state->socket.read(&state->why);
        if (!msg) {
            // sway has gone: no more events, and no busy loop on a dead socket.
            state->notifier->setEnabled(false);
            return;
        }
        if (msg->first != bindingEvent) return;
        const QJsonObject e = QJsonDocument::fromJson(msg->second).object();
        if (e.value("change").toString() != "run") return;
        if (state->onBinding) state->onBinding(e.value("binding").toObject().value("command").toString());
    });
}

SwayBindingEvents::~SwayBindingEvents() = default;

bool SwayBindingEvents::ok() const { return s_->notifier != nullptr; }

std::vector<SwayView> viewsOfTree(const QByteArray& json) {
    struct Found {
        SwayView view;
        int rank;  // 0 fullscreen, 1 floating, 2 tiled
        bool focusedPath;
    };
    std::vector<Found> found;
    std::function<void(const QJsonObject&, bool, bool)> walk = [&](const QJsonObject& node, bool floating, bool visibleWs) {
        const QString type = node.value("type").toString();
        if (type == "workspace") visibleWs = node.value("visible").toBool(true);
        const bool view = (type == "con" || type == "floating_con") && node.contains("pid") && node.value("pid").toInteger() > 0;
        if (view && visibleWs && node.value("visible").toBool(true)) {
            SwayView v;
            v.id = node.value("id").toInteger();
            v.pid = node.value("pid").toInteger();
            v.title = node.value("name").toString();
            v.appId = node.value("app_id").toString();
            QRect r = rectOf(node.value("rect").toObject());
            // The title bar lies above the content's rectangle.
            const QRect deco = rectOf(node.value("deco_rect").toObject());
            if (deco.height() > 0) r.setTop(r.top() - deco.height());
            v.rect = r;
            v.focused = node.value("focused").toBool();
            v.floating = floating || type == "floating_con";
            const int rank = node.value("fullscreen_mode").toInt() > 0 ? 0 : v.floating ? 1 : 2;
            found.push_back({v, rank, v.focused});
        }
        for (const QJsonValue& k : node.value("nodes").toArray()) walk(k.toObject(), floating, visibleWs);
        for (const QJsonValue& k : node.value("floating_nodes").toArray()) walk(k.toObject(), true, visibleWs);
    };
    walk(QJsonDocument::fromJson(json).object(), false, true);
    // Later floating windows lie above earlier ones: sway lists them bottom to top.
    std::reverse(found.begin(), found.end());
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.focusedPath && !b.focusedPath;
    });
    std::vector<SwayView> out;
    for (const Found& f : found) out.push_back(f.view);
    return out;
}

std::optional<std::vector<SwayView>> swayViews(QString* why) {
    Socket s(why);
    if (!s.ok()) return std::nullopt;
    const auto tree = s.ask(getTree, {}, why);
    if (!tree) return std::nullopt;
    return viewsOfTree(*tree);
}

bool swayRun(const QString& command, QString* why) {
    Socket s(why);
    if (!s.ok()) return false;
    const auto reply = s.ask(runCommand, command.toUtf8(), why);
    if (!reply) return false;
    QStringList errors;
    for (const QJsonValue& r : QJsonDocument::fromJson(*reply).array())
        if (!r.toObject().value("success").toBool()) errors << r.toObject().value("error").toString();
    if (errors.isEmpty()) return true;
    *why = errors.join("; ");
    return false;
}

bool swayAvailable() {
    QString why;
    return swayViews(&why).has_value();
}

}  // namespace platform::wayland

/*
 * Asks sway over its socket for the workspaces, the window tree and the version, and has it run
 * commands. Requests go through askJson, which opens a fresh Socket, sends one framed message,
 * reads one framed reply and parses it as JSON, so calls share no state. swayViews joins two such
 * replies: the visible workspaces decide which parts of the tree collect walks, and a sort by
 * layer gives the final order. Failures travel up as nullopt or false, with the reason in `why`
 * where the caller passed one.
 */
#include "platform/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t kRunCommand = 0, kGetWorkspaces = 1, kGetTree = 4, kGetVersion = 7;
// A whole answer takes milliseconds; this bounds a socket that accepts and never answers.
constexpr auto kTimeout = std::chrono::seconds(3);
// A tree of thousands of windows is a few megabytes; a length beyond this is not sway talking.
constexpr uint32_t kMaxReply = 64u << 20;

void setWhy(QString* why, const QString& text) {
    if (why) *why = text;
}

// One connection for one request. The deadline set in open() covers the connect, the sending and
// the whole reply together, so many slow pieces cannot add up to a longer wait.
class Socket {
public:
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    bool open(QString* why) {
        const QByteArray path = qgetenv("SWAYSOCK");
        // The comma operator drops setWhy's void result and makes the function return false.
        if (path.isEmpty()) return setWhy(why, QStringLiteral("SWAYSOCK is not set: this is not a sway session")), false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof addr.sun_path)
            return setWhy(why, QStringLiteral("SWAYSOCK is too long")), false;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        // Non-blocking, so that connect, send and recv return at once and the waiting happens in
        // poll, where the deadline applies.
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // EINPROGRESS is no failure here: transfer waits for the connection to complete. After a
        // real failure the destructor closes the descriptor.
        if (fd_ < 0 || (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 && errno != EINPROGRESS)) {
            setWhy(why, QStringLiteral("sway's socket %1 does not answer: %2")
                            .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
        deadline_ = Clock::now() + kTimeout;
        return true;
    }
    // Needs a successful open() first. The framing is the magic, the payload's length, the type
    // and then the payload, and the reply must carry the same type as the request.
    std::optional<QByteArray> ask(uint32_t type, const QByteArray& payload, QString* why) {
        QByteArray message(kMagic, sizeof kMagic);
        const uint32_t header[2] = {uint32_t(payload.size()), type};
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message.append(payload);
        if (!transfer(message.data(), message.size(), true, why)) return std::nullopt;
        char head[sizeof kMagic + 8];
        if (!transfer(head, sizeof head, false, why)) return std::nullopt;
        uint32_t length, replyType;
        std::memcpy(&length, head + sizeof kMagic, 4);
        std::memcpy(&replyType, head + sizeof kMagic + 4, 4);
        // Checked before the body is allocated, because the length is whatever the socket
        // delivered.
        if (std::memcmp(head, kMagic, sizeof kMagic) != 0 || replyType != type || length > kMaxReply) {
            setWhy(why, QStringLiteral("sway's socket answered something that is not an IPC reply"));
            return std::nullopt;
        }
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        if (!transfer(body.data(), body.size(), false, why)) return std::nullopt;
        return body;
    }

private:
    // Moves exactly `size` bytes or fails. The call is tried first, and poll is used when the
    // socket would block or is not connected yet. A size of 0, as for an empty body, succeeds at
    // once.
    bool transfer(char* data, qsizetype size, bool sending, QString* why) {
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = sending ? send(fd_, data + done, size_t(size - done), MSG_NOSIGNAL)
                                      : recv(fd_, data + done, size_t(size - done), 0);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n == 0 && !sending) return setWhy(why, QStringLiteral("sway closed its socket")), false;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                return setWhy(why, QStringLiteral("sway's socket: %1").arg(QString::fromLocal8Bit(strerror(errno)))), false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            pollfd p{fd_, short(sending ? POLLOUT : POLLIN), 0};
            // poll gets what is left of the common deadline, not a fresh timeout: with 2900 of the
            // 3000 ms gone it waits at most 100 ms. An interrupted poll returns -1 and the loop
            // tries again.
            if (left <= 0 || poll(&p, 1, int(left)) == 0)
                return setWhy(why, QStringLiteral("sway did not answer in time")), false;
        }
        return true;
    }
    int fd_ = -1;
    Clock::time_point deadline_;
};

// The root of the document may be an array or an object; the callers pick the one that fits their
// request.
std::optional<QJsonDocument> askJson(uint32_t type, const QByteArray& payload, QString* why) {
    Socket s;
    if (!s.open(why)) return std::nullopt;
    const auto body = s.ask(type, payload, why);
    if (!body) return std::nullopt;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(*body, &error);
    if (error.error != QJsonParseError::NoError) {
        setWhy(why, QStringLiteral("sway's reply is no JSON: %1").arg(error.errorString()));
        return std::nullopt;
    }
    return doc;
}

QRect rectOf(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    return QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt());
}

// Children in focus order (most recently focused first), as sway lists them in "focus".
QJsonArray byFocus(const QJsonObject& node, const char* key) {
    QJsonArray children = node[key].toArray();
    const QJsonArray focus = node["focus"].toArray();
    std::vector<QJsonValue> sorted(children.begin(), children.end());
    // A child's rank is its place in "focus"; one that is not listed ranks behind all that are,
    // and the stable sort keeps such children in their list order. Children 5, 7, 9 with focus [9,
    // 5] get ranks 1, 2, 0 and come out as 9, 5, 7.
    auto rank = [&](const QJsonValue& child) {
        const qint64 id = child.toObject()["id"].toInteger();
        for (qsizetype i = 0; i < focus.size(); ++i)
            if (focus[i].toInteger() == id) return i;
        return focus.size();
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QJsonValue& a, const QJsonValue& b) { return rank(a) < rank(b); });
    QJsonArray out;
    for (const QJsonValue& v : sorted) out.append(v);
    return out;
}

struct Found {
    SwayView view;
    int layer = 0;  // 0 full screen, 1 floating, 2 tiled
};

// Walks the tree depth first and appends the views below `node`. `parent` is needed for the title
// bar's position, and `floating` is handed down, so views nested in a floating container count as
// floating too.
void collect(const QJsonObject& node, const QJsonObject& parent, bool floating, std::vector<Found>& out) {
    // A positive pid marks a window; a node without one is a container and is searched further.
    const bool isView = node.contains("pid") && node["pid"].toInteger() > 0;
    if (isView) {
        if (!node["visible"].toBool(true)) return;
        SwayView v;
        v.id = node["id"].toInteger();
        v.pid = node["pid"].toInteger();
        v.title = node["name"].toString();
        v.appId = node["app_id"].toString();
        if (v.appId.isEmpty()) v.appId = node["window_properties"].toObject()["class"].toString();
        v.rect = rectOf(node["rect"]);
        // The title bar is given apart, relative to the parent node.
        const QRect deco = rectOf(node["deco_rect"]);
        // With the parent at (100, 50), a bar of 800x24 at (0, 0) and a view of 800x576 at (100,
        // 74), the bar moves to (100, 50) and the united rectangle is 800x600 at (100, 50).
        if (!deco.isEmpty()) v.rect = v.rect.united(deco.translated(rectOf(parent["rect"]).topLeft()));
        v.focused = node["focused"].toBool();
        v.floating = floating;
        // Full screen wins over floating, so a floating window made full screen gets layer 0.
        const int layer = node["fullscreen_mode"].toInt() != 0 ? 0 : floating ? 1 : 2;
        out.push_back({v, layer});
        return;
    }
    for (const QJsonValue& c : byFocus(node, "nodes")) collect(c.toObject(), node, floating, out);
    // Floating windows stack in list order, the last on top.
    const QJsonArray floats = node["floating_nodes"].toArray();
    // Walked backwards, so that the top one is appended first.
    for (qsizetype i = floats.size() - 1; i >= 0; --i) collect(floats[i].toObject(), node, true, out);
}

}  // namespace

std::optional<std::vector<SwayView>> swayViews(QString* why) {
    const auto workspaces = askJson(kGetWorkspaces, {}, why);
    if (!workspaces) return std::nullopt;
    QStringList visible;  // the focused one first
    for (const QJsonValue& w : workspaces->array()) {
        const QJsonObject o = w.toObject();
        if (!o["visible"].toBool()) continue;
        if (o["focused"].toBool())
            visible.prepend(o["name"].toString());
        else
            visible.append(o["name"].toString());
    }
    const auto tree = askJson(kGetTree, {}, why);
    if (!tree) return std::nullopt;
    // Filled one workspace after another, the focused one first. The stable sort below then puts
    // layer before workspace: a floating view on another visible workspace comes ahead of a tiled
    // view on the focused one, while views of the same layer keep the order found here.
    std::vector<Found> found;
    for (const QString& name : visible)
        for (const QJsonValue& output : tree->object()["nodes"].toArray())
            for (const QJsonValue& ws : output.toObject()["nodes"].toArray()) {
                const QJsonObject w = ws.toObject();
                if (w["type"].toString() == "workspace" && w["name"].toString() == name) collect(w, output.toObject(), false, found);
            }
    // Within each workspace the order is already front to back; layers go above workspaces.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.layer < b.layer; });
    std::vector<SwayView> views;
    for (const Found& f : found) views.push_back(f.view);
    return views;
}

bool swayRun(const QString& command, QString* why) {
    // sway answers with one result per command, so some may have taken effect even when this
    // returns false. The messages of those that failed are joined with "; ", and an empty list of
    // results counts as a failure.
    const auto reply = askJson(kRunCommand, command.toUtf8(), why);
    if (!reply) return false;
    QStringList errors;
    const QJsonArray results = reply->array();
    for (const QJsonValue& r : results)
        if (!r.toObject()["success"].toBool())
            errors << r.toObject()["error"].toString(QStringLiteral("a command failed"));
    if (results.isEmpty()) errors << QStringLiteral("sway ran no command");
    if (!errors.isEmpty()) setWhy(why, errors.join("; "));
    return errors.isEmpty();
}

// Makes a full request, so a silent socket can hold the caller until the deadline.
bool swayAvailable() { return askJson(kGetVersion, {}, nullptr).has_value(); }

}  // namespace platform::wayland

/*
 * Opens a screen cast through the desktop portal and reads it over PipeWire.
 * ScreenCastSession::open() chains asynchronous bus calls: the interface's properties,
 * CreateSession, SelectSources, Start and OpenPipeWireRemote, whose descriptor goes to
 * PipeWireStream. A shared Opening carries the wishes and the half-built Private from step to
 * step; a step that fails goes through fail(), which ends the portal session and reports the
 * reason. Readers take the stream with an atomic load, because close() may take it away on another
 * thread, while the bus objects are cleaned up on the main thread.
 */
#include "platform/wayland/screencast_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>
#include <QUuid>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/queues.h"
#include "platform/settings_store.h"
#include "platform/wayland/pipewire_stream.h"
#include "platform/wayland/portal_request.h"

namespace platform::wayland {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kTokenKey = QStringLiteral("screencastRestoreToken");
// The first Start asks the user which screen to share: time to answer.
constexpr int kDialogTimeoutMs = 120000;
constexpr int kStepTimeoutMs = 15000;
// Three separate sets of portal values: kMonitor is a source type, the next three are cursor mode
// bits, and the last is a persist_mode. The two 1s have nothing to do with each other.
constexpr uint kMonitor = 1, kHidden = 1, kEmbedded = 2, kMetadata = 4, kPersistUntilRevoked = 2;

using Done = std::function<void(std::shared_ptr<ScreenCastSession>, QString)>;

// A value from a property map may still sit in a QDBusVariant, and toUInt() on that wrapper would
// give 0.
QVariant unwrap(const QVariant& v) {
    return v.userType() == qMetaTypeId<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

struct StreamInfo {
    uint node = 0;
    QSize size;
    std::optional<QPoint> position;  // in the desktop's layout, where the portal says
};

// Start's "streams": a(ua{sv}), "size" being (ii).
std::optional<StreamInfo> firstStream(const QVariant& streams) {
    // Qt leaves a compound D-Bus value inside a variant unread, as a QDBusArgument; another type
    // means there is no stream list to read.
    if (streams.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
    // const matters: it picks the reading overload of beginStructure(), where a non-const argument
    // would be written to.
    const QDBusArgument arg = streams.value<QDBusArgument>();
    std::optional<StreamInfo> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        StreamInfo s;
        QVariantMap props;
        arg.beginStructure();
        arg >> s.node >> props;
        arg.endStructure();
        // Reads an (ii) property. A missing one gives none, not 0,0, which would be a real place
        // in the layout.
        auto pair = [&](const QString& key) -> std::optional<QPoint> {
            const QVariant v = props.value(key);
            if (v.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
            const QDBusArgument a = v.value<QDBusArgument>();
            int x = 0, y = 0;
            a.beginStructure();
            a >> x >> y;
            a.endStructure();
            return QPoint(x, y);
        };
        if (const auto size = pair(QStringLiteral("size"))) s.size = QSize(size->x(), size->y());
        s.position = pair(QStringLiteral("position"));
        // Only the first stream is kept; SelectSources asks for a single one.
        if (!out) out = s;
    }
    arg.endArray();
    return out;
}

// Hears the portal end the session (the user stopped sharing, the desktop quit).
class ClosedWatcher : public QObject {
    Q_OBJECT
public:
    // QDBusConnection delivers signals to the slots of a QObject, which the session itself is not.
    explicit ClosedWatcher(std::function<void()> closed) : closed_(std::move(closed)) {}
public slots:
    void onClosed(const QVariantMap&) { if (closed_) closed_(); }
private:
    std::function<void()> closed_;
};

}  // namespace

// Held by the session, by the Opening while the steps run, and by the clean-up that close() may
// post to the main thread, so it outlives a session destroyed elsewhere.
struct ScreenCastSession::Private {
    QString handle;  // the portal's session object
    QSize size;
    std::optional<QPoint> position;
    CastCursor cursor = CastCursor::hidden;
    // Shared between threads once the session is handed out: use the atomic functions on it from
    // then on. The plain write in openRemote() comes before that.
    std::shared_ptr<PipeWireStream> stream;
    std::unique_ptr<ClosedWatcher> watcher;
    // Lets openRemote() notice that the session ended while its own call was pending.
    bool closed = false;

    // Does nothing without a handle, so it can be called before CreateSession has answered, twice,
    // or after the portal's Closed signal has cleared the handle.
    void endPortalSession() {
        if (handle.isEmpty()) return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (watcher)
            bus.disconnect(kPortalService, handle, kSessionInterface, QStringLiteral("Closed"), watcher.get(),
                           SLOT(onClosed(QVariantMap)));
        bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, handle, kSessionInterface, QStringLiteral("Close")));
        handle.clear();
    }
};

namespace {

// The steps of open(), each run when the one before has answered.
struct Opening {
    std::shared_ptr<ScreenCastSession::Private> session;
    CastCursor cursor = CastCursor::hidden;
    double maxFps = 0;
    bool dmaBuf = false;
    Done done;

    // Callers return right after it, which keeps `done` to one call. The portal session is ended
    // first, so a failed attempt does not leave it open.
    void fail(const QString& why) {
        session->endPortalSession();
        done(nullptr, QStringLiteral("screen cast portal: %1").arg(why));
    }
};

void openRemote(std::shared_ptr<Opening> o, StreamInfo info, std::function<std::shared_ptr<ScreenCastSession>()> make);

}  // namespace

ScreenCastSession::ScreenCastSession() : d(std::make_shared<Private>()) {}

ScreenCastSession::~ScreenCastSession() { close(); }

bool ScreenCastSession::available() { return portalVersion(kInterface) > 0; }

bool ScreenCastSession::consentKept() { return consentKept(platform::settings()); }

// Text that is no UUID parses to a null one and counts as no token, so an empty or damaged setting
// leads to the dialog instead of a refused request.
bool ScreenCastSession::consentKept(const SettingsStore& store) {
    return !QUuid::fromString(store.value(kTokenKey).toString()).isNull();
}

void ScreenCastSession::open(bool cursor, Done done) {
    // No rate limit and no metadata leave dmaBuf false in the overload below.
    open(cursor ? CastCursor::embedded : CastCursor::hidden, 0, std::move(done));
}

// Returns before the portal has answered. The callbacks hold `o`, which keeps the Opening and its
// Private alive from one step to the next.
void ScreenCastSession::open(CastCursor cursor, double maxFps, Done done) {
    auto o = std::make_shared<Opening>();
    o->session = std::make_shared<Private>();
    o->cursor = cursor;
    o->maxFps = maxFps;
    // Only streams that follow the screen read GPU buffers: a still's first frame comes sooner in plain memory.
    o->dmaBuf = cursor == CastCursor::metadata || maxFps > 0;
    o->done = std::move(done);
    // openRemote() is a free function and cannot reach the private constructor or `d`; a lambda
    // made in this member can. The new session gives up its own fresh Private for the one the
    // steps have filled.
    auto make = [session = o->session] {
        std::shared_ptr<ScreenCastSession> s(new ScreenCastSession);
        s->d = session;
        return s;
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked first, because the version and the cursor modes decide which options SelectSources is
    // given below.
    QDBusMessage props = QDBusMessage::createMethodCall(kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("GetAll"));
    props << kInterface;
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(props, kStepTimeoutMs));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [o, w, make] {
        // Its own signal is still running and the reply is read from it next, so it may not be
        // deleted on the spot.
        w->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError()) return o->fail(QStringLiteral("not offered (%1)").arg(reply.error().message()));
        // A property that is missing reads as 0: then no cursor_mode or persist_mode is sent, and
        // the cursor stays recorded as hidden.
        const uint version = unwrap(reply.value().value(QStringLiteral("version"))).toUInt();
        const uint modes = unwrap(reply.value().value(QStringLiteral("AvailableCursorModes"))).toUInt();
        callPortalRequest(kInterface, QStringLiteral("CreateSession"), {},
                          {{QStringLiteral("session_handle_token"), portalToken()}}, kStepTimeoutMs,
                          [o, version, modes, make](PortalResponse r) {
            if (r.code != 0) return o->fail(portalFailureText(r, QStringLiteral("CreateSession")));
            // Stored before anything else can fail, since fail() needs it to end the session.
            o->session->handle = portalHandle(r.results.value(QStringLiteral("session_handle")));
            if (o->session->handle.isEmpty()) return o->fail(QStringLiteral("CreateSession gave no session"));
            // Private owns the watcher; a strong reference in its callback would be a cycle that
            // keeps both alive.
            std::weak_ptr<ScreenCastSession::Private> weak = o->session;
            o->session->watcher = std::make_unique<ClosedWatcher>([weak] {
                if (auto s = weak.lock()) {
                    s->closed = true;
                    // The portal has ended the session itself, so no Close is to be sent for this
                    // path later.
                    s->handle.clear();
                    if (auto stream = std::atomic_load(&s->stream)) stream->close();
                }
            });
            QDBusConnection::sessionBus().connect(kPortalService, o->session->handle, kSessionInterface, QStringLiteral("Closed"),
                                                  o->session->watcher.get(), SLOT(onClosed(QVariantMap)));
            QVariantMap select{{QStringLiteral("types"), kMonitor}, {QStringLiteral("multiple"), false}};
            // The pointer as asked where the portal can, else the nearest mode it offers; left out rather than failing.
            std::vector<std::pair<uint, CastCursor>> order;
            if (o->cursor == CastCursor::metadata) order = {{kMetadata, CastCursor::metadata}, {kEmbedded, CastCursor::embedded}};
            if (o->cursor == CastCursor::embedded) order = {{kEmbedded, CastCursor::embedded}};
            order.push_back({kHidden, CastCursor::hidden});
            // The first mode on offer wins. With metadata asked and modes 3 (hidden and embedded),
            // bit 4 is missing and bit 2 is there, so the cast becomes embedded.
            for (const auto& [bit, mode] : order)
                if (modes & bit) {
                    select.insert(QStringLiteral("cursor_mode"), bit);
                    o->session->cursor = mode;
                    break;
                }
            // persist_mode and restore_token came with version 4 of the interface.
            if (version >= 4) {
                select.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
                // The portal refuses a token that is not a UUID.
                if (ScreenCastSession::consentKept())
                    select.insert(QStringLiteral("restore_token"), platform::settings().value(kTokenKey).toString());
            }
            callPortalRequest(kInterface, QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(o->session->handle))},
                              select, kStepTimeoutMs, [o, make](PortalResponse r) {
                if (r.code != 0) return o->fail(portalFailureText(r, QStringLiteral("SelectSources")));
                callPortalRequest(kInterface, QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(o->session->handle)), QString()},
                                  {}, kDialogTimeoutMs, [o, make](PortalResponse r) {
                    if (r.code != 0) return o->fail(portalFailureText(r, QStringLiteral("Start")));
                    const QString token = r.results.value(QStringLiteral("restore_token")).toString();
                    // A restore token is good for one use, so the new one has to replace it or the
                    // next session would ask the user again.
                    if (!token.isEmpty()) platform::settings().setValue(kTokenKey, token);
                    const auto info = firstStream(r.results.value(QStringLiteral("streams")));
                    if (!info) return o->fail(QStringLiteral("Start gave no stream"));
                    openRemote(o, *info, make);
                });
            });
        });
    });
}

namespace {

void openRemote(std::shared_ptr<Opening> o, StreamInfo info, std::function<std::shared_ptr<ScreenCastSession>()> make) {
    QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInterface, QStringLiteral("OpenPipeWireRemote"));
    m << QVariant::fromValue(QDBusObjectPath(o->session->handle)) << QVariantMap();
    auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, kStepTimeoutMs));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [o, w, info, make] {
        w->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) return o->fail(QStringLiteral("OpenPipeWireRemote failed: %1").arg(reply.error().message()));
        // The Closed signal may have come during the call; without this a stream would be
        // connected for a cast that is over.
        if (o->session->closed) return o->fail(QStringLiteral("the desktop ended the session"));
        // The descriptor object closes its own copy; PipeWire takes a duplicate.
        const int fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return o->fail(QStringLiteral("OpenPipeWireRemote gave no usable descriptor"));
        QString why;
        PipeWireStream::Options options;
        options.maxFps = o->maxFps;
        // Follows the mode that was settled on, not the one asked for: after a fallback to
        // embedded no pointer metadata was requested.
        options.cursorMeta = o->session->cursor == CastCursor::metadata;
        options.dmaBuf = o->dmaBuf;
        o->session->stream = PipeWireStream::connect(fd, info.node, options, &why);
        if (!o->session->stream) return o->fail(why);
        o->session->size = info.size;
        o->session->position = info.position;
        // The session made here shares the Private filled above, so stream, size and position are
        // in place when `done` sees it.
        o->done(make(), QString());
    });
}

}  // namespace

// Once close() has taken the stream this returns at once with the reason. A close() during the
// wait acts on the stream object itself, which the copy here keeps alive.
std::optional<QImage> ScreenCastSession::nextFrame(int timeoutMs, QString* why) {
    // A strong copy: close() on the main thread may drop the session's own at any time.
    std::shared_ptr<PipeWireStream> stream = std::atomic_load(&d->stream);
    if (!stream) {
        if (why) *why = QStringLiteral("the screen cast session has ended");
        return std::nullopt;
    }
    return stream->nextFrame(timeoutMs, why);
}

// The negotiated size is in pixels and wins. The portal's is in layout units, 1920 wide for a
// monitor of 3840 pixels at scale 2, and serves while there is no stream or nothing negotiated.
QSize ScreenCastSession::size() const {
    std::shared_ptr<PipeWireStream> stream = std::atomic_load(&d->stream);
    const QSize negotiated = stream ? stream->size() : QSize();
    return negotiated.isEmpty() ? d->size : negotiated;
}

CastCursor ScreenCastSession::cursor() const { return d->cursor; }

std::optional<QPoint> ScreenCastSession::position() const { return d->position; }

std::shared_ptr<PipeWireStream> ScreenCastSession::stream() const { return std::atomic_load(&d->stream); }

void ScreenCastSession::close() {
    // The exchange hands the stream to one caller only, so a repeated or concurrent close() does
    // not close it twice.
    if (auto stream = std::atomic_exchange(&d->stream, std::shared_ptr<PipeWireStream>())) stream->close();
    // The bus objects live on the main thread; the last owner may be a background job.
    auto end = [d = d] {
        d->closed = true;
        d->endPortalSession();
        // Last, because endPortalSession() needs the watcher to disconnect it.
        d->watcher.reset();
    };
    // Posted work holds its own reference to Private, so it may run after the session object is
    // gone.
    if (onMainThread()) end();
    else onMain(end);
}

}  // namespace platform::wayland

#include "screencast_portal.moc"

/*
 * Takes a screenshot of one output or the whole workspace through KWin's D-Bus interface. take()
 * passes KWin the write end of a pipe and keeps the read end; the reply brings only the picture's
 * layout, and the pixels follow through the pipe. The layout is checked first, then a background
 * task reads the rows and converts them, and the result goes back through onMain. Whoever holds
 * the read end at the point of failure or completion closes it, once.
 */
#include "platform/wayland/kwin_screenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "platform/queues.h"
#include "platform/wayland/portal_request.h"

namespace platform::wayland {
namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
constexpr int kCallTimeoutMs = 15000;
// KWin writes the pixels after its answer; a stall beyond this is a failure.
constexpr int kReadTimeoutMs = 10000;

struct Layout {
    int width = 0, height = 0, stride = 0;
    QImage::Format format = QImage::Format_Invalid;
};

// The metadata KWin answers with, checked before a byte is read.
std::optional<Layout> layoutOf(const QVariantMap& m, QString* why) {
    Layout l;
    // A missing or non-numeric value becomes 0, which the size check below refuses.
    l.width = m.value(QStringLiteral("width")).toInt();
    l.height = m.value(QStringLiteral("height")).toInt();
    l.stride = m.value(QStringLiteral("stride")).toInt();
    const uint format = m.value(QStringLiteral("format")).toUInt();
    const QString type = m.value(QStringLiteral("type"), QStringLiteral("raw")).toString();
    // The number is a QImage::Format value. The formats accepted here all use four bytes a pixel,
    // which the stride check and the row copy in readPicture depend on; a format of another width
    // would need both changed.
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: l.format = QImage::Format(format); break;
    default: break;
    }
    if (type != QLatin1String("raw") || l.format == QImage::Format_Invalid) {
        *why = QStringLiteral("KWin's screenshot came as %1 in format %2, which we cannot read").arg(type).arg(format);
        return std::nullopt;
    }
    // The limits on width and height come first so that width * 4 stays within int. A 1920×1080
    // picture needs a stride of at least 7680 and then totals 8,294,400 bytes, far below the cap
    // of 2^31.
    if (l.width <= 0 || l.height <= 0 || l.width > 32768 || l.height > 32768 || l.stride < l.width * 4 ||
        qint64(l.stride) * l.height > (qint64(1) << 31)) {
        *why = QStringLiteral("KWin's screenshot has an impossible size (%1×%2, %3 bytes a row)").arg(l.width).arg(l.height).arg(l.stride);
        return std::nullopt;
    }
    return l;
}

// Reads exactly `n` bytes; the whole picture may take kReadTimeoutMs from `clock`s start.
bool readAll(int fd, char* into, qint64 n, const QElapsedTimer& clock, QString* why) {
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew on each turn, so neither a signal nor a trickle of
        // small reads extends the limit. After 4 s spent on earlier rows, the next poll waits at
        // most 6 s.
        const int left = kReadTimeoutMs - int(clock.elapsed());
        const int ready = left > 0 ? ::poll(&p, 1, left) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            *why = QStringLiteral("KWin's screenshot did not arrive within %1 s").arg(kReadTimeoutMs / 1000);
            return false;
        }
        // poll has reported the pipe ready, so this read returns what is there instead of blocking
        // past the deadline. It may be less than a row, hence the loop.
        const ssize_t got = ::read(fd, into, size_t(n));
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means that the writing side was closed before the row was complete.
        if (got <= 0) {
            *why = got == 0 ? QStringLiteral("KWin's screenshot ended early") : QStringLiteral("reading KWin's screenshot: %1").arg(strerror(errno));
            return false;
        }
        into += got;
        n -= got;
    }
    return true;
}

QImage readPicture(int fd, const Layout& l, QString* why) {
    QImage picture(l.width, l.height, l.format);
    if (picture.isNull()) {
        *why = QStringLiteral("no memory for a %1×%2 picture").arg(l.width).arg(l.height);
        return {};
    }
    QElapsedTimer clock;
    clock.start();
    // KWin's stride may differ from QImage's own, so a row is read whole and only its pixels are
    // copied. At width 100 and stride 448, 400 bytes are kept and 48 dropped; reading only 400
    // would shift every later row.
    std::vector<char> row(size_t(l.stride));
    for (int y = 0; y < l.height; ++y) {
        if (!readAll(fd, row.data(), l.stride, clock, why)) return {};
        std::memcpy(picture.scanLine(y), row.data(), size_t(l.width) * 4);
    }
    // The opaque formats' fourth byte is padding: RGBX8888 keeps it as it came.
    if (l.format == QImage::Format_RGBX8888)
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x) picture.scanLine(y)[x * 4 + 3] = char(0xff);
    // Callers get the same pixel format whichever one KWin sent.
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString callFailure(const QDBusError& e) {
    if (e.name().endsWith(QLatin1String(".NoAuthorized")))
        return QStringLiteral("KWin refused the screenshot: the desktop entry granting it is not installed (%1)").arg(e.message());
    return QStringLiteral("KWin's screenshot failed: %1").arg(e.message());
}

}  // namespace

bool KWinScreenshot::available() { return busPropertyUInt(kService, kPath, kInterface, QStringLiteral("Version")) > 0; }

void KWinScreenshot::take(const QString& output, std::function<void(std::optional<QImage>, QString)> done) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const QString why = QStringLiteral("no pipe for KWin's screenshot: %1").arg(strerror(errno));
        onMain([done, why] { done(std::nullopt, why); });
        return;
    }
    const int readEnd = fds[0];
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                    output.isEmpty() ? QStringLiteral("CaptureWorkspace") : QStringLiteral("CaptureScreen"));
    QVariantList args;
    // CaptureScreen takes the output's name ahead of the options and the pipe; CaptureWorkspace
    // has no such argument. The order of the appends is the order of the call's parameters.
    if (!output.isEmpty()) args << output;
    args << QVariantMap{{QStringLiteral("include-cursor"), false}, {QStringLiteral("native-resolution"), true}};
    {
        // The message holds its own copy of the write end; ours goes at once.
        QDBusUnixFileDescriptor writeEnd(fds[1]);
        ::close(fds[1]);
        // A write end left open on our side would hide KWin closing its own: the read would then
        // run into the timeout instead of seeing the end of the data.
        args << QVariant::fromValue(writeEnd);
    }
    m.setArguments(args);
    auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, kCallTimeoutMs));
    // The read end is a plain int in the lambda with nothing to close it automatically, so each
    // return below must close it or pass it on.
    QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [w, readEnd, done] {
        w->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError()) {
            ::close(readEnd);
            done(std::nullopt, callFailure(reply.error()));
            return;
        }
        QString why;
        const auto layout = layoutOf(reply.value(), &why);
        if (!layout) {
            ::close(readEnd);
            done(std::nullopt, why);
            return;
        }
        // Eight megabytes for a full-HD screen: read off the main thread.
        runInBackground(QueuePriority::userInitiated, [readEnd, l = *layout, done] {
            QString why;
            QImage picture = readPicture(readEnd, l, &why);
            ::close(readEnd);
            // A null picture is how readPicture signals failure, with the reason in `why`.
            onMain([done, picture, why] {
                if (picture.isNull()) done(std::nullopt, why);
                else done(picture, QString());
            });
        });
    });
}

}  // namespace platform::wayland

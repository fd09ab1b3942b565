/*
 * Plays the parts of screens, screen capture and clipboard from values the test sets. Screens are
 * worked out from the list on each call. Capture answers are settled at the call but delivered
 * through onMain, while stream samples travel through the queue given to addOutput. That makes
 * addOutput necessary before start, as samples without a queue are dropped.
 */
#include "platform/fake/fake_services.h"

#include <QPainter>

#include "platform/geometry.h"
#include "platform/queues.h"

namespace platform::fake {

QRectF FakeScreens::primaryDesktopRect() const {
    if (list.empty()) return {};
    // The desktop begins at the leftmost and topmost screen edges.
    double left = list.front().frame.x(), top = list.front().frame.y() + list.front().frame.height();
    for (const Screen& s : list) {
        left = std::min(left, s.frame.x());
        // Global y grows upwards, so a top edge is y + height and the topmost is the largest:
        // frames at y 0 and 200, both 900 high, give 1100.
        top = std::max(top, s.frame.y() + s.frame.height());
    }
    const QRectF primary = list.front().frame;
    return flipDown(primary, QPointF(left, top));
}

std::vector<Screen> FakeScreens::screens() const {
    std::vector<Screen> out = list;
    const QRectF primary = primaryDesktopRect();
    for (Screen& s : out) {
        // Qt keeps a screen's native top-left and scales its size.
        const QRectF desktop = toDesktop(s.frame, primary);
        // The scale applies to the size only: a 1440 x 900 frame at scale 2 has 2880 x 1800
        // pixels, while its top-left stays unscaled.
        s.pixelGeometry = QRect(desktop.topLeft().toPoint(), (s.frame.size() * s.scale).toSize());
    }
    return out;
}

Screen FakeScreens::mainScreen() const {
    const auto all = screens();
    return all.empty() ? Screen{} : all.front();
}

void FakeCapture::shareableContent(bool,
                                   std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) {
    // Both values are copied here, so a test changing them before the answer arrives does not
    // alter that answer.
    const bool ok = granted;
    const ShareableContent c = content;
    onMain([=] {
        if (ok) done(c, std::nullopt);
        else done(std::nullopt, CaptureError{"fake", 99, "not permitted"});
    });
}

ContentFilter FakeCapture::windowFilter(const CaptureWindow& window) {
    ContentFilter f;
    f.kind = ContentFilter::Kind::window;
    f.windowID = window.windowID;
    f.contentRect = window.frame;
    return f;
}

void FakeCapture::screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                             std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) {
    // Recorded ahead of the permission check, so refused requests are listed as well.
    requests.emplace_back(filter, config);
    if (!granted) {
        onMain([done] { done(std::nullopt, CaptureError{"fake", 99, "not permitted"}); });
        return;
    }
    QImage img;
    if (paint) {
        img = paint(filter, config);
    } else {
        // At least 1 x 1, because a zero size makes a null image that QPainter cannot paint on.
        img = QImage(std::max(config.width, 1), std::max(config.height, 1), QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, img.width(), img.height());
        g.setColorAt(0, Qt::darkBlue);
        g.setColorAt(1, Qt::yellow);
        p.fillRect(img.rect(), g);
    }
    onMain([done, img] { done(img, std::nullopt); });
}

FakeStream::FakeStream(Script script) : script_(std::move(script)), self_(std::make_shared<FakeStream*>(this)) {}

FakeStream::~FakeStream() {
    if (onGone) onGone();
}

bool FakeStream::addOutput(std::function<void(const StreamSample&)> handler, SerialQueue* queue) {
    if (script_.refuseOutput || !handler || !queue) return false;
    handler_ = std::move(handler);
    // Only the pointer is kept: the caller owns the queue and must keep it alive while samples are
    // played.
    queue_ = queue;
    return true;
}

void FakeStream::start(std::function<void(std::optional<CaptureError>)> done) {
    const auto error = script_.startError;
    if (!error) {
        running_ = true;
        // running_ has to be set by now, or play would drop these samples. With a start error none
        // is queued and only done is called.
        for (const StreamSample& s : script_.samples) play(s);
    }
    onMain([done, error] { done(error); });
}

void FakeStream::play(const StreamSample& sample) {
    if (!running_ || !queue_) return;
    // The job carries its own copies of handler and sample, so one already queued does not depend
    // on the stream still running or existing.
    queue_->async([h = handler_, sample] { h(sample); });
}

void FakeStream::stop(std::function<void(std::optional<CaptureError>)> done) {
    ++stops_;
    running_ = false;
    onMain([done] { done(std::nullopt); });
}

void FakeStream::failWith(const CaptureError& error) {
    running_ = false;
    // self_ goes with the stream, so if the stream is destroyed before this turn comes, lock()
    // gives null and the dead pointer is never followed.
    std::weak_ptr<FakeStream*> weak = self_;
    onMain([weak, error] {
        if (auto alive = weak.lock())
            if ((*alive)->onStopWithError) (*alive)->onStopWithError(error);
    });
}

std::unique_ptr<CaptureStream> FakeCapture::makeStream(const ContentFilter& filter, const StreamConfiguration& config) {
    streamRequests.emplace_back(filter, config);
    if (refuseStreams) return nullptr;
    auto stream = std::make_unique<FakeStream>(streamScript);
    *live_ = stream.get();
    // The slot forgets the stream when it goes.
    std::weak_ptr<FakeStream*> slot = live_;
    FakeStream* raw = stream.get();
    // The stream may outlive this service, hence the weak slot. Comparing with raw matters when a
    // newer stream has taken the slot: the older one's end must not clear it.
    stream->onGone = [slot, raw] {
        if (auto s = slot.lock(); s && *s == raw) *s = nullptr;
    };
    return stream;
}

StreamSample solidSample(QSize size, QColor color, int64_t timeNs) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    return {img, timeNs, FrameStatus::complete};
}

void FakeClipboard::setPng(const QByteArray& png) {
    // Replacing the types is what clears the clipboard: png() and text() go by this list, so bytes
    // left over from an earlier write are not returned.
    types = {"image/png"};
    pngBytes = png;
    ++writes;
}
void FakeClipboard::setFile(const QString& path) {
    types = {"text/uri-list"};
    filePath = path;
    ++writes;
}
void FakeClipboard::setText(const QString& text) {
    types = {"text/plain"};
    textValue = text;
    ++writes;
}
std::optional<QByteArray> FakeClipboard::png() const {
    if (!types.contains("image/png")) return std::nullopt;
    return pngBytes;
}
std::optional<QString> FakeClipboard::text() const {
    if (!types.contains("text/plain")) return std::nullopt;
    return textValue;
}

Screen makeScreen(QRectF frame, double scale, uint32_t number, QString name) {
    Screen s;
    s.number = number;
    s.frame = frame;
    // In upward coordinates the larger y edge is the top, so a 900-high frame keeps its y and
    // becomes 875 high.
    s.visibleFrame = frame.adjusted(0, 0, 0, -25);
    s.scale = scale;
    s.pixelGeometry = QRect(QPoint(0, 0), (frame.size() * scale).toSize());
    s.name = name.isEmpty() ? QStringLiteral("fake-%1").arg(number) : name;
    return s;
}

}  // namespace platform::fake

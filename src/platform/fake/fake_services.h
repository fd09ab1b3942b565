#pragma once
// Fakes of the platform services for tests: screens laid out by the test,
// a capture service that paints a known desktop, a clipboard in memory and
// sounds that are counted.
#include <QImage>
#include <memory>
#include <optional>
#include <functional>
#include <vector>

#include "platform/capture_service.h"
#include "platform/compositor.h"
#include "platform/desktop.h"
#include "platform/screens.h"

namespace platform::fake {

// The screens laid out as Qt lays them out on X11: the desktop's origin is
// the top-left corner of all screens together, and each screen's pixels
// start at its desktop top-left (pixelGeometry is derived from `list`).
class FakeScreens final : public ScreenService {
public:
    std::vector<Screen> list;  // global frames; the primary first
    QPointF pointer;
    std::vector<Screen> screens() const override;
    Screen mainScreen() const override;
    QPointF pointerLocation() const override { return pointer; }
    QRectF primaryDesktopRect() const override;
};

// A stream that plays a scripted list of samples on the output's queue, in
// order, as soon as it starts; the test can play more while it runs and make
// it stop with an error.
class FakeStream final : public CaptureStream {
public:
    struct Script {
        std::vector<StreamSample> samples;
        std::optional<CaptureError> startError;
        bool refuseOutput = false;
    };
    explicit FakeStream(Script script);
    ~FakeStream() override;

    bool addOutput(std::function<void(const StreamSample&)> handler, SerialQueue* queue) override;
    void start(std::function<void(std::optional<CaptureError>)> done) override;
    void stop(std::function<void(std::optional<CaptureError>)> done) override;

    // Queues one more sample (a running stream only).
    void play(const StreamSample& sample);
    // As a display that goes away: onStopWithError on the next turn of the main loop.
    void failWith(const CaptureError& error);
    bool running() const { return running_; }
    int stops() const { return stops_; }
    std::function<void()> onGone;

private:
    Script script_;
    std::function<void(const StreamSample&)> handler_;
    SerialQueue* queue_ = nullptr;
    bool running_ = false;
    int stops_ = 0;
    std::shared_ptr<FakeStream*> self_;
};

// Answers every request on the next turn of the main loop, as the real one does.
class FakeCapture final : public CaptureService {
public:
    bool granted = true;
    ShareableContent content;
    // Paints the picture of a screenshot request; default: a gradient.
    std::function<QImage(const ContentFilter&, const StreamConfiguration&)> paint;
    std::vector<std::pair<ContentFilter, StreamConfiguration>> requests;

    bool preflight() override { return granted; }
    void requestAccess() override {}
    // False: a desktop that gives stills but no stream.
    bool offersStreams = true;
    bool streams() const override { return offersStreams; }
    void shareableContent(bool,
                          std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) override;
    ContentFilter windowFilter(const CaptureWindow& window) override;
    void screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                    std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) override;
    // Streams play `streamScript`; none is made while `refuseStreams` is set.
    FakeStream::Script streamScript;
    bool refuseStreams = false;
    std::vector<std::pair<ContentFilter, StreamConfiguration>> streamRequests;
    // The stream made last, while it exists.
    FakeStream* liveStream() const { return live_ ? *live_ : nullptr; }
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& config) override;

private:
    std::shared_ptr<FakeStream*> live_ = std::make_shared<FakeStream*>(nullptr);
};

// A complete sample of `size` filled with `color`, stamped `timeNs`.
StreamSample solidSample(QSize size, QColor color, int64_t timeNs);

class FakeClipboard final : public Clipboard {
public:
    QStringList types;
    QByteArray pngBytes;
    QString textValue;
    QString filePath;
    int writes = 0;
    void setPng(const QByteArray& png) override;
    void setFile(const QString& path) override;
    void setText(const QString& text) override;
    std::optional<QByteArray> png() const override;
    std::optional<QString> text() const override;
    QStringList formats() const override { return types; }
};

class FakeSounds final : public Sounds {
public:
    int beeps = 0;
    int successes = 0;
    void beep() override { ++beeps; }
    void playSuccess() override { ++successes; }
};

class FakeAccessibility final : public Accessibility {
public:
    bool value = true;
    int asked = 0;
    bool trusted(bool ask) override { asked += ask; return value; }
};

// Answers what the test sets; set() tells the panels as the real one does.
class FakeCompositor final : public Compositor {
public:
    explicit FakeCompositor(bool value = false) : value_(value) {}
    bool active() const override { return value_; }
    void set(bool value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value);
    }

private:
    bool value_;
};

// A screen at `frame` (global points) with `scale`, visible frame inset by a
// 25-point panel at its top; pixelGeometry as if it stood alone.
Screen makeScreen(QRectF frame, double scale, uint32_t number, QString name = {});

}  // namespace platform::fake

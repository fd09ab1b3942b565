#include "platform/wayland/our_windows.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/wayland/sway_ipc.h"

namespace platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;

// How long after one of our windows changed the compositor is asked at every call.
constexpr auto kSettling = std::chrono::milliseconds(1500);

// What the main thread knows: when a window of ours last changed, and where Qt put them.
struct Shared {
    std::mutex mutex;
    Clock::time_point changedAt{};
    std::vector<QRect> qtRects;
};

std::vector<QRect> visibleTopLevels() {
    std::vector<QRect> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Desktop) out.push_back(w->frameGeometry());
    return out;
}

// Lives on the main thread with the application; the state it writes outlives it where a stream holds it.
class Watcher final : public QObject {
public:
    explicit Watcher(std::shared_ptr<Shared> shared) : QObject(qApp), shared_(std::move(shared)) {
        qApp->installEventFilter(this);
        note();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) note();
            break;
        default: break;
        }
        return false;
    }

private:
    void note() {
        auto rects = visibleTopLevels();
        std::lock_guard lock(shared_->mutex);
        shared_->changedAt = Clock::now();
        shared_->qtRects = std::move(rects);
    }
    std::shared_ptr<Shared> shared_;
};

class QtWindows : public OurWindows {
public:
    explicit QtWindows(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::vector<QRect> rects(std::chrono::milliseconds) override {
        std::lock_guard lock(shared_->mutex);
        return shared_->qtRects;
    }

protected:
    std::shared_ptr<Shared> shared_;
};

class SwayWindows final : public QtWindows {
public:
    using QtWindows::QtWindows;
    std::vector<QRect> rects(std::chrono::milliseconds maxAge) override {
        Clock::time_point changed;
        {
            std::lock_guard lock(shared_->mutex);
            changed = shared_->changedAt;
        }
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        const bool settling = now - changed < kSettling;
        if (read_ && !settling && now - readAt_ < maxAge) return cached_;
        QString why;
        const auto views = swayViews(&why);
        readAt_ = now;
        // sway not answering: the last known places are the best guess.
        if (!views) return read_ ? cached_ : QtWindows::rects(maxAge);
        read_ = true;
        cached_.clear();
        const qint64 self = getpid();
        for (const SwayView& v : *views)
            if (v.pid == self) cached_.push_back(v.rect);
        return cached_;
    }

private:
    std::mutex mutex_;
    bool read_ = false;
    Clock::time_point readAt_{};
    std::vector<QRect> cached_;
};

std::mutex screensMutex;
QHash<QString, QImage>& screens() {
    static QHash<QString, QImage> pictures;
    return pictures;
}

}  // namespace

std::shared_ptr<OurWindows> OurWindows::create(bool sway) {
    auto shared = std::make_shared<Shared>();
    new Watcher(shared);
    if (sway) return std::make_shared<SwayWindows>(std::move(shared));
    return std::make_shared<QtWindows>(std::move(shared));
}

void rememberScreen(const QString& output, const QImage& picture) {
    std::lock_guard lock(screensMutex);
    screens().insert(output, picture);
}

QImage rememberedScreen(const QString& output) {
    std::lock_guard lock(screensMutex);
    return screens().value(output);
}

}  // namespace platform::wayland

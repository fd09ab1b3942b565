#include "platform/wayland/our_windows.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QHash>
#include <QWidget>
#include <algorithm>
#include <mutex>

#include "platform/wayland/sway_ipc.h"

namespace platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;

// How long after one of our windows changed the compositor is asked at every call.
constexpr auto kSettling = std::chrono::milliseconds(1500);

// One of our windows as Qt knows it.
struct Window {
    QString title;  // as the compositor names it
    QRect geometry; // where Qt asked for it
    QRegion mask;   // window coordinates; empty: all of it
    QRegion shown() const { return mask.isEmpty() ? QRegion(geometry) : mask.translated(geometry.topLeft()); }
};

// What the main thread knows: when a window of ours last changed, and our windows.
struct Shared {
    std::mutex mutex;
    Clock::time_point changedAt{};
    std::vector<Window> windows;
};

std::vector<Window> visibleTopLevels() {
    std::vector<Window> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Desktop) continue;
        // A window without a title of its own is shown with the application's name.
        const QString title = w->windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : w->windowTitle();
        out.push_back({title, w->frameGeometry(), w->mask()});
    }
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
        auto windows = visibleTopLevels();
        std::lock_guard lock(shared_->mutex);
        shared_->changedAt = Clock::now();
        shared_->windows = std::move(windows);
    }
    std::shared_ptr<Shared> shared_;
};

class QtWindows : public OurWindows {
public:
    explicit QtWindows(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    QRegion region(std::chrono::milliseconds) override {
        std::lock_guard lock(shared_->mutex);
        QRegion out;
        for (const Window& w : shared_->windows) out += w.shown();
        return out;
    }

protected:
    std::shared_ptr<Shared> shared_;
};

class SwayWindows final : public QtWindows {
public:
    using QtWindows::QtWindows;
    QRegion region(std::chrono::milliseconds maxAge) override {
        Clock::time_point changed;
        std::vector<Window> windows;
        {
            std::lock_guard lock(shared_->mutex);
            changed = shared_->changedAt;
            windows = shared_->windows;
        }
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        const bool settling = now - changed < kSettling;
        if (read_ && !settling && now - readAt_ < maxAge) return cached_;
        QString why;
        const auto views = swayViews(&why);
        readAt_ = now;
        // sway not answering: the last known places are the best guess.
        if (!views) return read_ ? cached_ : QtWindows::region(maxAge);
        read_ = true;
        cached_ = QRegion();
        const qint64 self = getpid();
        for (const SwayView& v : *views) {
            if (v.pid != self) continue;
            // Where sway put it, with the mask of the window of ours it is.
            auto match = std::find_if(windows.begin(), windows.end(), [&](const Window& w) {
                return w.geometry.size() == v.rect.size() && (v.title == w.title || v.title.startsWith(w.title));
            });
            cached_ += match == windows.end() || match->mask.isEmpty() ? QRegion(v.rect)
                                                                       : match->mask.translated(v.rect.topLeft());
        }
        return cached_;
    }

private:
    std::mutex mutex_;
    bool read_ = false;
    Clock::time_point readAt_{};
    QRegion cached_;
};

struct Remembered {
    QImage picture;
    Clock::time_point at;
};

std::mutex screensMutex;
QHash<QString, Remembered>& screens() {
    static QHash<QString, Remembered> pictures;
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
    screens().insert(output, {picture, Clock::now()});
}

QImage rememberedScreen(const QString& output, std::chrono::seconds maxAge) {
    std::lock_guard lock(screensMutex);
    const auto it = screens().constFind(output);
    if (it == screens().constEnd() || Clock::now() - it->at > maxAge) return {};
    return it->picture;
}

}  // namespace platform::wayland

#include "platform/wayland/sway_placement.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include "platform/wayland/sway_ipc.h"

namespace platform::wayland {

namespace {

std::optional<int64_t> focusedView() {
    QString why;
    const auto views = swayViews(&why);
    if (!views) return std::nullopt;
    for (const SwayView& v : *views)
        if (v.focused) return v.id;
    return std::nullopt;
}

}  // namespace

SwayPlacement::SwayPlacement() {
    QString why;
    // Before any window of ours maps: none of them is tiled.
    swayRun(QStringLiteral("for_window [pid=%1] \"floating enable, border none\"").arg(getpid()), &why);
    qApp->installEventFilter(this);
}

bool SwayPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWindow() || w->windowType() == Qt::Popup || w->isFullScreen() ||
        (w->windowState() & Qt::WindowFullScreen))
        return false;
    // A tool tip is a popup of the window it belongs to; one of no window
    // (the scroll capture's frame) is a view of its own.
    if (w->windowType() == Qt::ToolTip && w->windowHandle() && w->windowHandle()->transientParent()) return false;
    const int64_t before = w->testAttribute(Qt::WA_ShowWithoutActivating) ? focusedView().value_or(0) : 0;
    // Where the program put it, read now: once mapped, Qt knows no position of a Wayland window.
    const std::optional<QPoint> at = w->testAttribute(Qt::WA_Moved) ? std::optional(w->geometry().topLeft()) : std::nullopt;
    QTimer::singleShot(0, this, [this, p = QPointer<QWidget>(w), before, at] { place(p, 25, before, at); });
    return false;
}

// The view appears once the compositor has mapped it: asked again a few
// times, a frame apart, then given up.
void SwayPlacement::place(QPointer<QWidget> w, int triesLeft, int64_t focusBefore, std::optional<QPoint> at) {
    if (!w || !w->isVisible() || w->isFullScreen()) return;
    QString why;
    const auto views = swayViews(&why);
    if (!views) return;
    const qint64 self = getpid();
    const SwayView* match = nullptr;
    // A window without a title of its own is shown with the application's name.
    const QString title = w->windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : w->windowTitle();
    // Windows that show together may share a title (the recording's frame and panel): the view of
    // the window's size is this one, and another only once the tries are spent.
    const QSize size = w->frameGeometry().size();
    bool fits = false;
    for (const SwayView& v : *views) {
        if (v.pid != self || placed_.count(v.id) || (v.title != title && !v.title.startsWith(title))) continue;
        const bool same = v.rect.size() == size;
        if (!match || (same && !fits) || (same == fits && v.id > match->id)) {
            match = &v;
            fits = same;
        }
    }
    if (match && !fits && triesLeft > 0) match = nullptr;
    if (!match) {
        if (triesLeft > 0) QTimer::singleShot(20, this, [this, w, triesLeft, focusBefore, at] { place(w, triesLeft - 1, focusBefore, at); });
        return;
    }
    placed_.insert(match->id);
    // A window the program never placed (settings, the editor) keeps the place sway gives it.
    QString cmd = QStringLiteral("[con_id=%1] floating enable, border none").arg(match->id);
    if (at) cmd += QStringLiteral(", move absolute position %1 %2").arg(at->x()).arg(at->y());
    if (focusBefore && focusBefore != match->id) cmd += QStringLiteral("; [con_id=%1] focus").arg(focusBefore);
    swayRun(cmd, &why);
}

}  // namespace platform::wayland

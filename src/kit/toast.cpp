/*
 * Builds a small borderless panel with a symbol and a message, places it on the screen under the
 * pointer and closes it after two seconds. The one piece of shared state is a guarded pointer to
 * the live panel: show() retires the old panel through it before building the next, panel() reads
 * it, and the timer clears it.
 */
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "kit/hud_panel.h"
#include "platform/accent.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/symbols.h"
#include "platform/window_input.h"

namespace Toast {
namespace {

// QPointer turns null by itself when the widget is destroyed, so panel() cannot return a dangling
// pointer.
QPointer<QWidget>& current() {
    static QPointer<QWidget> p;
    return p;
}

constexpr int kSymbolPoints = 16;

}  // namespace

QWidget* panel() { return current(); }

void show(const QString& message, const QString& symbol) {
    if (QWidget* old = current()) {
        old->hide();
        old->deleteLater();
        // deleteLater() leaves the old widget alive until the event loop runs, so the pointer must
        // be cleared by hand.
        current() = nullptr;
    }
    const platform::Screen screen = platform::screenUnderPointer();

    // Floats above everything, never takes the focus, lets clicks through.
    auto* panel = new kit::HudPanel(Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setObjectName("toast");
    // Screen readers and window lists name the window by its message.
    panel->setWindowTitle(message);
    auto* row = new QHBoxLayout(panel);
    row->setSpacing(8);
    row->setContentsMargins(16, 10, 16, 10);
    auto* icon = new QLabel;
    icon->setObjectName("toastSymbol");
    icon->setPixmap(platform::symbols::icon(symbol, kSymbolPoints, platform::symbols::Weight::semibold, platform::accent())
                        .pixmap(kSymbolPoints, kSymbolPoints));
    auto* text = new QLabel(message);
    text->setObjectName("toastText");
    QFont font = text->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    text->setStyleSheet("color: white;");
    row->addWidget(icon);
    row->addWidget(text);

    // Asked only once both labels are in the layout, since the radius and the position follow from
    // it. A 200 wide panel on a frame spanning x 0 to 1920 starts at 960 - 100 = 860.
    const QSize size = panel->sizeHint();
    panel->setCornerRadius(size.height() / 2.0);
    const QRectF v = screen.visibleFrame;
    const QRectF frame(v.center().x() - size.width() / 2.0, v.y() + 60, size.width(), size.height());
    const QRectF desktop = platform::toDesktop(frame, platform::screenService().primaryDesktopRect());
    panel->setGeometry(desktop.toRect());
    panel->show();
    // Must follow show(): windowHandle() is null until the native window exists.
    platform::passInputThrough(panel->windowHandle());
    current() = panel;

    // The panel is the timer's context: a toast replaced meanwhile takes its timer with it.
    QTimer::singleShot(2000, panel, [panel] {
        // A replaced panel awaiting deletion can still get here, and must not clear its
        // successor's entry.
        if (current() == panel) current() = nullptr;
        panel->close();
    });
}

}  // namespace Toast

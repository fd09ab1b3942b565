#include "record/ui/record_panel.h"

#include <algorithm>

#include <QHBoxLayout>

#include "platform/symbols.h"
#include "record/ui/frame_window.h"

namespace record {

QString elapsedText(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    return QString::asprintf("%d:%02d", int(seconds / 60), int(seconds % 60));
}

QRectF panelRect(const QRectF& area, const QRectF& frame, QSizeF panel, const QRectF& visible) {
    // Global rectangles have y up: y() is the bottom edge, bottom() the top.
    // Clamped sideways into the screen, so that the stop button is never off it.
    const double x = std::clamp(area.center().x() - panel.width() / 2, visible.x() + 8,
                                std::max(visible.x() + 8, visible.x() + visible.width() - panel.width() - 8));
    double y = frame.y() - panel.height() - 10;
    if (y < visible.y()) {
        y = frame.y() + frame.height() + 10;
        if (y + panel.height() > visible.y() + visible.height()) y = area.y() + 10;
    }
    return QRectF(QPointF(x, y), panel);
}

RecordPanel makeRecordPanel(std::function<void()> stop) {
    RecordPanel r;
    // Never focused, above the other windows and on every desktop.
    r.panel = new kit::HudPanel(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint);
    r.panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    r.panel->setCornerRadius(12);
    auto* row = new QHBoxLayout(r.panel);
    row->setSpacing(10);
    row->setContentsMargins(14, 8, 8, 8);

    r.symbol = new QLabel(r.panel);
    const double dpr = r.panel->devicePixelRatioF();
    QImage symbol = platform::symbols::image(QStringLiteral("record.circle"), 15, platform::symbols::Weight::semibold,
                                             FrameWindow::red(), dpr);
    r.symbol->setPixmap(QPixmap::fromImage(symbol));
    r.symbol->setAccessibleDescription(QStringLiteral("録画中"));
    r.symbol->setAccessibleName(QStringLiteral("録画中"));
    row->addWidget(r.symbol);

    r.time = new QLabel(elapsedText(0), r.panel);
    // DejaVu's digits all have one width, so the label does not jitter as it counts.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    r.time->setFont(font);
    // Room for "00:00" from the start: the panel keeps its size for an hour and more.
    r.time->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00")));
    row->addWidget(r.time);

    r.stop = kit::iconButton(QStringLiteral("stop.fill"), QStringLiteral("停止（ショートカットをもう一度でも）"), std::move(stop),
                        false, r.panel);
    QPalette pal = r.stop->palette();
    pal.setColor(QPalette::ButtonText, FrameWindow::red());
    r.stop->setPalette(pal);
    row->addWidget(r.stop);

    r.panel->adjustSize();
    r.panel->setFixedSize(r.panel->sizeHint());
    return r;
}

}  // namespace record

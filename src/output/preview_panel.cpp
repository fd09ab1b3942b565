/*
 * Shows one preview at a time in the lower left of the screen under the pointer. show() drops the
 * previous panel, computes the layout, fills a new panel through build() and starts a repeating
 * timer, whose tick() closes the panel once the pointer is elsewhere and no mouse button is down.
 * The buttons and the thumbnail call the action methods, which act on the stored url_, image_ and
 * scale_ and close the panel. These values outlive close() and are replaced by the next show().
 */
#include "output/preview_panel.h"

#include <QFileInfo>
#include <QtMath>
#include <algorithm>

#include "kit/buttons.h"
#include "kit/drag_image_view.h"
#include "kit/hud_panel.h"
#include "kit/toast.h"
#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/screens.h"
#include "platform/workspace.h"

namespace output {

namespace {

constexpr double panelWidth = 240;
constexpr double thumbWidth = 220;
constexpr double minThumb = 40;
constexpr double maxThumb = 280;
constexpr double margin = 10;
constexpr double belowButtons = 8;
constexpr double rowHeight = 32;
constexpr double buttonSpacing = 8;
constexpr double panelRadius = 14;
constexpr double thumbRadius = 8;
constexpr QPointF cornerOffset{20, 20};

const QString trayIdentifier = QStringLiteral("com.kirune.tray");

// A preview without a path counts as a still.
bool isMovie(const std::optional<QString>& url) {
    return url && QFileInfo(*url).suffix() == QLatin1String("mp4");
}

}  // namespace

// The picture is fitted to the 220 point width. 1920 × 1080 gives a natural height of 123.75 and a
// panel of 240 × 179.75. 1000 × 4000 would be 880 high, so it is held at 280 and only the top
// int(1000 × 280 / 220) = 1272 rows are shown. 2200 × 100 would be 10 high, so it gets 40 and is
// marked proportional, as is a picture of zero width.
PreviewLayout previewLayout(QSize picture) {
    PreviewLayout l;
    const double natural = picture.width() > 0 ? double(picture.height()) / picture.width() * thumbWidth : 0;
    l.thumbHeight = std::clamp(natural, minThumb, maxThumb);
    l.panelSize = {panelWidth, l.thumbHeight + 56};
    l.thumbnail = {margin, belowButtons + rowHeight + 6, thumbWidth, l.thumbHeight};
    l.buttonRow = {margin, belowButtons, thumbWidth, rowHeight};
    l.proportional = natural < minThumb;
    if (natural > maxThumb) l.topRows = int(picture.width() * maxThumb / thumbWidth);
    return l;
}

// Five buttons in 220 with gaps of 8 get (220 - 32) / 5 = 37 each; 3 pixels are left over, so the
// first starts at 1 and the second at 1 + 45 = 46. A row too narrow for its buttons still gives
// them width 1, starting at 0.
ButtonFill fillRow(int rowWidth, int count, int gap) {
    ButtonFill f;
    f.gap = gap;
    if (count <= 0) return f;
    f.width = std::max(1, (rowWidth - (count - 1) * gap) / count);
    // Whole pixels: what is left over is shared by both ends of the row.
    f.left = std::max(0, (rowWidth - count * f.width - (count - 1) * gap) / 2);
    return f;
}

QImage thumbnailPicture(const QImage& picture, const PreviewLayout& layout) {
    if (!layout.topRows) return picture;
    const QImage top = platform::image::crop(picture, QRect(0, 0, picture.width(), *layout.topRows));
    return top.isNull() ? picture : top;
}

PreviewPanel::PreviewPanel(std::chrono::milliseconds interval, QObject* parent) : QObject(parent) {
    hideTimer_.setInterval(interval);
    // The timer is ours, so its ticks end with this object.
    connect(&hideTimer_, &QTimer::timeout, this, &PreviewPanel::tick);
}

// The panel is created without a parent, so it must be deleted here. One already closed is no
// longer in panel_ and goes through its own deleteLater().
PreviewPanel::~PreviewPanel() { delete panel_.data(); }

QWidget* PreviewPanel::panel() const { return panel_.data(); }

QList<kit::SymbolButton*> PreviewPanel::buttons() const {
    if (!panel_) return {};
    return panel_->findChildren<kit::SymbolButton*>();
}

std::optional<QString> PreviewPanel::trayApp() { return platform::workspace().application(trayIdentifier); }

void PreviewPanel::show(const QImage& image, const std::optional<QString>& url, double scale) {
    scale_ = scale;
    close();
    url_ = url;
    // With no image stored, edit() and pin() return without doing anything.
    image_ = image.isNull() ? std::nullopt : std::optional<QImage>(image);
    const PreviewLayout layout = previewLayout(image.size());

    // Never focused, above normal windows and on every desktop: an
    // override-redirect tool window that the window manager leaves alone.
    panel_ = new kit::HudPanel(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint);
    panel_->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel_->setCornerRadius(panelRadius);
    build(image, layout);

    const platform::Screen screen = platform::screenUnderPointer();
    // Global rectangles have y up: their origin is the bottom-left corner (Qt's topLeft()).
    // Whole points on the desktop: a half-point height grows, the bottom stays 20 up.
    const QSize size(int(panelWidth), qCeil(layout.thumbHeight) + 56);
    // The bottom-left corner goes 20 points in from that of the visible frame. For a thumbnail
    // height of 123.75 the size is 240 × (124 + 56) = 240 × 180.
    const QRectF global(screen.visibleFrame.topLeft() + cornerOffset, QSizeF(size));
    const QRectF desktop = platform::toDesktop(global, platform::screenService().primaryDesktopRect());
    panel_->setGeometry(QRect(desktop.topLeft().toPoint(), size));
    panel_->show();
    panel_->raise();
    hideTimer_.start();
}

void PreviewPanel::build(const QImage& image, const PreviewLayout& layout) {
    // Whole points: a half-point thumbnail grows and the panel with it.
    const int h = qCeil(layout.thumbHeight);
    // The height must be rounded as in show(), because the flip to top-down places everything from
    // this rectangle's top. With h = 124 the panel is 180 high: the thumbnail's top is 180 - 46 -
    // 124 = 10 and the button row's is 180 - 8 - 32 = 140.
    const QRectF panel(0, 0, panelWidth, h + 56);
    auto* thumb = new kit::DragImageView(panel_);
    // The layout is y up from the panel's bottom-left; Qt places from the top-left.
    thumb->setGeometry(platform::toTopDown(QRectF(layout.thumbnail.topLeft(), QSizeF(thumbWidth, h)), panel).toRect());
    thumb->setImage(thumbnailPicture(image, layout), layout.proportional);
    thumb->setCornerRadius(thumbRadius);
    thumb->fileURL = url_;
    thumb->setToolTip(QStringLiteral("%1 × %2").arg(image.width()).arg(image.height()));
    QPointer<PreviewPanel> self(this);
    thumb->onClick = [self] {
        if (!self) return;
        self->openFile();
    };
    thumbnail_ = thumb;

    auto* row = new QWidget(panel_);
    row->setGeometry(platform::toTopDown(layout.buttonRow, panel).toRect());
    QList<QWidget*> buttons;
    // The click handlers outlive this call, so they hold their own copies of the guarded pointer
    // and of the action.
    auto add = [&](const char* symbol, const QString& tip, void (PreviewPanel::*action)(), bool prominent) {
        buttons << kit::iconButton(QString::fromLatin1(symbol), tip, [self, action] { if (self) (self.data()->*action)(); },
                                   prominent, row);
    };
    // Movies get a play button in place of editing and pinning, which work on a still image.
    if (isMovie(url_)) {
        add("play.fill", QStringLiteral("再生"), &PreviewPanel::openFile, true);
    } else {
        add("pencil.tip", QStringLiteral("編集（矢印・四角・文字・ペン・番号・モザイク・切り抜き・背景など）"), &PreviewPanel::edit, true);
        add("pin", QStringLiteral("画面に浮かべる"), &PreviewPanel::pin, false);
    }
    if (trayApp()) add("tray.and.arrow.down", QStringLiteral("トレイへ"), &PreviewPanel::toTray, false);
    add("folder", QStringLiteral("ファイルマネージャで表示"), &PreviewPanel::reveal, false);
    add("xmark", QStringLiteral("閉じる"), &PreviewPanel::close, false);
    const ButtonFill fill = fillRow(row->width(), int(buttons.size()), int(buttonSpacing));
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setFixedWidth(fill.width);
        buttons[i]->move(fill.x(i), (row->height() - buttons[i]->height()) / 2);
    }
}

void PreviewPanel::close() {
    hideTimer_.stop();
    if (!panel_) return;
    kit::HudPanel* p = panel_;
    // Both pointers are cleared before hiding, so a close() or tick() that comes in from here on
    // finds no panel and cannot dispose of it twice.
    panel_.clear();
    thumbnail_.clear();
    p->hide();
    // Closing may come from one of the panel's own buttons or its thumbnail.
    p->deleteLater();
}

// The timer keeps repeating, so a panel spared at one tick is looked at again at the next: with
// the pointer over it at 8 s, it closes by itself at 16 s at the earliest. Held buttons spare it
// too, since a drag begun on the thumbnail may have left the frame.
void PreviewPanel::tick() {
    if (!panel_) return;
    const QRectF frame = platform::toGlobal(QRectF(panel_->frameGeometry()), platform::screenService().primaryDesktopRect());
    if (frame.contains(platform::screenService().pointerLocation())) return;
    if (platform::workspace().mouseButtonsDown()) return;
    close();
}

void PreviewPanel::openFile() {
    if (url_)
        platform::workspace().open(*url_, [](bool opened) {
            if (!opened) Toast::show(QStringLiteral("開けるアプリが見つかりません"), QStringLiteral("exclamationmark.circle"));
        });
    close();
}

void PreviewPanel::edit() {
    if (!url_ || !image_) return;
    // Copies, because onEdit may lead to another show(), which would overwrite the members while
    // the callee still uses its references.
    const QImage image = *image_;
    const QString url = *url_;
    close();
    if (onEdit) onEdit(image, url, scale_);
}

void PreviewPanel::pin() {
    if (!image_) return;
    const QImage image = *image_;
    close();
    if (onPin) onPin(image, scale_);
}

void PreviewPanel::toTray() {
    if (url_) {
        // Looked up again, since the application may have gone since build() added the button; the
        // panel then just closes.
        if (const auto app = trayApp()) platform::workspace().openWith(*url_, *app);
    }
    close();
}

void PreviewPanel::reveal() {
    if (url_)
        platform::workspace().reveal(*url_, [](bool shown) {
            if (!shown) Toast::show(QStringLiteral("フォルダを開けるアプリが見つかりません"), QStringLiteral("exclamationmark.circle"));
        });
    close();
}

}  // namespace output

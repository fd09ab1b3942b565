#pragma once
// The colour of the panel our tray icon sits on, so that the icon can be
// drawn in the ink that reads on it: what the desktop says (GNOME's and
// KDE's colour schemes) or, on an XEmbed tray, the pixels around the icon.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

struct PanelHints {
    std::optional<QString> desktop;           // desktopName(): "GNOME", "KDE"
    std::optional<QString> gnomeColorScheme;  // org.gnome.desktop.interface color-scheme
    std::optional<QByteArray> kdeGlobals;     // the user's kdeglobals file
    // The screen around the icon: `aroundIcon` holds the icon's rectangle
    // `icon` and a margin of tray or panel beyond it.
    std::optional<QImage> aroundIcon;
    QRect icon;
};

// The panel's colour from the hints; none when nothing tells it. The
// pixels, where there are any, win: they are the tray as it is drawn.
std::optional<QColor> panelColour(const PanelHints& hints);

// The colour KDE's colour scheme gives panels ([Colors:Window]
// BackgroundNormal, "r,g,b"); none when the file does not say.
std::optional<QColor> kdePanelColour(const QByteArray& kdeGlobals);

// The typical colour of the pixels of `around` outside `icon` (the median
// by lightness, so a neighbouring icon or a panel edge does not tip it);
// none when no such pixel is there.
std::optional<QColor> colourAround(const QImage& around, const QRect& icon);

// Gathers the hints for an icon at `iconRect` (desktop pixels, y down;
// empty where the tray does not say where the icon is) and answers on the
// main thread. Reading the pixels goes through the capture service.
void findPanelColour(const QRect& iconRect, std::function<void(std::optional<QColor>)> done);

}  // namespace platform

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
    // The screen where the icon sits. An XEmbed tray draws its own
    // background behind the icon; the icon leaves its edge to it.
    std::optional<QImage> iconArea;
};

// The panel's colour from the hints; none when nothing tells it. The
// pixels, where there are any, win: they are the tray as it is drawn.
std::optional<QColor> panelColour(const PanelHints& hints);

// The colour KDE's colour scheme gives panels ([Colors:Window]
// BackgroundNormal, "r,g,b"); none when the file does not say.
std::optional<QColor> kdePanelColour(const QByteArray& kdeGlobals);

// The typical colour of the outermost pixels of `iconArea` (the median by
// lightness, so a stroke of the icon that reaches the edge does not tip
// it); none for an empty picture.
std::optional<QColor> edgeColour(const QImage& iconArea);

// Gathers the hints for an icon at `iconRect` (desktop pixels, y down;
// empty where the tray does not say where the icon is) and answers on the
// main thread. Reading the pixels goes through the capture service.
void findPanelColour(const QRect& iconRect, std::function<void(std::optional<QColor>)> done);

}  // namespace platform

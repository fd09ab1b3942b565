/*
 * Works out a panel colour in two stages: findPanelColour gathers hints, and panelColour picks the
 * answer from them. The desktop's own setting is read first, then a capture of the icon's
 * rectangle is tried. The hints sit in a shared object because the capture callbacks may outlive
 * the call that made them. Each way out ends in panelColour, so a failed capture still falls back
 * on the desktop's setting.
 */
#include "platform/panel_colour.h"

// GIO names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/capture_service.h"
#include "platform/desktop_name.h"
#include "platform/geometry.h"
#include "platform/screens.h"

namespace platform {

namespace {

// GNOME Shell's top bar stays dark under its default scheme as well; only
// an explicit light preference lightens it.
const QColor kGnomeDarkBar(0, 0, 0);
const QColor kGnomeLightBar(246, 245, 244);

// GSettings aborts the program on an unknown schema or key, so both are looked up before any value
// is read. The default source is borrowed and not released here, while the schema, the settings
// object and the string are.
std::optional<QString> gnomeColorScheme() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return std::nullopt;
    std::optional<QString> out;
    if (g_settings_schema_has_key(schema, "color-scheme")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* value = g_settings_get_string(settings, "color-scheme");
        out = QString::fromUtf8(value);
        g_free(value);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return out;
}

std::optional<QByteArray> kdeGlobals() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (!config.startsWith('/')) config = QDir::homePath() + "/.config";
    QFile file(config + "/kdeglobals");
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads at most 1 MiB, however large the file is.
    return file.read(1 << 20);
}

}  // namespace

std::optional<QColor> kdePanelColour(const QByteArray& kdeGlobals) {
    QString group;
    for (const QByteArray& raw : kdeGlobals.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        if (group != QLatin1String("Colors:Window")) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("BackgroundNormal")) continue;
        const QStringList parts = line.mid(eq + 1).split(',');
        // The first BackgroundNormal in the group decides: a malformed value ends the search with
        // none. "239,240,241" gives that colour, "239,240" or "300,0,0" gives none, and parts
        // after the third are ignored.
        if (parts.size() < 3) return std::nullopt;
        int rgb[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            rgb[i] = parts[i].trimmed().toInt(&ok);
            if (!ok || rgb[i] < 0 || rgb[i] > 255) return std::nullopt;
        }
        return QColor(rgb[0], rgb[1], rgb[2]);
    }
    return std::nullopt;
}

std::optional<QColor> edgeColour(const QImage& iconArea) {
    const QImage img = iconArea.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> pixels;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1) pixels.push_back(img.pixel(x, y));
    if (pixels.empty()) return std::nullopt;
    // Integer weights adding up to 1000, so white gives 255000, well within an int.
    auto lightness = [](QRgb p) { return qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114; };
    // Only the middle element has to be in its place, so a full sort is not needed. A 22 by 22
    // picture has 84 edge pixels, and the one at index 42 is taken.
    std::nth_element(pixels.begin(), pixels.begin() + pixels.size() / 2, pixels.end(),
                     [&](QRgb a, QRgb b) { return lightness(a) < lightness(b); });
    return QColor(pixels[pixels.size() / 2]);
}

std::optional<QColor> panelColour(const PanelHints& h) {
    if (h.iconArea)
        if (auto c = edgeColour(*h.iconArea)) return c;
    if (h.desktop == QStringLiteral("KDE") && h.kdeGlobals)
        if (auto c = kdePanelColour(*h.kdeGlobals)) return c;
    // Any scheme other than "prefer-light" counts as dark; an unread scheme gives none.
    if (h.desktop == QStringLiteral("GNOME") && h.gnomeColorScheme)
        return *h.gnomeColorScheme == QLatin1String("prefer-light") ? kGnomeLightBar : kGnomeDarkBar;
    return std::nullopt;
}

void findPanelColour(const QRect& iconRect, std::function<void(std::optional<QColor>)> done) {
    auto hints = std::make_shared<PanelHints>();
    hints->desktop = desktopName();
    if (hints->desktop == QStringLiteral("GNOME")) hints->gnomeColorScheme = gnomeColorScheme();
    if (hints->desktop == QStringLiteral("KDE")) hints->kdeGlobals = kdeGlobals();
    CaptureService& capture = captureService();
    if (iconRect.isEmpty() || !capture.preflight()) {
        // Here `done` runs before this function returns, so callers must be ready for that.
        done(panelColour(*hints));
        return;
    }
    capture.shareableContent(false, [hints, iconRect, done](std::optional<ShareableContent> content,
                                                            std::optional<CaptureError>) {
        const QRectF primary = screenService().primaryDesktopRect();
        const CaptureDisplay* on = nullptr;
        QRect display;
        if (content)
            for (const auto& d : content->displays) {
                // Display frames are converted to desktop coordinates first, since iconRect is
                // given in those.
                const QRect r = toDesktop(d.frame, primary).toAlignedRect();
                if (r.contains(iconRect.center())) {
                    on = &d;
                    display = r;
                }
            }
        if (!on) {
            done(panelColour(*hints));
            return;
        }
        // Clipped to the display, then made relative to its corner: an icon at x 1930 on a display
        // starting at 1920 is read from x 10. The clipped rectangle is never empty, as it holds
        // the icon's centre.
        const QRect source = iconRect.intersected(display);
        StreamConfiguration config;
        config.sourceRect = QRectF(source.translated(-display.topLeft()));
        // One pixel a point, whatever the screen's scale.
        config.width = source.width();
        config.height = source.height();
        config.showsCursor = false;
        captureService().screenshot(ContentFilter::display(*on, {}), config,
                                    [hints, done](std::optional<QImage> image, std::optional<CaptureError>) {
                                        // Without a usable image iconArea stays unset, and
                                        // panelColour turns to the desktop's setting.
                                        if (image && !image->isNull()) hints->iconArea = *image;
                                        done(panelColour(*hints));
                                    });
    });
}

}  // namespace platform

// Draws the system's own panels in the dark appearance onto one picture, so
// a packager or a user can see at a glance how they look on this install.
// Needs no display: the panels are drawn on Qt's offscreen surface.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "app/modes.h"
#include "app/render_panels.h"
#include "platform/backends.h"
#include "platform/file_write.h"
#include "platform/image.h"
#include "platform/settings_store.h"

namespace app {
namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(40, 40, 42), base(30, 30, 32), text(235, 235, 240), mid(70, 70, 74);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 58, 62));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Mid, mid);
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 156));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(213, 154, 77));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 126));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 126));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 126));
    return p;
}

// The pictures one above the other on the dark desktop colour, each under its name.
QImage sheet(const std::vector<RenderedPanel>& panels) {
    constexpr int pad = 24, label = 22;
    int w = 0, h = pad;
    for (const auto& p : panels) {
        w = std::max(w, p.picture.width());
        h += label + p.picture.height() + pad;
    }
    QImage out(w + 2 * pad, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(24, 24, 26));
    QPainter painter(&out);
    QFont font = QApplication::font();
    font.setPixelSize(13);
    painter.setFont(font);
    int y = pad;
    for (const auto& p : panels) {
        painter.setPen(QColor(170, 170, 176));
        painter.drawText(QRect(pad, y, w, label), Qt::AlignLeft | Qt::AlignTop, p.name);
        y += label;
        painter.drawImage(pad, y, p.picture);
        y += p.picture.height() + pad;
    }
    return out;
}

}  // namespace

int runRender(const QString& file) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "kirune-shot: --render: no temporary folder\n");
        return 1;
    }
    // The panels read settings; they read a private store, never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + "/config"));
    int argc = 1;
    char name[] = "kirune-shot";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    application.setStyle(QStyleFactory::create("Fusion"));
    application.setPalette(darkPalette());
    platform::installPictureBackends(std::make_shared<platform::MemorySettings>(), scratch.path() + "/config");

    const std::vector<RenderedPanel> panels = renderPanels(scratch.path());
    const QImage picture = sheet(panels);
    const auto png = platform::image::encodePng(picture);
    QString why;
    if (!png || !platform::writeFileAtomically(file, *png, &why)) {
        std::fprintf(stderr, "kirune-shot: --render: cannot write %s\n", qPrintable(png ? why : file));
        return 1;
    }
    std::printf("OK %s\n", qPrintable(file));
    return 0;
}

}  // namespace app

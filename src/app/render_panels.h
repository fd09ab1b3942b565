#pragma once
// Each of the system's panels drawn once in a typical state, for --render.
#include <QImage>
#include <QString>
#include <vector>

namespace app {

struct RenderedPanel {
    QString name;
    QImage picture;
};

// Needs a QApplication and the picture backends; `scratch` is a private folder.
std::vector<RenderedPanel> renderPanels(const QString& scratch);

}  // namespace app

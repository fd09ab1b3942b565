/*
 * Counts the steps a boundary finder takes through the text; empty text gives 0.
 */
#include "app/grapheme.h"

#include <QTextBoundaryFinder>

namespace app {

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() > 0) ++n;
    return n;
}

}  // namespace app

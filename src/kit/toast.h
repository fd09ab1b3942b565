#pragma once
// A short message in a capsule near the bottom of the screen under the
// pointer, for 2 seconds, one at a time, never taking the focus.
#include <QString>

class QWidget;

namespace Toast {

void show(const QString& message, const QString& symbol = QStringLiteral("checkmark.circle"));
// The panel on screen, or none (tests look at it).
QWidget* panel();

}  // namespace Toast

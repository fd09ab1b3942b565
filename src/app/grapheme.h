#pragma once
// Counting text as the user sees it.
#include <QString>

namespace app {

// The number of grapheme clusters: a letter with its combining marks, an
// emoji sequence and a CR LF pair each count once; line breaks count.
int graphemeCount(const QString& text);

}  // namespace app

#pragma once
// One of the commands that a global shortcut can start.
#include <QString>
#include <cstdint>

#include "shortcuts/key_combo.h"

namespace Shortcuts {

struct ShotAction {
    uint32_t id;
    QString name;
    // Name of the symbol image shown beside it.
    QString symbol;
    KeyCombo def;
};

}  // namespace Shortcuts

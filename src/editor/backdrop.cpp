#include "editor/backdrop.h"

#include <algorithm>
#include <cmath>

#include "editor/palettes.h"

namespace {
const QString kPad = QStringLiteral("editor.bg.pad");
const QString kFill = QStringLiteral("editor.bg.fill");
const QString kRound = QStringLiteral("editor.bg.round");
const QString kShadow = QStringLiteral("editor.bg.shadow");

// A stored value of the wrong type counts as absent.
double readDouble(const platform::SettingsStore& s, const QString& key, double fallback) {
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}
int readInt(const platform::SettingsStore& s, const QString& key, int fallback) {
    bool ok = false;
    const int v = s.value(key).toInt(&ok);
    return ok ? v : fallback;
}
bool readBool(const platform::SettingsStore& s, const QString& key, bool fallback) {
    const QVariant v = s.value(key);
    return v.isValid() && v.canConvert<bool>() ? v.toBool() : fallback;
}
}  // namespace

double Backdrop::padPx(double unit) const { return on ? std::round(pad * unit) : 0; }

Backdrop Backdrop::load() { return load(platform::settings()); }

Backdrop Backdrop::load(const platform::SettingsStore& s) {
    Backdrop b;
    // The popover's slider ends at 140; a larger stored margin would make a
    // render ask for more memory than any picture needs. 0 stays 0.
    b.pad = std::clamp(readDouble(s, kPad, 48), 0.0, 140.0);
    b.fill = std::clamp(readInt(s, kFill, 0), 0, int(backdropFills().size()) - 1);
    b.round = readBool(s, kRound, true);
    b.shadow = readBool(s, kShadow, true);
    return b;
}

void Backdrop::store() const { store(platform::settings()); }

void Backdrop::store(platform::SettingsStore& s) const {
    s.setValue(kPad, pad);
    s.setValue(kFill, fill);
    s.setValue(kRound, round);
    s.setValue(kShadow, shadow);
}

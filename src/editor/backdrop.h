#pragma once
// The decorative frame around an exported picture and its stored settings.
#include "platform/settings_store.h"

struct Backdrop {
    bool on = false;
    double pad = 48;  // margin in points
    int fill = 0;     // index into backdropFills()
    bool round = true;
    bool shadow = true;

    // The margin in pixels: pad × unit rounded half away from zero; 0 when off.
    double padPx(double unit) const;

    // The last stored settings with `on` false (every editor starts without a
    // backdrop); load() and store() use the application's settings store.
    static Backdrop load();
    static Backdrop load(const platform::SettingsStore& store);
    // Writes pad, fill, round and shadow; `on` is never stored.
    void store() const;
    void store(platform::SettingsStore& store) const;

    bool operator==(const Backdrop&) const = default;
};

/*
 * Reads and switches the system's screenshot shortcuts, which live in a preferences dictionary
 * keyed by identifier. entries() lists the shortcuts handled here and supplies defaults wherever
 * the dictionary says nothing usable. Every query reads the dictionary afresh, and clashes() and
 * anyEnabled() build on activeCombos(). setEnabled() keeps the earlier on/off states in the
 * application's own store, writes the dictionary back and, if applyNow is set, runs the activator
 * program.
 */
#include "shortcuts/system_keys.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QVariantMap>
#include <algorithm>
#include <limits>

#include "platform/preferences.h"
#include "platform/queues.h"
#include "shortcuts/defaults.h"

namespace SystemKeys {
namespace {

namespace Mods = platform::HotKeyMods;
namespace Flags = platform::EventFlags;

const QString kKey = QStringLiteral("AppleSymbolicHotKeys");
const QString kBefore = QStringLiteral("systemKeysBefore");

// Process-wide settings, changed through the setters below; they take effect at the next read or
// write.
struct Config {
    QString domain = QStringLiteral("com.apple.symbolichotkeys");
    bool applyNow = true;
    QString activator =
        QStringLiteral("/System/Library/PrivateFrameworks/SystemAdministration.framework/Resources/activateSettings");
};
Config& config() {
    static Config c;
    return c;
}

QVariantMap hotKeys() {
    const QVariant v = platform::preferences().copyValue(kKey, config().domain);
    // A missing or mistyped dictionary counts as empty, so every shortcut then has its default key
    // and is on.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

// Booleans, doubles and strings give none. An unsigned value above the signed maximum is refused,
// as converting it would turn it negative.
std::optional<qlonglong> integer(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::ULongLong:
        if (v.toULongLong() > quint64(std::numeric_limits<qlonglong>::max())) return std::nullopt;
        return v.toLongLong();
    default: return std::nullopt;
    }
}

const Entry* entry(const QString& id) {
    for (const auto& e : entries())
        if (e.id == id) return &e;
    return nullptr;
}

// A shortcut counts as on unless its entry clearly says otherwise: with no entry, no flag or a
// flag of another type, the answer is true. Zero means off, any other integer on.
bool enabledIn(const QVariantMap& keys, const QString& id) {
    const QVariant e = keys.value(id);
    if (e.typeId() != QMetaType::QVariantMap) return true;
    const QVariant on = e.toMap().value(QStringLiteral("enabled"));
    if (on.typeId() == QMetaType::Bool) return on.toBool();
    if (auto n = integer(on)) return *n != 0;
    return true;
}

// Runs the activator off the main thread, at most five seconds, then `done` on main.
void activate(const QString& program, std::function<void()> done) {
    platform::runInBackground(platform::QueuePriority::userInitiated, [program, done = std::move(done)] {
        QProcess p;
        p.start(program, {QStringLiteral("-u")});
        // Starting has its own limit of five seconds, apart from the five for running.
        if (p.waitForStarted(5000)) {
            QElapsedTimer t;
            t.start();
            while (p.state() != QProcess::NotRunning && t.elapsed() < 5000) p.waitForFinished(50);
            if (p.state() != QProcess::NotRunning) {
                // Asks the program to quit first and kills it only if it is still there a second
                // later.
                p.terminate();
                if (!p.waitForFinished(1000)) {
                    p.kill();
                    p.waitForFinished(1000);
                }
            }
        }
        // Runs even when the program could not be started or was killed; the callback is not told
        // which.
        if (done) platform::onMain(done);
    });
}

}  // namespace

// Each row gives the default twice: as a hot-key combination, and as the list of character, key
// code and event flags that the dictionary stores. In the first row 51 is the character "3" and 20
// its key code. Both halves must describe the same key, since combo() returns the first and
// setEnabled() writes the second. Rows 28 and 29 differ by one modifier bit, 0x1000 in the mask
// and 0x40000 in the flags.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> t = {
        {"28", {20, 0x0300, "3"}, {51, 20, 0x120000}},
        {"29", {20, 0x1300, "3"}, {51, 20, 0x160000}},
        {"30", {21, 0x0300, "4"}, {52, 21, 0x120000}},
        {"31", {21, 0x1300, "4"}, {52, 21, 0x160000}},
        {"184", {23, 0x0300, "5"}, {53, 23, 0x120000}},
    };
    return t;
}

QString domain() { return config().domain; }
void setDomain(const QString& d) { config().domain = d; }
bool applyNow() { return config().applyNow; }
void setApplyNow(bool on) { config().applyNow = on; }
QString activator() { return config().activator; }
void setActivator(const QString& path) { config().activator = path; }

bool isEnabled(const QString& id) { return enabledIn(hotKeys(), id); }

// Gives the key whether or not it is on. A dictionary entry of an unexpected shape, at any level,
// falls back to the default, while a removed key or an unknown identifier gives none.
std::optional<KeyCombo> combo(const QString& id) {
    const Entry* e = entry(id);
    if (!e) return std::nullopt;
    const QVariant entryValue = hotKeys().value(id);
    if (entryValue.typeId() != QMetaType::QVariantMap) return e->combo;
    const QVariant value = entryValue.toMap().value(QStringLiteral("value"));
    if (value.typeId() != QMetaType::QVariantMap) return e->combo;
    const QVariant params = value.toMap().value(QStringLiteral("parameters"));
    if (params.typeId() != QMetaType::QVariantList) return e->combo;
    const QVariantList list = params.toList();
    if (list.size() != 3) return e->combo;
    // The order is that of the parameters in entries(): character, key code, event flags.
    const auto ch = integer(list[0]), code = integer(list[1]), flags = integer(list[2]);
    if (!ch || !code || !flags) return e->combo;
    // 65535 is a removed key; a code outside 32 bits means nothing either.
    if (*code == 65535 || *code < 0 || *code > 0xFFFFFFFFll) return std::nullopt;
    uint32_t mask = 0;
    if (*flags & Flags::shift) mask |= Mods::shift;
    if (*flags & Flags::control) mask |= Mods::control;
    if (*flags & Flags::option) mask |= Mods::option;
    if (*flags & Flags::command) mask |= Mods::command;
    // The character is only for display and sameKey ignores it, so a "?" does not hinder the clash
    // test. Values outside 1 to 65534 and lone surrogates keep the "?".
    QString character = QStringLiteral("?");
    if (*ch >= 1 && *ch <= 65534 && !(*ch >= 0xD800 && *ch <= 0xDFFF))
        character = QString(QChar(char16_t(*ch))).toUpper();
    return KeyCombo{uint32_t(*code), mask, character};
}

// A shortcut must be both on and have a key to be listed, so one that is on but has its key
// removed cannot clash.
std::vector<KeyCombo> activeCombos() {
    std::vector<KeyCombo> out;
    for (const auto& e : entries())
        if (isEnabled(e.id))
            if (auto c = combo(e.id)) out.push_back(*c);
    return out;
}

bool anyEnabled() { return !activeCombos().empty(); }

// Lists keys whether they are on or off. The group is chosen by the default's modifiers, not the
// current ones, so a copying shortcut moved to another key stays among the copying ones.
QString keysText() {
    QStringList shots, copies;
    for (const auto& e : entries()) {
        const auto c = combo(e.id);
        if (!c) continue;
        (e.combo.mods & Mods::control ? copies : shots) << c->display();
    }
    const QString dot = QStringLiteral("・");
    if (shots.isEmpty() && copies.isEmpty()) return {};
    if (shots.isEmpty()) return QStringLiteral("コピー用の ") + copies.join(dot) + QStringLiteral("。");
    if (copies.isEmpty()) return shots.join(dot) + QStringLiteral("。");
    return shots.join(dot) + QStringLiteral("（とコピー用の ") + copies.join(dot) + QStringLiteral("）。");
}

bool clashes(const KeyCombo& c) {
    for (const auto& a : activeCombos())
        if (a.sameKey(c)) return true;
    return false;
}

void setEnabled(bool on, std::function<void()> done) {
    // Works on a copy of the whole dictionary, so entries that are not in entries() are written
    // back unchanged.
    QVariantMap keys = hotKeys();
    platform::SettingsStore& store = Shortcuts::defaults();
    if (!on) {
        QVariantMap before;
        bool anyOn = false;
        for (const auto& e : entries()) {
            const bool enabled = enabledIn(keys, e.id);
            before.insert(e.id, enabled);
            anyOn = anyOn || enabled;
        }
        // A second switch-off must not overwrite the state from before the first.
        if (anyOn) store.setValue(kBefore, before);
    }
    std::optional<QVariantMap> record;
    if (const QVariant r = store.value(kBefore); r.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = r.toMap();
        // One value that is not a boolean discards the whole record, and switching on then enables
        // every entry.
        if (std::all_of(m.cbegin(), m.cend(), [](const QVariant& v) { return v.typeId() == QMetaType::Bool; }))
            record = m;
    }
    const bool restoring = on && record;
    for (const auto& e : entries()) {
        QVariant existing = keys.value(e.id);
        QVariantMap item;
        if (existing.typeId() == QMetaType::QVariantMap) {
            // Keeps the key the user chose and replaces just the flag.
            item = existing.toMap();
        } else {
            // With no usable entry a complete one is built from the default parameters, so that
            // the flag is not stored without a key.
            QVariantList params;
            for (qlonglong p : e.params) params.append(p);
            item.insert(QStringLiteral("value"),
                        QVariantMap{{QStringLiteral("parameters"), params}, {QStringLiteral("type"), QStringLiteral("standard")}});
        }
        // If 28 was on and 30 off before switching off, switching on again brings back just that.
        // An identifier missing from the record comes back on.
        item.insert(QStringLiteral("enabled"), restoring ? record->value(e.id, true).toBool() : on);
        keys.insert(e.id, item);
    }
    // The record is used up here; its values were copied above. Left in place, it would also
    // decide a later switch-on.
    if (on) store.remove(kBefore);
    platform::preferences().setValue(kKey, keys, config().domain);
    // Comes before the activator starts, so that the separate process finds the new values.
    platform::preferences().synchronize(config().domain);
    // With the activator, `done` runs later on the main thread; without it, before this function
    // returns.
    if (config().applyNow) activate(config().activator, std::move(done));
    else if (done) done();
}

}  // namespace SystemKeys

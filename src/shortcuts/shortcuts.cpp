/*
 * Works out each command's key from a stored map of identifier to JSON blob. A missing entry means
 * the default, an empty blob means the key was removed, and anything else is decoded. set()
 * changes a copy of the map and writes it back whole, so the next combo() sees the change.
 */
#include "shortcuts/shortcuts.h"

#include <QVariantMap>

namespace Shortcuts {
namespace {

const QString kKey = QStringLiteral("hotkeys");

// The stored dictionary of identifier text to blob; anything malformed
// counts as nothing stored, so the next change writes a fresh one.
QVariantMap stored() {
    const QVariant v = defaults().value(kKey);
    if (v.typeId() != QMetaType::QVariantMap) return {};
    QVariantMap map = v.toMap();
    for (const QVariant& blob : map)
        if (blob.typeId() != QMetaType::QByteArray) return {};
    return map;
}

const ShotAction* action(uint32_t id) {
    for (const auto& a : actions())
        if (a.id == id) return &a;
    return nullptr;
}

std::optional<KeyCombo> comboIn(const QVariantMap& map, uint32_t id) {
    const QString key = QString::number(id);
    if (map.contains(key)) {
        const QByteArray blob = map.value(key).toByteArray();
        if (blob.isEmpty()) return std::nullopt;
        // A blob that does not decode leaves the command without a key; it does not fall back to
        // the default.
        return KeyCombo::decode(blob);
    }
    const ShotAction* a = action(id);
    if (!a) return std::nullopt;
    // A key stored for another command (perhaps by an earlier version)
    // wins over this command's default.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() == key) continue;
        const QByteArray blob = it.value().toByteArray();
        if (blob.isEmpty()) continue;
        // If command 2 has stored the default key of command 1, and command 1 has no entry,
        // command 1 gets none. Only stored keys are compared, not other defaults.
        if (auto other = KeyCombo::decode(blob); other && other->sameKey(a->def)) return std::nullopt;
    }
    return a->def;
}

KeyCombo digit(uint32_t code, const char* ch) { return KeyCombo{code, cmdShift, QString::fromLatin1(ch)}; }

}  // namespace

// The identifiers are also the keys of the stored map, so renumbering would attach saved shortcuts
// to other commands.
const std::vector<ShotAction>& actions() {
    static const std::vector<ShotAction> t = {
        {1, QStringLiteral("範囲"), "rectangle.dashed", digit(21, "4")},
        {2, QStringLiteral("全画面"), "macwindow", digit(20, "3")},
        {3, QStringLiteral("スクロール"), "arrow.down.to.line.compact", digit(23, "5")},
        {4, QStringLiteral("ウィンドウ"), "macwindow.on.rectangle", digit(28, "8")},
        {5, QStringLiteral("文字を読む"), "text.viewfinder", digit(19, "2")},
        {6, QStringLiteral("録画"), "record.circle", digit(22, "6")},
        {7, QStringLiteral("注釈"), "pencil.tip", digit(26, "7")},
    };
    return t;
}

std::optional<KeyCombo> combo(uint32_t id) { return comboIn(stored(), id); }

std::vector<uint32_t> set(uint32_t id, const std::optional<KeyCombo>& key) {
    const QVariantMap before = stored();
    QVariantMap work = before;
    std::vector<uint32_t> taken;
    if (key) {
        for (const auto& a : actions()) {
            if (a.id == id) continue;
            // Compared against `before`, so entries already cleared in `work` cannot affect the
            // result.
            if (auto current = comboIn(before, a.id); current && current->sameKey(*key)) {
                // An empty blob, not a removed entry, which would bring the default back. Giving
                // command 3 the default key of command 1 clears 1 this way and returns {1}.
                work.insert(QString::number(a.id), QByteArray());
                taken.push_back(a.id);
            }
        }
        work.insert(QString::number(id), key->encode());
    } else {
        work.insert(QString::number(id), QByteArray());
    }
    defaults().setValue(kKey, work);
    return taken;
}

std::vector<uint32_t> reset(uint32_t id) {
    const ShotAction* a = action(id);
    if (!a) return {};
    // Stores the default as an explicit key, so it is also taken from any command holding it now.
    return set(id, a->def);
}

void resetAll() { defaults().remove(kKey); }

}  // namespace Shortcuts

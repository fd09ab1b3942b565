#include "platform/desktop_keys.h"

#include <QVariantMap>
#include <map>
#include <set>

#include "platform/keys.h"

namespace platform {
namespace desktopkeys {
namespace {

constexpr qlonglong kNone = 65535;

const QString kIds[] = {"28", "29", "30", "31", "184"};

// Symbols for keys that type no character, as the key combinations show them.
struct Symbol {
    int qtKey;
    char16_t ch;
};
const Symbol kSymbols[] = {
    {Qt::Key_Print, u'⎙'},  {Qt::Key_Return, u'↩'}, {Qt::Key_Enter, u'↩'},  {Qt::Key_Tab, u'⇥'},
    {Qt::Key_Left, u'←'},   {Qt::Key_Right, u'→'},  {Qt::Key_Up, u'↑'},     {Qt::Key_Down, u'↓'},
    {Qt::Key_Home, u'↖'},   {Qt::Key_End, u'↘'},    {Qt::Key_PageUp, u'⇞'}, {Qt::Key_PageDown, u'⇟'},
    {Qt::Key_Escape, u'⎋'}, {Qt::Key_Backspace, u'⌫'}, {Qt::Key_Delete, u'⌦'},
};

bool printable(int qtKey) { return qtKey >= 0x20 && qtKey < 0xFFFF && QChar(qtKey).isPrint(); }

// The key's position on a US layout. Asking the current keyboard map would
// load it from the X server for every key of every entry on each read.
std::optional<uint16_t> position(int qtKey) {
    // The table has no Print Screen; a PC keyboard's Print Screen takes the
    // place of the extended keyboard's F13.
    if (qtKey == Qt::Key_Print) return 105;
    if (const keys::KeyPosition* k = keys::byQtKey(qtKey)) return k->code;
    return std::nullopt;
}

qlonglong character(int qtKey) {
    if (qtKey == Qt::Key_Space) return ' ';
    if (printable(qtKey)) return QChar(qtKey).toLower().unicode();
    for (const auto& s : kSymbols)
        if (s.qtKey == qtKey) return s.ch;
    return kNone;
}

}  // namespace

QVariantList parameters(std::optional<QKeyCombination> key) {
    if (!key) return {kNone, kNone, 0};
    const int qtKey = key->key();
    const auto code = position(qtKey);
    return {character(qtKey), code ? qlonglong(*code) : kNone, qlonglong(keys::eventFlags(key->keyboardModifiers()))};
}

}  // namespace desktopkeys

namespace {

using namespace desktopkeys;

bool hasKey(const QStringList& keys) {
    for (const QString& k : keys)
        if (!k.trimmed().isEmpty()) return true;
    return false;
}

// As SystemKeys reads it: a boolean, a non-zero integer, or on when neither.
bool enabledIn(const QVariantMap& hotKeys, const QString& id) {
    const QVariant on = hotKeys.value(id).toMap().value(QStringLiteral("enabled"));
    switch (on.typeId()) {
    case QMetaType::Bool: return on.toBool();
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return on.toLongLong() != 0;
    default: return true;
    }
}

QVariantMap entry(bool enabled, const QVariantList& params) {
    return {{QStringLiteral("enabled"), enabled},
            {QStringLiteral("value"), QVariantMap{{QStringLiteral("parameters"), params},
                                                  {QStringLiteral("type"), QStringLiteral("standard")}}}};
}

class DesktopPreferences final : public Preferences {
public:
    DesktopPreferences(std::shared_ptr<DesktopBindings> bindings, std::shared_ptr<Preferences> files)
        : bindings_(std::move(bindings)), files_(std::move(files)) {}

    QVariant copyValue(const QString& k, const QString& d) override {
        if (d != domain) return files_->copyValue(k, d);
        if (k != key) return {};
        QVariantMap out;
        const QVariantMap parked = parkedKeys();
        for (const QString& id : kIds) {
            const auto slot = bindings_ ? bindings_->slotFor(id) : std::nullopt;
            if (!slot) {
                out.insert(id, entry(false, parameters(std::nullopt)));
                continue;
            }
            const QStringList current = bindings_->keys(*slot);
            const bool on = hasKey(current);
            // A switched-off shortcut shows the key that switching on gives back.
            QStringList shown = current;
            if (!on) shown = parked.contains(*slot) ? parked.value(*slot).toStringList() : bindings_->defaultKeys(*slot);
            out.insert(id, entry(on, parameters(firstKey(shown))));
        }
        return out;
    }

    void setValue(const QString& k, const QVariant& value, const QString& d) override {
        if (d != domain) return files_->setValue(k, value, d);
        if (k != key || !bindings_) return;
        const QVariantMap hotKeys = value.toMap();
        // Entries sharing a slot keep it on while any of them is on.
        std::map<QString, bool> wanted;
        for (const QString& id : kIds)
            if (auto slot = bindings_->slotFor(id)) wanted[*slot] = wanted[*slot] || enabledIn(hotKeys, id);
        bool anyOn = false;
        std::set<QString> companions;
        for (const auto& [slot, on] : wanted) {
            anyOn = anyOn || on;
            for (const QString& c : bindings_->companions(slot))
                if (!wanted.count(c)) companions.insert(c);
        }
        QVariantMap parked = parkedKeys();
        const QVariantMap before = parked;
        for (const auto& [slot, on] : wanted) {
            const QStringList current = bindings_->keys(slot);
            const bool active = hasKey(current);
            if (!on && active) {
                parked.insert(slot, current);
                bindings_->setKeys(slot, {});
            } else if (on && !active) {
                const QStringList back = parked.value(slot).toStringList();
                bindings_->setKeys(slot, hasKey(back) ? back : bindings_->defaultKeys(slot));
                parked.remove(slot);
            } else if (on) {
                // Switched on elsewhere meanwhile: its keys are the ones to keep.
                parked.remove(slot);
            }
        }
        // Companions go off with the last entry and come back only if we
        // switched them off: a key the user cleared stays cleared.
        for (const QString& slot : companions) {
            const QStringList current = bindings_->keys(slot);
            if (hasKey(current)) {
                if (anyOn) {
                    parked.remove(slot);
                } else {
                    parked.insert(slot, current);
                    bindings_->setKeys(slot, {});
                }
            } else if (anyOn && parked.contains(slot)) {
                bindings_->setKeys(slot, parked.value(slot).toStringList());
                parked.remove(slot);
            }
        }
        if (parked != before) {
            files_->setValue(bindings_->name(), parked, parkedDomain);
            files_->synchronize(parkedDomain);
        }
    }

    bool synchronize(const QString& d) override {
        if (d != domain) return files_->synchronize(d);
        return !bindings_ || bindings_->apply();
    }

private:
    QVariantMap parkedKeys() {
        return bindings_ ? files_->copyValue(bindings_->name(), parkedDomain).toMap() : QVariantMap();
    }
    std::optional<QKeyCombination> firstKey(const QStringList& keys) const {
        for (const QString& k : keys)
            if (auto c = bindings_->parse(k)) return c;
        return std::nullopt;
    }

    std::shared_ptr<DesktopBindings> bindings_;
    std::shared_ptr<Preferences> files_;
};

}  // namespace

std::shared_ptr<Preferences> desktopPreferences(std::shared_ptr<DesktopBindings> bindings,
                                                std::shared_ptr<Preferences> files) {
    return std::make_shared<DesktopPreferences>(std::move(bindings), std::move(files));
}

}  // namespace platform

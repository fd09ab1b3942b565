/*
 * Carries a shortcut between its forms: a key press, a KeyCombo, the text shown, a menu key and
 * stored JSON. from() turns event flags into the hot-key mask and menuKey() turns them back, so
 * the two must cover the same modifiers. The tables are built once and searched by key code; where
 * a table has no entry, the combination's own character is used.
 */
#include "shortcuts/key_combo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace Shortcuts {
namespace {

using platform::EventFlags::command;
using platform::EventFlags::control;
using platform::EventFlags::option;
using platform::EventFlags::shift;
namespace Mods = platform::HotKeyMods;

// Null when the code is not in the table. The result points into the table, so the table must
// outlive it, as the static ones here do.
const QString* lookup(const std::vector<KeyName>& table, uint32_t code) {
    for (const auto& k : table)
        if (k.code == code) return &k.text;
    return nullptr;
}

bool hasControlOrFormat(const QString& s) {
    // Going through UCS-4 judges a surrogate pair as one character instead of two halves.
    for (char32_t c : s.toUcs4()) {
        const auto cat = QChar::category(c);
        if (cat == QChar::Other_Control || cat == QChar::Other_Format) return true;
    }
    return false;
}

// Accepts whole numbers that fit 32 bits: 4294967295 passes, while -1, 21.5, a string or an absent
// field gives none.
std::optional<uint32_t> unsignedField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range test has to come before the cast, because converting an out-of-range double to an
    // unsigned integer is undefined.
    if (d < 0 || d > 4294967295.0 || std::floor(d) != d) return std::nullopt;
    return uint32_t(d);
}

}  // namespace

// The codes follow no sequence, but the rows must stay in order F1 to F12, because menuKeyChars
// numbers its characters by position.
const std::vector<KeyName>& fKeys() {
    static const std::vector<KeyName> t = {
        {122, "F1"}, {120, "F2"}, {99, "F3"},  {118, "F4"},  {96, "F5"},   {97, "F6"},
        {98, "F7"},  {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
    };
    return t;
}

// from() stores these texts as the combination's character, so they also end up in the saved form.
const std::vector<KeyName>& named() {
    static const std::vector<KeyName> t = {
        {49, "Space"},        {36, QStringLiteral("\u21A9")},  {48, QStringLiteral("\u21E5")},
        {123, QStringLiteral("\u2190")}, {124, QStringLiteral("\u2192")}, {126, QStringLiteral("\u2191")},
        {125, QStringLiteral("\u2193")}, {115, QStringLiteral("\u2196")}, {119, QStringLiteral("\u2198")},
        {116, QStringLiteral("\u21DE")}, {121, QStringLiteral("\u21DF")},
    };
    return t;
}

const std::vector<KeyName>& menuKeyChars() {
    static const std::vector<KeyName> t = [] {
        std::vector<KeyName> v;
        char16_t ch = 0xF704;
        // Counts up with the rows of fKeys: F1 gets 0xF704, F2 0xF705, and so on to 0xF70F for
        // F12.
        for (const auto& f : fKeys()) v.push_back({f.code, QString(QChar(ch++))});
        const std::pair<uint32_t, char16_t> rest[] = {{123, 0xF702}, {124, 0xF703}, {126, 0xF700}, {125, 0xF701},
                                                      {115, 0xF729}, {119, 0xF72B}, {116, 0xF72C}, {121, 0xF72D}};
        for (auto [code, c] : rest) v.push_back({code, QString(QChar(c))});
        return v;
    }();
    return t;
}

namespace {

// Names of keys as printed on a PC keyboard, by virtual code. The keypad's
// keys carry "Num" so that they differ from the main block's.
const std::vector<KeyName>& pcNames() {
    static const std::vector<KeyName> t = [] {
        // Starting from a copy of fKeys keeps one source for the names F1 to F12.
        std::vector<KeyName> v = fKeys();
        const std::pair<uint32_t, const char*> rest[] = {
            {105, "Print"}, {107, "F14"}, {113, "F15"}, {106, "F16"}, {64, "F17"}, {79, "F18"}, {80, "F19"},
            {90, "F20"}, {49, "Space"}, {36, "Enter"}, {48, "Tab"}, {51, "Backspace"}, {53, "Esc"},
            {117, "Delete"}, {114, "Insert"}, {115, "Home"}, {119, "End"}, {116, "Page Up"}, {121, "Page Down"},
            {123, "Left"}, {124, "Right"}, {126, "Up"}, {125, "Down"}, {71, "Num Lock"},
            {82, "Num 0"}, {83, "Num 1"}, {84, "Num 2"}, {85, "Num 3"}, {86, "Num 4"}, {87, "Num 5"},
            {88, "Num 6"}, {89, "Num 7"}, {91, "Num 8"}, {92, "Num 9"}, {65, "Num ."}, {67, "Num *"},
            {69, "Num +"}, {78, "Num -"}, {75, "Num /"}, {81, "Num ="}, {76, "Num Enter"},
        };
        for (auto [code, name] : rest) v.push_back({code, QString::fromLatin1(name)});
        return v;
    }();
    return t;
}

}  // namespace

QString KeyCombo::display() const {
    // Linux desktops' order; command is Ctrl, control is Super, option is Alt.
    QStringList parts;
    if (mods & Mods::control) parts << QStringLiteral("Super");
    if (mods & Mods::command) parts << QStringLiteral("Ctrl");
    if (mods & Mods::option) parts << QStringLiteral("Alt");
    if (mods & Mods::shift) parts << QStringLiteral("Shift");
    // The name found by code wins over the stored character. Code 36 saved with the return arrow
    // shows as Enter, and code 86 saved as "4" shows as Num 4, apart from the main block's 4.
    if (const QString* name = lookup(pcNames(), code)) parts << *name;
    else parts << character;
    return parts.join(QLatin1Char('+'));
}

// Space, Tab and Return are handled on their own because menuKeyChars does not list them. Other
// keys use the character in lower case, since Shift travels in the flags: Shift with "K" becomes
// "k" plus the shift flag.
MenuKey KeyCombo::menuKey() const {
    MenuKey m;
    if (mods & Mods::control) m.flags |= control;
    if (mods & Mods::option) m.flags |= option;
    if (mods & Mods::shift) m.flags |= shift;
    if (mods & Mods::command) m.flags |= command;
    if (const QString* c = lookup(menuKeyChars(), code)) m.key = *c;
    else if (code == 49) m.key = QStringLiteral(" ");
    else if (code == 48) m.key = QStringLiteral("\t");
    else if (code == 36) m.key = QStringLiteral("\r");
    else m.key = character.toLower();
    return m;
}

QKeySequence KeyCombo::menuSequence() const {
    const MenuKey m = menuKey();
    return platform::keys::menuSequence(m.key, m.flags);
}

std::optional<KeyCombo> KeyCombo::from(uint16_t code, uint64_t flags, const std::optional<QString>& chars) {
    const QString* fName = lookup(fKeys(), code);
    // Only F1 to F12 may stand alone or with just Shift. Any other key needs control, option or
    // command, or ordinary typing would count as a shortcut.
    if (!fName && !(flags & (control | option | command))) return std::nullopt;
    // Just these four modifiers are carried over; other flag bits are dropped, so they cannot make
    // two equal shortcuts differ in sameKey.
    uint32_t mask = 0;
    if (flags & command) mask |= Mods::command;
    if (flags & shift) mask |= Mods::shift;
    if (flags & option) mask |= Mods::option;
    if (flags & control) mask |= Mods::control;
    QString character;
    if (fName) character = *fName;
    else if (const QString* n = lookup(named(), code)) character = *n;
    else character = chars.value_or(QString()).toUpper();
    // Refuses presses with nothing to show. Escape arriving as U+001B ends here even with a
    // modifier, because neither table names code 53.
    if (character.isEmpty() || hasControlOrFormat(character)) return std::nullopt;
    return KeyCombo{code, mask, character};
}

// A double holds every 32-bit integer exactly, so code and mods survive the round trip.
QByteArray KeyCombo::encode() const {
    QJsonObject o{{"code", double(code)}, {"mods", double(mods)}, {"char", character}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Unparsable JSON yields a document that is not an object and so gives none. Extra fields are
// ignored, and the character is taken as it is, without the checks that from() makes.
std::optional<KeyCombo> KeyCombo::decode(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const auto code = unsignedField(o, "code");
    const auto mods = unsignedField(o, "mods");
    const QJsonValue ch = o.value(QLatin1String("char"));
    if (!code || !mods || !ch.isString()) return std::nullopt;
    return KeyCombo{*code, *mods, ch.toString()};
}

QString menuText(const KeyCombo& key) { return key.display(); }

}  // namespace Shortcuts

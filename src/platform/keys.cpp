/*
 * Translates between virtual key codes, XKB key names, Qt keys and modifier flags, mostly by
 * linear search through one constant table. menuSequence() turns a menu's key character and flags
 * into a QKeySequence. keyPress() turns a Qt event into a code, flags and text: it asks the
 * installed KeyboardMap first and falls back to the table when there is no map or the map has no
 * code for the key. eventFlags() and qtModifiers() mirror each other, so a change to one needs the
 * same change in the other.
 */
#include "platform/keys.h"

#include <QKeyEvent>

#include "platform/installed.h"

namespace platform {
namespace keys {
namespace {

// Virtual codes are ANSI positions. Modifier keys follow the edge mapping,
// so the command key is Ctrl's position and the control key Super's.
const std::vector<KeyPosition> kTable = {
    {0, "AC01", Qt::Key_A},          {1, "AC02", Qt::Key_S},          {2, "AC03", Qt::Key_D},
    {3, "AC04", Qt::Key_F},          {4, "AC06", Qt::Key_H},          {5, "AC05", Qt::Key_G},
    {6, "AB01", Qt::Key_Z},          {7, "AB02", Qt::Key_X},          {8, "AB03", Qt::Key_C},
    {9, "AB04", Qt::Key_V},          {10, "LSGT", 0},                 {11, "AB05", Qt::Key_B},
    {12, "AD01", Qt::Key_Q},         {13, "AD02", Qt::Key_W},         {14, "AD03", Qt::Key_E},
    {15, "AD04", Qt::Key_R},         {16, "AD06", Qt::Key_Y},         {17, "AD05", Qt::Key_T},
    {18, "AE01", Qt::Key_1},         {19, "AE02", Qt::Key_2},         {20, "AE03", Qt::Key_3},
    {21, "AE04", Qt::Key_4},         {22, "AE06", Qt::Key_6},         {23, "AE05", Qt::Key_5},
    {24, "AE12", Qt::Key_Equal},     {25, "AE09", Qt::Key_9},         {26, "AE07", Qt::Key_7},
    {27, "AE11", Qt::Key_Minus},     {28, "AE08", Qt::Key_8},         {29, "AE10", Qt::Key_0},
    {30, "AD12", Qt::Key_BracketRight}, {31, "AD09", Qt::Key_O},      {32, "AD07", Qt::Key_U},
    {33, "AD11", Qt::Key_BracketLeft},  {34, "AD08", Qt::Key_I},      {35, "AD10", Qt::Key_P},
    {36, "RTRN", Qt::Key_Return},    {37, "AC09", Qt::Key_L},         {38, "AC07", Qt::Key_J},
    {39, "AC11", Qt::Key_Apostrophe}, {40, "AC08", Qt::Key_K},        {41, "AC10", Qt::Key_Semicolon},
    {42, "BKSL", Qt::Key_Backslash}, {43, "AB08", Qt::Key_Comma},     {44, "AB10", Qt::Key_Slash},
    {45, "AB06", Qt::Key_N},         {46, "AB07", Qt::Key_M},         {47, "AB09", Qt::Key_Period},
    {48, "TAB", Qt::Key_Tab},        {49, "SPCE", Qt::Key_Space},     {50, "TLDE", Qt::Key_QuoteLeft},
    {51, "BKSP", Qt::Key_Backspace}, {53, "ESC", Qt::Key_Escape},     {54, "RCTL", 0},
    {55, "LCTL", Qt::Key_Control},   {56, "LFSH", Qt::Key_Shift},     {57, "CAPS", Qt::Key_CapsLock},
    {58, "LALT", Qt::Key_Alt},       {59, "LWIN", Qt::Key_Meta},      {60, "RTSH", 0},
    {61, "RALT", 0},                 {62, "RWIN", 0},                 {64, "FK17", Qt::Key_F17},
    {65, "KPDL", 0},                 {67, "KPMU", 0},                 {69, "KPAD", 0},
    {71, "NMLK", Qt::Key_NumLock},   {72, "VOL+", Qt::Key_VolumeUp},  {73, "VOL-", Qt::Key_VolumeDown},
    {74, "MUTE", Qt::Key_VolumeMute}, {75, "KPDV", 0},                {76, "KPEN", Qt::Key_Enter},
    {78, "KPSU", 0},                 {79, "FK18", Qt::Key_F18},       {80, "FK19", Qt::Key_F19},
    {81, "KPEQ", 0},                 {82, "KP0", 0},                  {83, "KP1", 0},
    {84, "KP2", 0},                  {85, "KP3", 0},                  {86, "KP4", 0},
    {87, "KP5", 0},                  {88, "KP6", 0},                  {89, "KP7", 0},
    {90, "FK20", Qt::Key_F20},       {91, "KP8", 0},                  {92, "KP9", 0},
    {93, "AE13", Qt::Key_yen},       {94, "AB11", Qt::Key_Underscore}, {95, "JPCM", 0},
    {96, "FK05", Qt::Key_F5},        {97, "FK06", Qt::Key_F6},        {98, "FK07", Qt::Key_F7},
    {99, "FK03", Qt::Key_F3},        {100, "FK08", Qt::Key_F8},       {101, "FK09", Qt::Key_F9},
    {102, "MUHE", Qt::Key_Muhenkan}, {103, "FK11", Qt::Key_F11},      {104, "HENK", Qt::Key_Henkan},
    {105, "FK13", Qt::Key_F13},      {106, "FK16", Qt::Key_F16},      {107, "FK14", Qt::Key_F14},
    {109, "FK10", Qt::Key_F10},      {111, "FK12", Qt::Key_F12},      {113, "FK15", Qt::Key_F15},
    {114, "INS", Qt::Key_Insert},    {115, "HOME", Qt::Key_Home},     {116, "PGUP", Qt::Key_PageUp},
    {117, "DELE", Qt::Key_Delete},   {118, "FK04", Qt::Key_F4},       {119, "END", Qt::Key_End},
    {120, "FK02", Qt::Key_F2},       {121, "PGDN", Qt::Key_PageDown}, {122, "FK01", Qt::Key_F1},
    {123, "LEFT", Qt::Key_Left},     {124, "RGHT", Qt::Key_Right},    {125, "DOWN", Qt::Key_Down},
    {126, "UP", Qt::Key_Up},
};

// The private-use function-key characters of menu key equivalents.
struct MenuChar {
    char16_t ch;
    Qt::Key key;
};
const MenuChar kMenuChars[] = {
    {0xF700, Qt::Key_Up},     {0xF701, Qt::Key_Down},  {0xF702, Qt::Key_Left},   {0xF703, Qt::Key_Right},
    {0xF704, Qt::Key_F1},     {0xF705, Qt::Key_F2},    {0xF706, Qt::Key_F3},     {0xF707, Qt::Key_F4},
    {0xF708, Qt::Key_F5},     {0xF709, Qt::Key_F6},    {0xF70A, Qt::Key_F7},     {0xF70B, Qt::Key_F8},
    {0xF70C, Qt::Key_F9},     {0xF70D, Qt::Key_F10},   {0xF70E, Qt::Key_F11},    {0xF70F, Qt::Key_F12},
    {0xF729, Qt::Key_Home},   {0xF72B, Qt::Key_End},   {0xF72C, Qt::Key_PageUp}, {0xF72D, Qt::Key_PageDown},
};

}  // namespace

const std::vector<KeyPosition>& table() { return kTable; }

// The result points into the constant table, so it stays valid while the program runs and must not
// be freed. A code without a row, such as 52, gives null.
const KeyPosition* byCode(uint16_t code) {
    for (const auto& k : kTable)
        if (k.code == code) return &k;
    return nullptr;
}

// The whole name must match, and the table spells short names without padding: "TAB" is found,
// "TAB " is not.
const KeyPosition* byXkbName(const QByteArray& name) {
    for (const auto& k : kTable)
        if (name == k.xkbName) return &k;
    return nullptr;
}

// The first row with the key wins. Right-hand modifiers and keypad digits have 0 in the table, so
// Key_Shift finds 56, the left shift, and Key_1 finds 18 in the digit row.
const KeyPosition* byQtKey(int qtKey) {
    // Zero marks rows without a Qt key; unchecked, it would match the first of them, code 10.
    if (qtKey == 0) return nullptr;
    for (const auto& k : kTable)
        if (k.qtKey == qtKey) return &k;
    return nullptr;
}

// Control and Meta swap roles: Ctrl+Shift in Qt becomes command and shift, and Meta becomes
// control. Other modifiers, such as the keypad one, are dropped.
uint64_t eventFlags(Qt::KeyboardModifiers m) {
    uint64_t f = 0;
    if (m & Qt::ShiftModifier) f |= EventFlags::shift;
    if (m & Qt::MetaModifier) f |= EventFlags::control;
    if (m & Qt::AltModifier) f |= EventFlags::option;
    if (m & Qt::ControlModifier) f |= EventFlags::command;
    return f;
}

// The same four pairs read backwards. Other bits are ignored, so a trip through both functions
// keeps just these four modifiers.
Qt::KeyboardModifiers qtModifiers(uint64_t f) {
    Qt::KeyboardModifiers m;
    if (f & EventFlags::shift) m |= Qt::ShiftModifier;
    if (f & EventFlags::control) m |= Qt::MetaModifier;
    if (f & EventFlags::option) m |= Qt::AltModifier;
    if (f & EventFlags::command) m |= Qt::ControlModifier;
    return m;
}

QKeySequence menuSequence(const QString& keyEquivalent, uint64_t flags) {
    // The size counts UTF-16 units, so an empty string and a character that needs a surrogate pair
    // both give an empty sequence.
    if (keyEquivalent.size() != 1) return {};
    const char16_t ch = keyEquivalent.at(0).unicode();
    int key = 0;
    // Private-use characters do not count as printable, so without this lookup they would end in
    // an empty sequence; 0xF704 becomes Key_F1 here.
    for (const auto& m : kMenuChars)
        if (m.ch == ch) key = m.key;
    if (!key) {
        // Tab and carriage return are control characters that isPrint() rejects, so they need
        // cases of their own.
        if (ch == u' ') key = Qt::Key_Space;
        else if (ch == u'\t') key = Qt::Key_Tab;
        else if (ch == u'\r') key = Qt::Key_Return;
        // Qt names a printable key by its upper-case character.
        else if (QChar(ch).isPrint()) key = QChar(ch).toUpper().unicode();
        else return {};
    }
    // "s" with the command flag becomes Key_S with ControlModifier, which is Ctrl+S. Upper-casing
    // the letter does not add Shift; that comes from the flags alone.
    return QKeySequence(QKeyCombination(qtModifiers(flags), Qt::Key(key)));
}

}  // namespace keys

// Aborts while no map is installed; keyPress() reads the slot through shared() instead, so it also
// works without one.
KeyboardMap& keyboardMap() { return Installed<KeyboardMap>::get("keyboard map"); }
void setKeyboardMap(std::shared_ptr<KeyboardMap> map) { Installed<KeyboardMap>::set(std::move(map)); }

std::optional<KeyPress> keyPress(const QKeyEvent& event) {
    const uint64_t flags = keys::eventFlags(event.modifiers());
    std::optional<uint16_t> code;
    // Holding a shared_ptr keeps the map alive to the end of this call.
    auto map = Installed<KeyboardMap>::shared();
    // A scan code of 0 means the event carries none, so there is nothing to ask the map.
    if (map && event.nativeScanCode()) code = map->code(event.nativeScanCode());
    if (!code) {
        // Second choice, because a Qt key names what the layout produces, not the position: on a
        // French layout the key at AD01 gives Key_A, which the table resolves to code 0 instead of
        // 12.
        const keys::KeyPosition* k = keys::byQtKey(event.key());
        // Neither the map nor the table knows the key, so there is no code to report.
        if (!k) return std::nullopt;
        code = k->code;
    }
    std::optional<QString> chars;
    // With a map its answer stands, even if it has no text. Without one, only Qt keys below 0x7f
    // serve as text, since those equal their ASCII characters: Key_A gives "a", while Key_Left
    // lies far above and leaves the text unset.
    if (map) chars = map->unmodifiedText(*code);
    else if (const keys::KeyPosition* k = keys::byCode(*code); k && k->qtKey && k->qtKey < 0x7f)
        chars = QString(QChar(k->qtKey)).toLower();
    return KeyPress{*code, flags, chars};
}

}  // namespace platform

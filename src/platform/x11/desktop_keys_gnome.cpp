/*
 * Ties entry ids to GSettings keys and reads, writes and parses their shortcuts. gnomeBindings()
 * chooses the schemas and the backend, and the GnomeBindings constructor settles once which key
 * serves each id. That choice is a slot, a string "schema/key", which callers get from slotFor()
 * and hand back to the other methods, where find() splits it again. Schemas installed later are
 * not noticed by an existing object.
 */
#include "platform/x11/desktop_keys_gnome.h"

#include <xkbcommon/xkbcommon.h>

// GIO names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

#include <QMap>
#include <vector>

namespace platform::x11 {
namespace {

const char* const kShell = "org.gnome.shell.keybindings";
const char* const kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";

// The closest GNOME key for each entry, first the one that is present.
// GNOME 42 moved the screenshot keys into the shell and gave its
// interactive screenshot tool, which opens on an area, one key of its own.
struct Candidate {
    const char* id;
    const char* schema;
    const char* key;
};
// Order decides between rows with the same id. "30" and "184" can end on the same slot: where
// media-keys lacks "area-screenshot" and the shell has "show-screenshot-ui", a change to one is a
// change to both.
const Candidate kCandidates[] = {
    {"28", kShell, "screenshot"},
    {"28", kMediaKeys, "screenshot"},
    {"29", kMediaKeys, "screenshot-clip"},
    {"30", kMediaKeys, "area-screenshot"},
    {"30", kShell, "show-screenshot-ui"},
    {"31", kMediaKeys, "area-screenshot-clip"},
    {"184", kShell, "show-screenshot-ui"},
};

// Screenshot keys no entry stands for, following the entry whose picking
// they belong to: the window screenshot goes with the area's key.
const Candidate kCompanions[] = {
    {"30", kShell, "screenshot-window"},
    {"30", kMediaKeys, "window-screenshot"},
    {"31", kMediaKeys, "window-screenshot-clip"},
};

// Takes over a reference the caller already owns and drops it at the end of the scope. Copying is
// barred because two holders would release it twice.
struct VariantRef {
    GVariant* v;
    explicit VariantRef(GVariant* v) : v(v) {}
    ~VariantRef() { if (v) g_variant_unref(v); }
    VariantRef(const VariantRef&) = delete;
    VariantRef& operator=(const VariantRef&) = delete;
};

// Older media-keys schemas keep one key as a string, newer ones a list.
QStringList keysOf(GVariant* v) {
    QStringList out;
    if (!v) return out;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) {
        const QString s = QString::fromUtf8(g_variant_get_string(v, nullptr));
        // An empty string means no key, so it gives an empty list, as an empty array does.
        if (!s.isEmpty()) out << s;
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize n = 0;
        const gchar** strv = g_variant_get_strv(v, &n);
        for (gsize i = 0; i < n; ++i) out << QString::fromUtf8(strv[i]);
        // Only the array is ours; the strings belong to the variant, hence g_free and not
        // g_strfreev.
        g_free(strv);
    }
    return out;
}

class GnomeBindings final : public DesktopBindings {
public:
    // Borrowed pointers, good only while the GnomeBindings that made the slot lives.
    struct Slot {
        GSettings* settings;
        GSettingsSchema* schema;
        QByteArray key;
    };

    GnomeBindings(GSettingsSchemaSource* source, GSettingsBackend* backend) : backend_(backend) {
        for (const char* id : {kShell, kMediaKeys}) {
            // A schema that is not installed is skipped. The two vectors grow together, so one
            // index finds both a schema and its settings.
            if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE)) {
                schemas_.push_back(schema);
                settings_.push_back(g_settings_new_full(schema, backend, nullptr));
            }
        }
        for (const auto& c : kCandidates) {
            // The first usable row wins: if both schemas have "screenshot", "28" gets the shell's
            // key and its media-keys row is passed over.
            if (slots_.contains(QString(c.id))) continue;
            for (size_t i = 0; i < schemas_.size(); ++i)
                if (usable(schemas_[i], c)) slots_.insert(c.id, QString("%1/%2").arg(c.schema, c.key));
        }
        // Runs after slots_ is filled, since companions are stored under the slot, not the id. An
        // id without a slot gets none; "30" may collect two.
        for (const auto& c : kCompanions) {
            const auto slot = slots_.find(QString(c.id));
            if (slot == slots_.end()) continue;
            for (size_t i = 0; i < schemas_.size(); ++i)
                if (usable(schemas_[i], c)) companions_[*slot] << QString("%1/%2").arg(c.schema, c.key);
        }
    }
    ~GnomeBindings() override {
        for (GSettings* s : settings_) g_object_unref(s);
        for (GSettingsSchema* s : schemas_) g_settings_schema_unref(s);
        if (backend_) g_object_unref(backend_);
    }

    bool empty() const { return slots_.isEmpty(); }

    QStringList companions(const QString& slot) override { return companions_.value(slot); }

    QString name() const override { return QStringLiteral("gnome"); }
    std::optional<QString> slotFor(const QString& id) override {
        auto it = slots_.find(id);
        return it == slots_.end() ? std::nullopt : std::optional<QString>(*it);
    }
    QStringList keys(const QString& slot) override {
        auto s = find(slot);
        if (!s) return {};
        // Gives the user's value, or the schema's default when none is set.
        VariantRef v(g_settings_get_value(s->settings, s->key.constData()));
        return keysOf(v.v);
    }
    QStringList defaultKeys(const QString& slot) override {
        auto s = find(slot);
        if (!s) return {};
        GSettingsSchemaKey* k = g_settings_schema_get_key(s->schema, s->key.constData());
        // Read from the schema, so the user's own setting plays no part. The variant has its own
        // reference and outlives the key released next.
        VariantRef v(g_settings_schema_key_get_default_value(k));
        g_settings_schema_key_unref(k);
        return keysOf(v.v);
    }
    void setKeys(const QString& slot, const QStringList& keys) override {
        auto s = find(slot);
        if (!s) return;
        // Read only for its type: GSettings accepts a value only in the type the schema declares.
        VariantRef current(g_settings_get_value(s->settings, s->key.constData()));
        GVariant* value = nullptr;
        if (g_variant_is_of_type(current.v, G_VARIANT_TYPE_STRING)) {
            // A string holds one key, so {"Print", "F12"} stores "Print" and an empty list stores
            // "", which keysOf() reads back as no key.
            value = g_variant_new_string(keys.value(0).toUtf8().constData());
        } else {
            std::vector<QByteArray> bytes;
            std::vector<const gchar*> strv;
            // strv points into these byte arrays, so they must stay alive and unchanged until
            // g_variant_new_strv has copied the text.
            for (const QString& k : keys) bytes.push_back(k.toUtf8());
            for (const auto& b : bytes) strv.push_back(b.constData());
            value = g_variant_new_strv(strv.data(), gssize(strv.size()));
        }
        // The new variant is floating and g_settings_set_value takes it over, so it is not
        // released here.
        g_settings_set_value(s->settings, s->key.constData(), value);
    }
    std::optional<QKeyCombination> parse(const QString& key) const override { return parseGtkAccelerator(key); }
    bool apply() override {
        // Only the default backend writes behind our back; a key file is
        // written at once.
        if (!backend_) g_settings_sync();
        return true;
    }

private:
    // The schema holds the key as a string or a list of strings.
    static bool usable(GSettingsSchema* schema, const Candidate& c) {
        // The id is compared first because both schemas can have a key called "screenshot". The
        // key must be known to exist before g_settings_schema_get_key asks for it.
        if (g_strcmp0(g_settings_schema_get_id(schema), c.schema) != 0 || !g_settings_schema_has_key(schema, c.key))
            return false;
        GSettingsSchemaKey* k = g_settings_schema_get_key(schema, c.key);
        const GVariantType* type = g_settings_schema_key_get_value_type(k);
        const bool ok = g_variant_type_equal(type, G_VARIANT_TYPE_STRING) || g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY);
        g_settings_schema_key_unref(k);
        return ok;
    }

    // Splits "org.gnome.shell.keybindings/screenshot" at the slash. A schema that was not loaded
    // gives none, which makes keys() empty and setKeys() do nothing.
    std::optional<Slot> find(const QString& slot) const {
        const int cut = slot.indexOf('/');
        const QByteArray schema = slot.left(cut).toUtf8();
        for (size_t i = 0; i < schemas_.size(); ++i)
            if (schema == g_settings_schema_get_id(schemas_[i])) return Slot{settings_[i], schemas_[i], slot.mid(cut + 1).toUtf8()};
        return std::nullopt;
    }

    // An owned reference, or null for the default backend, which is what apply() tests.
    GSettingsBackend* backend_;
    std::vector<GSettingsSchema*> schemas_;
    std::vector<GSettings*> settings_;
    QMap<QString, QString> slots_;
    QMap<QString, QStringList> companions_;
};

struct KeysymKey {
    xkb_keysym_t sym;
    Qt::Key key;
};
// Keys whose Qt code is not a character. ISO_Left_Tab is what Shift+Tab yields, so it counts as
// Tab.
const KeysymKey kKeysyms[] = {
    {XKB_KEY_Print, Qt::Key_Print},     {XKB_KEY_Return, Qt::Key_Return},  {XKB_KEY_KP_Enter, Qt::Key_Enter},
    {XKB_KEY_Tab, Qt::Key_Tab},         {XKB_KEY_ISO_Left_Tab, Qt::Key_Tab}, {XKB_KEY_BackSpace, Qt::Key_Backspace},
    {XKB_KEY_Escape, Qt::Key_Escape},   {XKB_KEY_Delete, Qt::Key_Delete},  {XKB_KEY_Insert, Qt::Key_Insert},
    {XKB_KEY_Home, Qt::Key_Home},       {XKB_KEY_End, Qt::Key_End},        {XKB_KEY_Page_Up, Qt::Key_PageUp},
    {XKB_KEY_Page_Down, Qt::Key_PageDown}, {XKB_KEY_Left, Qt::Key_Left},   {XKB_KEY_Right, Qt::Key_Right},
    {XKB_KEY_Up, Qt::Key_Up},           {XKB_KEY_Down, Qt::Key_Down},
};

std::optional<int> qtKeyOf(xkb_keysym_t sym) {
    // Both ranges run without gaps: F13 is 12 past F1 in each.
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35) return Qt::Key_F1 + int(sym - XKB_KEY_F1);
    for (const auto& k : kKeysyms)
        if (k.sym == sym) return k.key;
    const uint32_t u = xkb_keysym_to_utf32(sym);
    // Keysyms without a character give 0 and fall out here with the control characters. Values
    // past 16 bits would be cut by the cast.
    if (u < 0x20 || u >= 0xFFFF || !QChar(char16_t(u)).isPrint()) return std::nullopt;
    // Qt names letter keys by their capitals: "a" is 0x61 and becomes 0x41, Qt::Key_A.
    return QChar(char16_t(u)).toUpper().unicode();
}

}  // namespace

// Peels off the leading <...> groups and looks up what remains as a keysym name. "<Primary><Alt>4"
// collects Control and Alt, leaves "4" and gives Ctrl+Alt+4. An unclosed bracket, modifiers alone
// or an unknown key name give none.
std::optional<QKeyCombination> parseGtkAccelerator(const QString& text) {
    Qt::KeyboardModifiers mods;
    QString rest = text.trimmed();
    while (rest.startsWith('<')) {
        const int end = rest.indexOf('>');
        if (end < 0) return std::nullopt;
        const QString m = rest.mid(1, end - 1).toLower();
        // At this edge Ctrl is command and Super is control.
        if (m == "shift") mods |= Qt::ShiftModifier;
        else if (m == "control" || m == "ctrl" || m == "primary" || m == "ctl") mods |= Qt::ControlModifier;
        else if (m == "alt" || m == "mod1") mods |= Qt::AltModifier;
        else if (m == "super" || m == "mod4" || m == "meta") mods |= Qt::MetaModifier;
        rest = rest.mid(end + 1);
    }
    if (rest.isEmpty()) return std::nullopt;
    // The exact spelling goes first because case can tell keysyms apart, as with "a" and "A"; the
    // second try lets "print" find Print.
    xkb_keysym_t sym = xkb_keysym_from_name(rest.toUtf8().constData(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(rest.toUtf8().constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    const auto key = qtKeyOf(sym);
    if (!key) return std::nullopt;
    return QKeyCombination(mods, Qt::Key(*key));
}

std::shared_ptr<DesktopBindings> gnomeBindings(const GSettingsSource& source) {
    GSettingsSchemaSource* schemas = nullptr;
    if (source.schemaDir.isEmpty()) {
        schemas = g_settings_schema_source_get_default();
        // The default source is only borrowed, while the one made from a folder is owned. The
        // extra reference lets both be released alike below.
        if (schemas) g_settings_schema_source_ref(schemas);
    } else {
        schemas = g_settings_schema_source_new_from_directory(source.schemaDir.toUtf8().constData(), nullptr, TRUE, nullptr);
    }
    if (!schemas) return nullptr;
    // The new object takes over this reference and releases it in its destructor.
    GSettingsBackend* backend =
        source.keyfile.isEmpty() ? nullptr : g_keyfile_settings_backend_new(source.keyfile.toUtf8().constData(), "/", nullptr);
    auto b = std::make_shared<GnomeBindings>(schemas, backend);
    // The schemas looked up in the constructor hold their own references, so the source can go
    // now.
    g_settings_schema_source_unref(schemas);
    if (b->empty()) return nullptr;
    return b;
}

}  // namespace platform::x11

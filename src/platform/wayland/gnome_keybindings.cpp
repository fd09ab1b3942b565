/*
 * Keeps our own shortcuts in GNOME's custom-keybindings settings while leaving the user's in
 * place. Paths under one fixed prefix mark an entry as ours, and the write, remove and read
 * functions all sort the shared list by that prefix. A write validates its input, resets our
 * surplus entries, fills the remaining ones, and publishes the new list last; removal is the same
 * write with no bindings. Each public function checks the schemas before it creates a GSettings
 * object.
 */
#include "platform/wayland/gnome_keybindings.h"

// GIO names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QStringList>
#include <memory>

namespace platform::wayland {
namespace {

const char* const kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char* const kListKey = "custom-keybindings";
const char* const kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const QString kBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
const QString kOurs = kBase + QStringLiteral("kirune-shot-");

struct Unref {
    void operator()(GSettings* s) const { g_object_unref(s); }
    void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
};
using Settings = std::unique_ptr<GSettings, Unref>;
using Schema = std::unique_ptr<GSettingsSchema, Unref>;

// TRUE searches the parent schema sources too, so a system-wide schema is found from a per-user
// source. The result is null when no source exists or the id is unknown.
Schema lookup(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

// GLib aborts the process when g_settings_new names a missing schema or a getter names a missing
// key. This check turns both cases into an ordinary false, so it has to come before any GSettings
// object is made.
bool schemasPresent() {
    Schema list = lookup(kListSchema);
    Schema entry = lookup(kEntrySchema);
    return list && entry && g_settings_schema_has_key(list.get(), kListKey) &&
           g_settings_schema_has_key(entry.get(), "name") && g_settings_schema_has_key(entry.get(), "binding") &&
           g_settings_schema_has_key(entry.get(), "command");
}

bool isOurs(const QString& path) { return path.startsWith(kOurs); }

QStringList readList(GSettings* list) {
    QStringList out;
    gchar** paths = g_settings_get_strv(list, kListKey);
    for (gchar** p = paths; p && *p; ++p) out << QString::fromUtf8(*p);
    g_strfreev(paths);
    return out;
}

// strv only borrows its pointers from bytes, so bytes must live until the set call returns. The
// closing null ends the array, and an empty list is written as that null alone.
void writeList(GSettings* list, const QStringList& paths) {
    std::vector<QByteArray> bytes;
    std::vector<const gchar*> strv;
    for (const QString& p : paths) bytes.push_back(p.toUtf8());
    for (const auto& b : bytes) strv.push_back(b.constData());
    strv.push_back(nullptr);
    g_settings_set_strv(list, kListKey, strv.data());
}

Settings entryAt(const QString& path) { return Settings(g_settings_new_with_path(kEntrySchema, path.toUtf8().constData())); }

QString text(GSettings* s, const char* key) {
    gchar* v = g_settings_get_string(s, key);
    QString out = QString::fromUtf8(v);
    g_free(v);
    return out;
}

void resetEntry(const QString& path) {
    Settings e = entryAt(path);
    for (const char* key : {"name", "binding", "command"}) g_settings_reset(e.get(), key);
}

// Callers may pass a null `why` when they don't want the reason.
bool fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// dconf sends its writes from the main loop; wait for them so that a quit
// right after loses nothing.
void flush() { g_settings_sync(); }

}  // namespace

bool gnomeKeybindingsAvailable() { return schemasPresent(); }

// Everything is checked before the first write, so unusable input leaves the settings untouched.
// An empty `bindings` is valid and takes all our entries out of the list.
bool writeGnomeKeybindings(const std::vector<GnomeKeybinding>& bindings, QString* why) {
    if (!schemasPresent()) return fail(why, QStringLiteral("GNOME's custom-shortcut settings are not installed"));
    for (const auto& b : bindings) {
        if (b.name.trimmed().isEmpty() || b.binding.trimmed().isEmpty() || b.command.trimmed().isEmpty())
            return fail(why, QStringLiteral("a GNOME shortcut needs a name, keys and a command"));
        if (b.binding.contains('\n') || b.command.contains('\n') || b.name.contains('\n'))
            return fail(why, QStringLiteral("a GNOME shortcut's values are single lines"));
    }
    Settings list(g_settings_new(kListSchema));
    const QStringList before = readList(list.get());
    QStringList after;
    for (const QString& p : before)
        if (!isOurs(p)) after << p;
    QStringList ours;
    // The index alone makes the path. With entries 0 to 6 stored and three bindings given, paths 0
    // to 2 are overwritten, 3 to 6 are reset, and the list becomes the user's paths followed by 0,
    // 1 and 2.
    for (size_t i = 0; i < bindings.size(); ++i) ours << kOurs + QString::number(i) + '/';
    // Ours that go away are reset, so no stale values stay behind in dconf.
    for (const QString& p : before)
        if (isOurs(p) && !ours.contains(p)) resetEntry(p);
    for (size_t i = 0; i < bindings.size(); ++i) {
        Settings e = entryAt(ours[int(i)]);
        g_settings_set_string(e.get(), "name", bindings[i].name.toUtf8().constData());
        g_settings_set_string(e.get(), "binding", bindings[i].binding.toUtf8().constData());
        g_settings_set_string(e.get(), "command", bindings[i].command.toUtf8().constData());
    }
    // The entries exist before the list names them: GNOME reads each path it is told of.
    writeList(list.get(), after + ours);
    flush();
    return true;
}

bool removeGnomeKeybindings(QString* why) { return writeGnomeKeybindings({}, why); }

std::vector<GnomeKeybinding> readGnomeKeybindings() {
    std::vector<GnomeKeybinding> out;
    if (!schemasPresent()) return out;
    Settings list(g_settings_new(kListSchema));
    for (const QString& p : readList(list.get())) {
        // A relocatable schema's path must end in a slash, so a malformed list item is skipped
        // before it reaches entryAt.
        if (!isOurs(p) || !p.endsWith('/')) continue;
        Settings e = entryAt(p);
        out.push_back({text(e.get(), "name"), text(e.get(), "binding"), text(e.get(), "command")});
    }
    return out;
}

}  // namespace platform::wayland

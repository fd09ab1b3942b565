#include "platform/x11/desktop_keys_kde.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QKeySequence>
#include <QStandardPaths>
#include <algorithm>

#include "platform/file_read.h"
#include "platform/file_write.h"

namespace platform::x11 {
namespace {

// The screenshot tool's actions with their own defaults and names. It has
// no copy-only shortcuts; its launch action opens it with every choice.
struct Action {
    const char* id;
    const char* action;
    const char* defaults;
    const char* friendly;
};
const Action kActions[] = {
    {"28", "FullScreenScreenShot", "Shift+Print", "Capture Entire Desktop"},
    {"30", "RectangularRegionScreenShot", "Meta+Shift+Print", "Capture Rectangular Region"},
    {"184", "_launch", "Print", "Launch Spectacle"},
};
const QString kComponent = QStringLiteral("org.kde.spectacle.desktop");
const QString kOldComponent = QStringLiteral("spectacle");

const Action* actionNamed(const QString& name) {
    for (const auto& a : kActions)
        if (name == a.action) return &a;
    return nullptr;
}

// One value "active,default,friendly name"; several keys are joined by an
// escaped tab, no key is "none".
struct Value {
    QStringList active;
    QStringList defaults;
    QString friendly;
};

QStringList keyList(const QString& field) {
    if (field.trimmed() == "none" || field.trimmed().isEmpty()) return {};
    return field.split(QStringLiteral("\\t"), Qt::SkipEmptyParts);
}
QString keyField(const QStringList& keys) { return keys.isEmpty() ? QStringLiteral("none") : keys.join(QStringLiteral("\\t")); }

Value parseValue(const QString& text) {
    const QStringList f = text.split(',');
    return {keyList(f.value(0)), keyList(f.value(1)), f.mid(2).join(',')};
}

class KdeBindings final : public DesktopBindings {
public:
    KdeBindings(QString config, std::optional<QDBusConnection> bus) : config_(std::move(config)), bus_(std::move(bus)) {}

    QString name() const override { return QStringLiteral("kde"); }
    std::optional<QString> slotFor(const QString& id) override {
        for (const auto& a : kActions)
            if (id == a.id) return QString(a.action);
        return std::nullopt;
    }
    QStringList keys(const QString& slot) override {
        const auto v = value(slot);
        return v ? v->active : defaultKeys(slot);
    }
    QStringList defaultKeys(const QString& slot) override {
        if (const auto v = value(slot)) return v->defaults;
        const Action* a = actionNamed(slot);
        return a ? QStringList{a->defaults} : QStringList();
    }
    void setKeys(const QString& slot, const QStringList& keys) override {
        const Action* a = actionNamed(slot);
        if (!a) return;
        Value v = value(slot).value_or(Value{{}, {a->defaults}, a->friendly});
        v.active = keys;
        write(slot, QStringLiteral("%1,%2,%3").arg(keyField(v.active), keyField(v.defaults), v.friendly));
        if (bus_) tellService(*a, v.friendly, keys);
    }
    std::optional<QKeyCombination> parse(const QString& key) const override {
        const QKeySequence s = QKeySequence::fromString(key.trimmed(), QKeySequence::PortableText);
        if (s.isEmpty() || s[0].key() == Qt::Key_unknown) return std::nullopt;
        return s[0];
    }
    bool apply() override { return true; }

private:
    // The file's lines as bytes, so a rewrite keeps every line we do not own
    // byte for byte (another encoding, a byte-order mark, CR LF endings).
    QList<QByteArray> rawLines() const {
        // A regular file only: a pipe in its place would block for good.
        const auto bytes = readRegularFile(config_, 16 * 1024 * 1024);
        return bytes ? bytes->split('\n') : QList<QByteArray>();
    }
    // The same lines decoded for reading, without a leading byte-order mark
    // or the CR of a CR LF end (which the raw line keeps for the rewrite).
    static QStringList decoded(const QList<QByteArray>& raw) {
        QStringList ls;
        for (const QByteArray& l : raw) ls << QString::fromUtf8(l.endsWith('\r') ? l.chopped(1) : l);
        if (!ls.isEmpty() && ls[0].startsWith(QChar(0xFEFF))) ls[0].remove(0, 1);
        return ls;
    }
    QStringList lines() const { return decoded(rawLines()); }

    // The group holding the tool's actions: the current name, or the one
    // older versions used when only that is there.
    QString group(const QStringList& ls) const {
        auto has = [&ls](const QString& name) {
            const QString header = '[' + name + ']';
            return std::any_of(ls.begin(), ls.end(), [&](const QString& l) { return l.trimmed() == header; });
        };
        return !has(kComponent) && has(kOldComponent) ? kOldComponent : kComponent;
    }

    // Index of the line "slot=..." in the group; -1 when absent.
    int find(const QStringList& ls, const QString& slot, int* groupEnd) const {
        const QString header = '[' + group(ls) + ']';
        int at = -1, in = -1;
        *groupEnd = -1;
        for (int i = 0; i < ls.size(); ++i) {
            const QString l = ls[i].trimmed();
            if (l.startsWith('[')) {
                if (in >= 0 && *groupEnd < 0) *groupEnd = i;
                if (l == header) in = i;
                continue;
            }
            if (in >= 0 && *groupEnd < 0 && at < 0 && l.section('=', 0, 0).trimmed() == slot) at = i;
        }
        if (in >= 0 && *groupEnd < 0) *groupEnd = int(ls.size());
        return at;
    }

    std::optional<Value> value(const QString& slot) const {
        const QStringList ls = lines();
        int end = 0;
        const int at = find(ls, slot, &end);
        if (at < 0) return std::nullopt;
        return parseValue(ls[at].section('=', 1));
    }

    // Changes only the action's own line; everything else stays as it was.
    void write(const QString& slot, const QString& text) {
        QList<QByteArray> raw = rawLines();
        const QStringList ls = decoded(raw);
        int end = -1;
        const int at = find(ls, slot, &end);
        QByteArray line = (slot + '=' + text).toUtf8();
        if (at >= 0) {
            // The key as the file spells it ("key = …" stays so), and its line end.
            const qsizetype eq = raw[at].indexOf('=');
            line = raw[at].left(eq + 1) + text.toUtf8();
            if (raw[at].endsWith('\r')) line += '\r';
            raw[at] = line;
        } else if (end >= 0) {
            // Before the blank lines that close the group, ended as the line before it is.
            while (end > 0 && ls[end - 1].trimmed().isEmpty()) --end;
            if (end > 0 && raw[end - 1].endsWith('\r')) line += '\r';
            raw.insert(end, line);
        } else {
            if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
            if (!raw.isEmpty()) raw << QByteArray();
            raw << ('[' + kComponent + ']').toUtf8() << line << QByteArray();
        }
        writeFileAtomically(config_, raw.join('\n'));
    }

    // A running service keeps shortcuts in memory and rewrites the file from
    // there, so it is told too. The call is sent without awaiting a reply; a
    // service that is absent simply answers with an error nobody reads.
    void tellService(const Action& a, const QString& friendly, const QStringList& keys) const {
        const QString service = QStringLiteral("org.kde.kglobalaccel");
        if (!bus_->isConnected()) return;
        QList<int> codes;
        for (const QString& k : keys)
            if (auto c = parse(k)) codes << c->toCombined();
        auto m = QDBusMessage::createMethodCall(service, QStringLiteral("/kglobalaccel"),
                                                QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setForeignShortcut"));
        // A service that is not running is not started for this.
        m.setAutoStartService(false);
        m << QStringList{kComponent, QString(a.action), QStringLiteral("Spectacle"), friendly} << QVariant::fromValue(codes);
        bus_->send(m);
    }

    QString config_;
    std::optional<QDBusConnection> bus_;
};

}  // namespace

std::shared_ptr<DesktopBindings> kdeBindings(const QString& config, std::optional<QDBusConnection> bus) {
    return std::make_shared<KdeBindings>(config, std::move(bus));
}

QString kdeShortcutFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kglobalshortcutsrc";
}

}  // namespace platform::x11

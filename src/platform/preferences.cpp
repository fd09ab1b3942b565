/*
 * Keeps preference domains as JSON files, with unsaved changes held in memory above them. A set
 * value waits in a per-domain map, which lookups consult before reading the file afresh;
 * synchronizing merges that map over the file's current contents and forgets it once the write
 * succeeds. One mutex guards the waiting changes, and the JSON converters carry values both ways.
 */
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QVariantMap>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include "platform/file_write.h"
#include "platform/installed.h"

namespace platform {
namespace {

// JSON keeps the distinction between booleans and integers that readers of
// property lists rely on; integral numbers come back as integers.
QVariant fromJson(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Below 9.0e15 a double holds every integer exactly, so the cast loses nothing: 3.0 comes
        // back as the integer 3, while 2.5 stays a double. A double that happens to be whole
        // therefore changes type on its way through the file.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) return qlonglong(d);
        return d;
    }
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& e : v.toArray()) list.append(fromJson(e));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    default: return {};
    }
}

QJsonValue toJson(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QString: return v.toString();
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return double(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QVariantList: case QMetaType::QStringList: {
        QJsonArray a;
        for (const QVariant& e : v.toList()) a.append(toJson(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) o.insert(it.key(), toJson(it.value()));
        return o;
    }
    // A type not listed above is written as null, which fromJson reads back as an invalid
    // QVariant.
    default: return QJsonValue::Null;
    }
}

// The domain's file as a map; none when it is missing or not a JSON object.
std::optional<QVariantMap> readFile(const QString& path) {
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) return std::nullopt;
    return fromJson(doc.object()).toMap();
}

class FilePreferences final : public Preferences {
public:
    QVariant copyValue(const QString& key, const QString& domain) override {
        {
            std::lock_guard lock(mutex_);
            auto d = pending_.find(domain);
            // Tested with contains, so even an invalid pending value hides the one in the file.
            if (d != pending_.end() && d->second.contains(key)) return d->second.value(key);
        }
        auto values = readFile(preferencesFile(domain));
        return values ? values->value(key) : QVariant();
    }

    void setValue(const QString& key, const QVariant& value, const QString& domain) override {
        // A refused domain name is dropped here without a word, so nothing ever waits under it.
        if (preferencesFile(domain).isEmpty()) return;
        std::lock_guard lock(mutex_);
        pending_[domain].insert(key, value);
    }

    bool synchronize(const QString& domain) override {
        // Held through the write: a setValue arriving between the merge and the erase would
        // otherwise be lost.
        std::lock_guard lock(mutex_);
        auto d = pending_.find(domain);
        if (d == pending_.end()) return true;
        const QString path = preferencesFile(domain);
        if (path.isEmpty()) return false;
        // An unreadable file holds nothing worth keeping beside the changes.
        QVariantMap values = readFile(path).value_or(QVariantMap());
        // Pending keys win and the others survive: a file of a=1, b=2 with b=3 pending becomes
        // a=1, b=3.
        for (auto it = d->second.cbegin(); it != d->second.cend(); ++it) values.insert(it.key(), it.value());
        QDir().mkpath(QFileInfo(path).absolutePath());
        // On failure the changes stay pending, so copyValue still returns them and a later
        // synchronize tries again.
        if (!writeFileAtomically(path, QJsonDocument(toJson(values).toObject()).toJson())) return false;
        pending_.erase(d);
        return true;
    }

private:
    std::mutex mutex_;
    std::map<QString, QVariantMap> pending_;
};

}  // namespace

Preferences& preferences() { return Installed<Preferences>::get("preferences"); }
void setPreferences(std::shared_ptr<Preferences> store) { Installed<Preferences>::set(std::move(store)); }
// Unsaved changes belong to one store; another sees them only after synchronize.
std::shared_ptr<Preferences> filePreferences() { return std::make_shared<FilePreferences>(); }

QString preferencesFile(const QString& domain) {
    // Refusing a leading dot rules out "..", while inner dots pass: "a.b" is kept in "a.b.json".
    if (domain.isEmpty() || domain.startsWith('.') || domain.contains('/') || domain.contains('\\') ||
        domain.contains(QChar(0)))
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kirune/preferences/" +
           domain + ".json";
}

}  // namespace platform

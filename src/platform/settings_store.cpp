#include "platform/settings_store.h"

#include <QDataStream>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include "platform/installed.h"

namespace platform {
namespace {

// A QSettings format that keeps QVariant types exactly (the INI format
// would turn every bool and number into a string).
bool readTyped(QIODevice& device, QSettings::SettingsMap& map) {
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_6_0);
    QVariantMap values;
    in >> values;
    if (in.status() != QDataStream::Ok) return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) map.insert(it.key(), it.value());
    return true;
}

bool writeTyped(QIODevice& device, const QSettings::SettingsMap& map) {
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_6_0);
    QVariantMap values;
    for (auto it = map.cbegin(); it != map.cend(); ++it) values.insert(it.key(), it.value());
    out << values;
    return out.status() == QDataStream::Ok;
}

class QtSettingsStore final : public SettingsStore {
public:
    QtSettingsStore() : settings_(path(), format()) {}

    QVariant value(const QString& key) const override { return settings_.value(key); }
    bool contains(const QString& key) const override { return settings_.contains(key); }
    void setValue(const QString& key, const QVariant& value) override {
        settings_.setValue(key, value);
        settings_.sync();
    }
    void remove(const QString& key) override {
        settings_.remove(key);
        settings_.sync();
    }

private:
    static QSettings::Format format() {
        static const QSettings::Format f = QSettings::registerFormat("settings", readTyped, writeTyped);
        return f;
    }
    static QString path() {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kirune";
        QDir().mkpath(dir);
        return dir + "/kirune-shot.settings";
    }
    mutable QSettings settings_;
};

}  // namespace

std::shared_ptr<SettingsStore> userSettings() {
    static const auto store = std::make_shared<QtSettingsStore>();
    return store;
}

SettingsStore& settings() { return Installed<SettingsStore>::get("settings store"); }
void setSettings(std::shared_ptr<SettingsStore> store) { Installed<SettingsStore>::set(std::move(store)); }

QVariant MemorySettings::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.value(key);
}
bool MemorySettings::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}
void MemorySettings::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
}
void MemorySettings::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
}
QVariantMap MemorySettings::all() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace platform

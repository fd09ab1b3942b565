#pragma once
// The per-user key-value settings store. Values keep their types (bool, int,
// double, string, bytes, lists and maps), so readers can tell a malformed
// stored value from a good one.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>

namespace platform {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// The user's own store, kept under the user's config folder
// ($XDG_CONFIG_HOME/kirune/kirune-shot.settings). Main thread only.
std::shared_ptr<SettingsStore> userSettings();
// A store over the file at `path`, in the user store's format. A file that
// cannot be read is kept aside as "<path>.unreadable" (said once on
// standard error) and the store starts empty. Where the file cannot be
// written (its folder missing or read-only, a pipe in its place) changes
// are kept in memory for the session, and that is said once.
std::shared_ptr<SettingsStore> fileSettings(const QString& path);

// The store the application's settings live in (the save folder, the
// shortcuts, the record of the system's keys): the user's store in the
// product, a private one in self-checks and tests.
SettingsStore& settings();
void setSettings(std::shared_ptr<SettingsStore> store);

// A private store that lives in memory: self-checks and tests.
class MemorySettings final : public SettingsStore {
public:
    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QVariantMap all() const;

private:
    mutable std::mutex mutex_;
    QVariantMap values_;
};

}  // namespace platform

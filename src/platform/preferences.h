#pragma once
// Per-user preference domains holding property-list values (maps, lists,
// booleans, integers, strings as QVariant): the store in which the desktop's
// symbolic hot keys are kept. A change is visible to copyValue at once and
// reaches the domain's file with synchronize.
#include <QString>
#include <QVariant>
#include <memory>

namespace platform {

class Preferences {
public:
    virtual ~Preferences() = default;
    // An invalid QVariant when the key is absent or the domain unreadable.
    virtual QVariant copyValue(const QString& key, const QString& domain) = 0;
    virtual void setValue(const QString& key, const QVariant& value, const QString& domain) = 0;
    // Writes the domain's pending changes; false when it could not.
    virtual bool synchronize(const QString& domain) = 0;
};

// The installed store (platform/installed.h): in the product the desktop's
// own shortcuts over the preferences files (backends.cpp).
Preferences& preferences();
void setPreferences(std::shared_ptr<Preferences> store);
// The user's domains: one JSON file per domain under
// $XDG_CONFIG_HOME/kirune/preferences/, replaced atomically on each write.
// A store of its own each call, for layers that sit above the files.
std::shared_ptr<Preferences> filePreferences();

// The file a domain is kept in; empty for a name that is not a plain file
// name (a domain never reaches outside the preferences folder).
QString preferencesFile(const QString& domain);

}  // namespace platform

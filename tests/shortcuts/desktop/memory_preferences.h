#pragma once
// Preference domains that live in memory, so that parked keys and private
// domains of one test never reach another.
#include <QVariantMap>
#include <map>

#include "platform/preferences.h"

namespace testsupport {

class MemoryPreferences final : public platform::Preferences {
public:
    QVariant copyValue(const QString& key, const QString& domain) override { return domains[domain].value(key); }
    void setValue(const QString& key, const QVariant& value, const QString& domain) override {
        domains[domain].insert(key, value);
    }
    bool synchronize(const QString&) override { return true; }

    std::map<QString, QVariantMap> domains;
};

}  // namespace testsupport

#pragma once
// Launch at login the freedesktop way: a desktop entry "kirune-shot.desktop"
// in the user's autostart folder ($XDG_CONFIG_HOME/autostart).
#include "platform/login_item.h"

namespace platform::x11 {

class XdgAutostart final : public LoginItem {
public:
    // Empty arguments: the autostart folder as the environment says on each
    // call, and the running binary.
    explicit XdgAutostart(QString folder = {}, QString program = {});

    LoginStatus status() const override;
    bool registerApp() override;
    bool unregisterApp() override;

    QString entryPath() const;

private:
    QString folder_;
    QString program_;
};

// `program` as one argument of an Exec key, quoted and escaped so that a
// reader of the entry gets the path back unchanged.
QString execArgument(const QString& program);
// The autostart entry that starts `program`.
QByteArray autostartEntry(const QString& program);
// Whether the entry's [Desktop Entry] group says Hidden=true.
bool entryHidden(const QByteArray& entry);

}  // namespace platform::x11

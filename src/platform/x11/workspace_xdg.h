#pragma once
// The workspace on a freedesktop desktop: files and folders through
// xdg-open, the file manager's FileManager1 D-Bus interface, desktop
// entries for other applications.
#include <QStringList>

#include "platform/workspace.h"

namespace platform::x11 {

class XdgWorkspace final : public Workspace {
public:
    // `folderOpener`: the program that opens a file or folder with the
    // default application and tells by its exit status whether anything did.
    explicit XdgWorkspace(QString folderOpener = QStringLiteral("xdg-open")) : folderOpener_(std::move(folderOpener)) {}
    void open(const QString& path, std::function<void(bool)> done = {}) override;
    void reveal(const QString& path, std::function<void(bool)> done) override;
    // The desktop entry's path.
    std::optional<QString> application(const QString& identifier) const override;
    bool openWith(const QString& path, const QString& application) override;
    bool mouseButtonsDown() const override;
    void showOnEveryDesktop(QWindow* window) override;
    // GNOME's, KDE's and Xfce's own settings programs, by XDG_CURRENT_DESKTOP.
    bool openSettings(SettingsPage page) override;

private:
    QString folderOpener_;
};

// The settings program and its arguments for `page` on the desktops named
// by `currentDesktop` (XDG_CURRENT_DESKTOP, colon-separated); none for a
// desktop without such a page.
std::optional<QStringList> settingsCommand(const QString& currentDesktop, SettingsPage page);

}  // namespace platform::x11

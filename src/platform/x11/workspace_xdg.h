#pragma once
// The workspace on a freedesktop desktop: the default application through
// Qt (xdg-open), folders through xdg-open, the file manager's FileManager1 D-Bus interface, desktop
// entries for other applications.
#include "platform/workspace.h"

namespace platform::x11 {

class XdgWorkspace final : public Workspace {
public:
    // `folderOpener`: the program that opens a folder with the default
    // application and tells by its exit status whether anything did.
    explicit XdgWorkspace(QString folderOpener = QStringLiteral("xdg-open")) : folderOpener_(std::move(folderOpener)) {}
    void open(const QString& path) override;
    void reveal(const QString& path, std::function<void(bool)> done) override;
    // The desktop entry's path.
    std::optional<QString> application(const QString& identifier) const override;
    bool openWith(const QString& path, const QString& application) override;
    bool mouseButtonsDown() const override;
    void showOnEveryDesktop(QWindow* window) override;

private:
    QString folderOpener_;
};

}  // namespace platform::x11

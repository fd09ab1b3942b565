#pragma once
// The workspace on a freedesktop desktop: the default application through
// Qt (xdg-open), the file manager's FileManager1 D-Bus interface, desktop
// entries for other applications.
#include "platform/workspace.h"

namespace platform::x11 {

class XdgWorkspace final : public Workspace {
public:
    void open(const QString& path) override;
    void reveal(const QString& path) override;
    // The desktop entry's path.
    std::optional<QString> application(const QString& identifier) const override;
    bool openWith(const QString& path, const QString& application) override;
    bool mouseButtonsDown() const override;
    void showOnEveryDesktop(QWindow* window) override;
};

}  // namespace platform::x11

#pragma once
// The command-line modes; each returns the process's exit status.
#include <QString>
#include <optional>

namespace app {

int runSelfTest(const std::optional<QString>& dir);
int runPermissionReport(const QString& file);
int runIcons(const QString& dir);
int runExtraTest(const std::optional<QString>& dir);
int runRender(const QString& file);
int runProbe(const QString& file);

}  // namespace app

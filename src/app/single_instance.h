#pragma once
// One running copy per user and display: a lock file in the user's runtime
// folder, held for the life of the process. A copy that died leaves a stale
// lock, which the next start takes over.
#include <QLockFile>
#include <QString>
#include <memory>

namespace app {

class SingleInstance {
public:
    // `display`: the X display the copy runs on ($DISPLAY).
    explicit SingleInstance(const QString& display);
    // True when this process is now the running copy.
    bool acquire();
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace app

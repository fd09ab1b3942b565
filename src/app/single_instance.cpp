#include "app/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

SingleInstance::SingleInstance(const QString& display) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QString name = display.isEmpty() ? QStringLiteral("default") : display;
    name.replace('/', '_');
    path_ = folder + "/kirune-shot-" + name + ".lock";
}

bool SingleInstance::acquire() {
    lock_ = std::make_unique<QLockFile>(path_);
    // 0: never stale by age; a dead owner's lock is still taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    lock_.reset();
    return false;
}

}  // namespace app

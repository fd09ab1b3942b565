#include "platform/module.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace platform {

QString moduleFolder() {
    static const QString folder = [] {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString build = QDir(QStringLiteral(KIRUNE_BUILD_DIR)).canonicalPath();
        if (!build.isEmpty() && exe.startsWith(build + '/')) return QStringLiteral(KIRUNE_BUILD_MODULE_DIR);
        // Relative to the binary, so a package unpacked anywhere finds its own.
        return QDir::cleanPath(QFileInfo(exe).absolutePath() + '/' + QStringLiteral(KIRUNE_MODULE_DIR_FROM_BIN));
    }();
    return folder;
}

void* loadModule(const char* file, const char* entry, QString* error) {
    // dlopen is thread-safe, but dlerror's text is the thread's last one: kept
    // together so a failure reports its own cause.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const QByteArray path = QFile::encodeName(moduleFolder() + '/' + QString::fromUtf8(file));
    // Local: the parts' libraries stay out of the symbols everything else resolves against.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    void* symbol = dlsym(handle, entry);
    if (!symbol && error) *error = QString::fromLocal8Bit(dlerror());
    return symbol;
}

}  // namespace platform

/*
 * Mounts a size-limited tmpfs over a fresh temporary folder; a failed mount leaves mounted_ false.
 */
#include "support/small_disk.h"

#include <QFile>
#include <sys/mount.h>

namespace testsupport {

SmallDisk::SmallDisk(int kilobytes) {
    if (!dir_.isValid()) return;
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
    // Runs before dir_ removes the folder; the lazy detach works even while files are open.
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill() {
    QFile f(dir_.path() + "/filler");
    if (!f.open(QIODevice::WriteOnly)) return;
    const QByteArray block(4096, 'x');
    // Without the flush, QFile's buffer could hide the full disk.
    while (f.write(block) == block.size() && f.flush()) {
    }
}

}  // namespace testsupport

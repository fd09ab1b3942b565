#pragma once
// A tiny file system of its own (tmpfs), to see what a program leaves
// behind when the disk fills up. Mounting needs root, as CI has; elsewhere
// the test says why it cannot run.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return mounted_; }
    QString path() const { return dir_.path(); }
    // Fills what is left with one file, so the next write fails.
    void fill();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace testsupport

#pragma once
// Keys on a headless GNOME through Mutter's own
// RemoteDesktop interface (no portal, no dialog), as a person's hand.
// The session lives as long as this object and its bus connection.
#include <QString>

namespace testsupport {

class MutterInput {
public:
    MutterInput();
    ~MutterInput();
    bool ok() const { return !session_.isEmpty(); }
    bool key(unsigned keysym);  // pressed and let go

private:
    QString session_;
};

}  // namespace testsupport

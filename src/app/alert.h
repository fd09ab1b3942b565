#pragma once
// A question put to the user in a modal alert: a message, a line or two of
// explanation and buttons, the first of them the default.
#include <QString>
#include <QStringList>

namespace app {

struct Alert {
    QString message;
    QString informative;
    QStringList buttons;
};

// Shows the alert in front of everything and waits for the answer: the
// index of the chosen button, or -1 when the alert was closed otherwise.
int showAlert(const Alert& alert);

}  // namespace app

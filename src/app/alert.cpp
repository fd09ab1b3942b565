#include "app/alert.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace app {

int showAlert(const Alert& alert) {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("きるねショット"));
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    box.setIcon(QMessageBox::Information);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // Accept for the first, reject for the rest: Return picks the first, Esc the last.
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QPushButton* b = box.addButton(alert.buttons[i], role);
        if (i == 0) box.setDefaultButton(b);
        if (i == alert.buttons.size() - 1 && i > 0) box.setEscapeButton(b);
        buttons << b;
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // An accessory has no window of its own in front: raise the alert's.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

}  // namespace app

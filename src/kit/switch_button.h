#pragma once
// An on/off switch: a rounded track with a knob, accent-coloured when on.
// Clicking flips it and emits clicked(); setChecked() alone emits nothing
// that the settings window listens to.
#include <QAbstractButton>

namespace kit {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace kit

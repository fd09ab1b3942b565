#pragma once
// The settings window "設定": each command's key with its recorder field,
// warning mark and reset button, the switch that stops the desktop's own
// screenshot keys, the save folder, and launch at login. It keeps no
// settings itself; created once and reused, hidden on close.
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QLabel;
class ShortcutField;
namespace kit {
class ElidedLabel;
class SwitchButton;
}  // namespace kit

class SettingsWindow : public QObject {
    Q_OBJECT
public:
    SettingsWindow();
    ~SettingsWindow() override;

    QWidget* window() const { return window_.get(); }

    // Up to date, centred on the screen, in front and active.
    void show();
    void refresh();

    // The controls' actions.
    void resetOne(uint32_t id);
    void resetAllKeys();
    void sysKeysChanged();
    void loginChanged();
    void chooseFolder();
    void resetFolder();
    void windowWillClose();

    // After any change of keys or of the system's screenshot keys.
    std::function<void()> onKeysChanged;
    std::function<bool()> loginState = [] { return false; };
    // The launch-at-login state the user asked for.
    std::function<void(bool)> onLogin;

    const std::map<uint32_t, ShortcutField*>& fields() const { return fields_; }
    const std::map<uint32_t, QLabel*>& warns() const { return warns_; }
    QAbstractButton* resetButton(uint32_t id) const { return resets_.at(id); }
    kit::SwitchButton* login() const { return login_; }
    kit::SwitchButton* sysKeys() const { return sysKeys_; }
    QLabel* sysKeysLabel() const { return sysKeysLabel_; }
    kit::ElidedLabel* folderLabel() const { return folderLabel_; }
    QAbstractButton* folderReset() const { return folderReset_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* grid();
    QWidget* sysKeysRow();
    QWidget* routeNote();
    QWidget* folderRow();
    QWidget* loginRow();
    void stopRecordingFields();
    // The key of the table changed: register, show, tell.
    void keysChanged();

    std::unique_ptr<QWidget> window_;
    std::map<uint32_t, ShortcutField*> fields_;
    std::map<uint32_t, QLabel*> warns_;
    std::map<uint32_t, QAbstractButton*> resets_;
    kit::SwitchButton* login_ = nullptr;
    kit::SwitchButton* sysKeys_ = nullptr;
    QLabel* sysKeysLabel_ = nullptr;
    QLabel* routeLabel_ = nullptr;
    kit::ElidedLabel* folderLabel_ = nullptr;
    QAbstractButton* folderReset_ = nullptr;
};

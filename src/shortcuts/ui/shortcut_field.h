#pragma once
// The button that shows one command's key and records a new one: click it,
// press the key. Delete removes the key, Escape cancels. It stores nothing;
// the new key goes to onChange.
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "shortcuts/key_combo.h"

class ShortcutField : public QPushButton {
    Q_OBJECT
public:
    explicit ShortcutField(uint32_t id, QWidget* parent = nullptr);
    ~ShortcutField() override;

    uint32_t actionID() const { return actionID_; }
    bool recording() const { return recording_; }

    // Called with the new key, or none when the user removed it; not on cancel.
    std::function<void(std::optional<Shortcuts::KeyCombo>)> onChange;

    void refresh();
    void toggle();
    void start();
    void stop();
    // One key press while recording: virtual code, event flags, the text the
    // key types without modifiers.
    void handle(uint16_t code, uint64_t flags, const std::optional<QString>& chars);

private:
    static constexpr int textPixels = 13;
    static constexpr int minTextPixels = 9;
    static constexpr int textMargin = 14;  // the bezel's padding, both sides
    void fitText();
    QString fullText_;  // the key's whole text where the field shows it shortened
    uint32_t actionID_;
    // The application-wide key filter while recording.
    std::unique_ptr<QObject> monitor_;
    bool recording_ = false;
};

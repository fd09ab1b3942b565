#include "shortcuts/ui/shortcut_field.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPointer>

#include "platform/accent.h"
#include "platform/desktop.h"
#include "platform/keys.h"
#include "shortcuts/hot_keys.h"
#include "shortcuts/shortcuts.h"

namespace {

namespace Flags = platform::EventFlags;

constexpr uint16_t deleteKey = 51, forwardDeleteKey = 117, escapeKey = 53;

// Modifier and lock keys change the flags of the next press; they are no
// key presses of their own, so the field lets them through.
bool isModifierKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// Sees every key press of the application first, as long as it is installed.
class KeyMonitor final : public QObject {
public:
    explicit KeyMonitor(ShortcutField* field) : field_(field) { qApp->installEventFilter(this); }
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        if (!field_) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (isModifierKey(key->key())) return false;
        // Accepting the override keeps window shortcuts from taking the
        // press, so that it arrives here as a key press.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (auto press = platform::keyPress(*key)) field_->handle(press->code, press->flags, press->chars);
        else platform::sounds().beep();
        return true;
    }

private:
    QPointer<ShortcutField> field_;
};

}  // namespace

ShortcutField::ShortcutField(uint32_t id, QWidget* parent) : QPushButton(parent), actionID_(id) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(textPixels);
    font.setWeight(QFont::Medium);
    setFont(font);
    setFixedWidth(120);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { toggle(); });
    refresh();
}

ShortcutField::~ShortcutField() { stop(); }

void ShortcutField::refresh() {
    QPalette pal = palette();
    if (recording_) {
        setText(QStringLiteral("キーを押す"));
        fitText();
        pal.setColor(QPalette::ButtonText, platform::accent());
        setPalette(pal);
        return;
    }
    setPalette(QPalette());
    const auto key = Shortcuts::combo(actionID_);
    setText(key ? key->display() : QStringLiteral("なし"));
    fitText();
    const QString tip = QStringLiteral("押してからキーを押す（Backspace か Delete＝なし・Esc＝やめる）");
    setToolTip(fullText_.isEmpty() ? tip : fullText_ + QStringLiteral("\n") + tip);
}

void ShortcutField::fitText() {
    // Long combinations ("Super+Ctrl+Alt+Shift+Page Down") shrink to fit
    // the field rather than lose their ends.
    QFont f = font();
    const int room = width() - textMargin;
    for (int px = textPixels; px >= minTextPixels; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text()) <= room) break;
    }
    setFont(f);
    // Beyond that the middle gives way; the tool tip has the whole.
    if (QFontMetrics(f).horizontalAdvance(text()) > room) {
        fullText_ = text();
        setText(QFontMetrics(f).elidedText(text(), Qt::ElideMiddle, room));
    } else {
        fullText_.clear();
    }
}

void ShortcutField::toggle() {
    if (recording_) stop();
    else start();
}

void ShortcutField::start() {
    if (recording_) return;
    recording_ = true;
    HotKeys::suspend();
    refresh();
    monitor_ = std::make_unique<KeyMonitor>(this);
}

void ShortcutField::stop() {
    monitor_.reset();
    if (!recording_) return;
    recording_ = false;
    refresh();
    HotKeys::apply();
}

void ShortcutField::handle(uint16_t code, uint64_t flags, const std::optional<QString>& chars) {
    const bool plain = !(flags & (Flags::shift | Flags::control | Flags::option | Flags::command));
    if (plain && (code == deleteKey || code == forwardDeleteKey)) {
        stop();
        if (onChange) onChange(std::nullopt);
        return;
    }
    if (plain && code == escapeKey) {
        stop();
        return;
    }
    if (auto key = Shortcuts::KeyCombo::from(code, flags, chars)) {
        stop();
        if (onChange) onChange(*key);
        return;
    }
    platform::sounds().beep();
}

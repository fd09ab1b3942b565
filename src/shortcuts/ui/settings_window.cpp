/*
 * Builds one fixed-size window whose controls mirror state kept elsewhere: the key table, the
 * desktop's own hot keys, the save folder and the login callbacks. The constructor makes the
 * widgets once and fills them; after that an action changes the outside state and then calls
 * refresh(), which reads it back, so a control shows what took effect rather than what was
 * clicked. Key changes pass through keysChanged(), which registers the keys before refreshing,
 * because the warning marks are read from that registration. A recording field holds the hot keys
 * off, so the actions that change keys or open the folder chooser stop it first.
 */
#include "shortcuts/ui/settings_window.h"

#include <QKeyEvent>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/elided_label.h"
#include "kit/switch_button.h"
#include "kit/toast.h"
#include "output/save_folder.h"
#include "platform/accent.h"
#include "platform/desktop_name.h"
#include "platform/hotkey_service.h"
#include "platform/symbols.h"
#include "shortcuts/hot_keys.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"
#include "shortcuts/ui/shortcut_field.h"

namespace {

using platform::symbols::Weight;

constexpr int stackSpacing = 12;
// gapAfter in build() adds only the difference to the normal spacing: 18 - 12 = 6 extra pixels,
// which with the 12 already between two widgets makes 18. sectionGap must therefore not fall below
// stackSpacing.
constexpr int sectionGap = 18;
constexpr int rowSpacing = 10;
constexpr int insetTop = 20, insetSide = 22, insetBottom = 20;
constexpr double rowSymbolPoints = 14;

const QColor systemOrange(255, 149, 0);

// The palette's text colour at 55 % opacity, so it suits a light or a dark palette without a
// second colour.
QColor secondaryLabel() {
    QColor c = QApplication::palette().color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}

QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// The image is drawn for qApp's device pixel ratio, the highest among the screens. The description
// is what a screen reader gets; rows with a text label beside the symbol pass an empty one. The
// fixed size policy leaves spare width to the row's stretch.
QLabel* symbolView(const QString& name, double points, Weight weight, const QColor& color, const QString& description) {
    auto* view = new QLabel;
    view->setPixmap(QPixmap::fromImage(platform::symbols::image(name, points, weight, color, qApp->devicePixelRatio())));
    view->setAccessibleName(description);
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return view;
}

QLabel* textLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(systemFont(13));
    return label;
}

QWidget* header(const QString& title, const QString& symbol) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbolView(symbol, 12, Weight::semibold, secondaryLabel(), title));
    auto* label = new QLabel(title);
    label->setFont(systemFont(12, QFont::DemiBold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, secondaryLabel());
    label->setPalette(pal);
    row->addWidget(label);
    return box;
}

QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The small borderless button that puts something back on its default.
QToolButton* resetButtonFor(const QString& tip, std::function<void()> action) {
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(platform::symbols::icon(QStringLiteral("arrow.counterclockwise"), 13, Weight::medium,
                                       QApplication::palette().color(QPalette::ButtonText)));
    b->setAccessibleName(QStringLiteral("既定に戻す"));
    b->setToolTip(tip);
    // Reachable with Tab, but a click does not move the keyboard focus here.
    b->setFocusPolicy(Qt::TabFocus);
    // The button is also the context object, so the connection ends with it. The buttons live
    // inside window_, which SettingsWindow owns, so an action that captures the window's this
    // pointer cannot fire once that window is destroyed.
    QObject::connect(b, &QToolButton::clicked, b, std::move(action));
    return b;
}

// A full-width row of controls: given widgets, with a flexible space before `trailing`.
QWidget* row(std::initializer_list<QWidget*> leading, std::initializer_list<QWidget*> trailing) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);
    for (QWidget* w : leading) layout->addWidget(w);
    layout->addStretch(1);
    for (QWidget* w : trailing) layout->addWidget(w);
    return box;
}

}  // namespace

SettingsWindow::SettingsWindow() : window_(std::make_unique<QWidget>()) {
    // CustomizeWindowHint drops the default decorations; only the title and the close button are
    // then asked for, which suits a window of fixed size.
    window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setWindowTitle(QStringLiteral("設定"));
    // Provisional: build() ends with setFixedSize(), which replaces this size.
    window_->resize(400, 420);
    window_->installEventFilter(this);
    build();
    // Must follow build(): refresh() dereferences the switches and labels and looks the maps up
    // with at(), which throws for a missing id.
    refresh();
}

SettingsWindow::~SettingsWindow() {
    // The filter goes first, so that events sent while window_ is torn down no longer reach
    // eventFilter(). Stopping the fields while they still exist then registers the hot keys again
    // if one was recording.
    window_->removeEventFilter(this);
    stopRecordingFields();
}

void SettingsWindow::build() {
    auto* stack = new QVBoxLayout(window_.get());
    stack->setContentsMargins(insetSide, insetTop, insetSide, insetBottom);
    stack->setSpacing(stackSpacing);
    // A spacer item between two views adds to the spacing around it.
    auto gapAfter = [&] { stack->addSpacing(sectionGap - stackSpacing); };

    stack->addWidget(header(QStringLiteral("ショートカット"), QStringLiteral("keyboard")), 0, Qt::AlignLeft);
    stack->addWidget(grid(), 0, Qt::AlignLeft);
    stack->addWidget(sysKeysRow());
    // routeNote() gives null where there is nothing to tell, and the layout then has no empty row.
    if (QWidget* route = routeNote()) stack->addWidget(route);
    auto* resetAll = new QPushButton(platform::symbols::icon(QStringLiteral("arrow.counterclockwise"), 13, Weight::medium,
                                                            QApplication::palette().color(QPalette::ButtonText)),
                                     QStringLiteral("すべて既定に戻す"));
    resetAll->setAutoDefault(false);
    connect(resetAll, &QPushButton::clicked, this, [this] { resetAllKeys(); });
    stack->addWidget(resetAll, 0, Qt::AlignLeft);
    gapAfter();
    stack->addWidget(separator());
    gapAfter();
    stack->addWidget(header(QStringLiteral("保存先"), QStringLiteral("folder")), 0, Qt::AlignLeft);
    stack->addWidget(folderRow());
    gapAfter();
    stack->addWidget(separator());
    gapAfter();
    stack->addWidget(header(QStringLiteral("起動"), QStringLiteral("gearshape")), 0, Qt::AlignLeft);
    stack->addWidget(loginRow());

    // The content decides the size: as small as its controls allow, with the
    // folder label giving up width first.
    stack->activate();
    // Taken once, before the first refresh() hides anything, so the warning marks and the folder's
    // reset button are already counted in and the window needs no other size when they appear.
    window_->setFixedSize(window_->minimumSizeHint());
}

// Makes one row per action and files its field, mark and reset button under the action's id.
// refresh() walks the same action list and expects an entry for each, so a row must fill fields_
// and warns_ together.
QWidget* SettingsWindow::grid() {
    auto* box = new QWidget;
    auto* g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(8);
    g->setHorizontalSpacing(10);
    int r = 0;
    for (const auto& a : Shortcuts::actions()) {
        g->addWidget(symbolView(a.symbol, 15, Weight::medium, platform::accent(), a.name), r, 0, Qt::AlignCenter);

        auto* name = textLabel(a.name);
        name->setFixedWidth(96);
        g->addWidget(name, r, 1, Qt::AlignVCenter);

        auto* field = new ShortcutField(a.id);
        QPointer<SettingsWindow> self(this);
        // Runs after the field has stopped recording, and that stop has registered the old table
        // again. Storing the key and calling keysChanged() registers the new table. An empty key
        // means the user removed it with Backspace or Delete, and it is stored as none.
        field->onChange = [self, id = a.id](const std::optional<Shortcuts::KeyCombo>& key) {
            if (!self) return;
            Shortcuts::set(id, key);
            self->keysChanged();
        };
        fields_[a.id] = field;
        g->addWidget(field, r, 2, Qt::AlignVCenter);

        auto* warn = symbolView(QStringLiteral("exclamationmark.triangle.fill"), rowSymbolPoints, Weight::regular,
                                systemOrange, QStringLiteral("使用中"));
        warn->setToolTip(QStringLiteral("他のアプリが使っているキー＝別のキーにしてください"));
        // The mark comes and goes without moving the reset button.
        QSizePolicy keep = warn->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        warn->setSizePolicy(keep);
        warns_[a.id] = warn;
        g->addWidget(warn, r, 3, Qt::AlignVCenter);

        auto* reset = resetButtonFor(QStringLiteral("既定（") + a.def.display() + QStringLiteral("）に戻す"),
                                     [this, id = a.id] { resetOne(id); });
        resets_[a.id] = reset;
        g->addWidget(reset, r, 4, Qt::AlignVCenter);
        ++r;
    }
    return box;
}

// The switch reads the other way round from SystemKeys: on means the desktop's shortcuts are off.
// Both sysKeysChanged() and refresh() have to keep that inversion.
QWidget* SettingsWindow::sysKeysRow() {
    auto* label = textLabel(platform::desktopStandard() + QStringLiteral("のスクショのキーを止める"));
    sysKeysLabel_ = label;
    sysKeys_ = new kit::SwitchButton;
    sysKeys_->setAccessibleName(label->text());
    connect(sysKeys_, &kit::SwitchButton::clicked, this, [this] { sysKeysChanged(); });
    return row({symbolView(QStringLiteral("keyboard"), rowSymbolPoints, Weight::regular, platform::accent(), {}), label},
               {sysKeys_});
}

// Where keys cannot be grabbed, how they reach us and what the user may add.
QWidget* SettingsWindow::routeNote() {
    const auto keys = platform::sharedHotKeyService();  // none where only panels are drawn
    const platform::KeyRoute route = keys ? keys->route() : platform::KeyRoute{};
    // An empty text means there is nothing to explain, and build() leaves the row out.
    if (route.how.isEmpty()) return nullptr;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* how = textLabel(route.how);
    how->setWordWrap(true);
    how->setMaximumWidth(420);
    routeLabel_ = how;
    column->addWidget(how);
    if (!route.configLines.isEmpty()) {
        auto* lines = new QPlainTextEdit(route.configLines);
        lines->setReadOnly(true);
        // Unwrapped, so that each configuration line stays one line when it is selected and
        // copied; long ones scroll sideways.
        lines->setLineWrapMode(QPlainTextEdit::NoWrap);
        lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        lines->setFixedSize(420, 96);
        lines->setAccessibleName(QStringLiteral("設定に加える行"));
        column->addWidget(lines);
    }
    return box;
}

QWidget* SettingsWindow::folderRow() {
    folderLabel_ = new kit::ElidedLabel;
    folderLabel_->setFont(systemFont(13));
    auto* change = new QPushButton(QStringLiteral("変更…"));
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, [this] { chooseFolder(); });
    folderReset_ = resetButtonFor(QStringLiteral("既定（") + SaveFolder::standardDisplay() + QStringLiteral("）に戻す"), [this] { resetFolder(); });
    return row({symbolView(QStringLiteral("folder"), rowSymbolPoints, Weight::regular, platform::accent(), {}),
                folderLabel_},
               {change, folderReset_});
}

QWidget* SettingsWindow::loginRow() {
    auto* label = textLabel(QStringLiteral("ログイン時に起動"));
    login_ = new kit::SwitchButton;
    login_->setAccessibleName(label->text());
    connect(login_, &kit::SwitchButton::clicked, this, [this] { loginChanged(); });
    return row({symbolView(QStringLiteral("power"), rowSymbolPoints, Weight::regular, platform::accent(), {}), label},
               {login_});
}

// Refreshes first, since the settings may have changed elsewhere while the window was hidden. It
// opens on the screen with the pointer, or on the primary one when the pointer is on none.
void SettingsWindow::show() {
    refresh();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Moved before it is shown, so it does not appear elsewhere first. On an area 1440 wide
        // starting at 0, QRect's centre is (0 + 1439) / 2 = 719, so a window 400 wide starts at
        // 519.
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    window_->show();
    // show() alone would leave a window that is already open behind others.
    window_->raise();
    window_->activateWindow();
}

// Reads everything back from its source. The actions are connected to clicked, which Qt's buttons
// do not emit on setChecked(), so setting the switches here does not run them again.
void SettingsWindow::refresh() {
    for (const auto& a : Shortcuts::actions()) {
        fields_.at(a.id)->refresh();
        warns_.at(a.id)->setVisible(HotKeys::failed().count(a.id) > 0);
    }
    login_->setChecked(loginState && loginState());
    // On only when none of the desktop's shortcuts is active; a single one still on shows the
    // switch as off.
    sysKeys_->setChecked(SystemKeys::activeCombos().empty());
    // The desktop's keys as they are now: they change when the user rebinds them.
    sysKeysLabel_->setToolTip(SystemKeys::keysText() + QStringLiteral("オンにするときるねショットで使える。オフに戻すと ") +
                              platform::desktopStandard() + QStringLiteral("に戻る"));
    if (SaveFolder::isMissing()) {
        // The label keeps naming the folder the user chose, marked as missing, while the tool tip
        // names the one that files go to for now.
        folderLabel_->setFullText(QStringLiteral("⚠︎ ") + SaveFolder::chosenDisplay());
        folderLabel_->setToolTip(QStringLiteral("見つからない・書けないので、いまは ") + SaveFolder::display() +
                                 QStringLiteral(" に保存しています"));
    } else {
        folderLabel_->setFullText(SaveFolder::display());
        folderLabel_->setToolTip(SaveFolder::url());
    }
    folderReset_->setVisible(SaveFolder::isCustom());
}

// stop() works as a cancel: onChange is not called, so the old key stays, and the hot keys are
// registered again.
void SettingsWindow::stopRecordingFields() {
    for (auto& [id, field] : fields_)
        if (field->recording()) field->stop();
}

// The order matters: apply() first, so that HotKeys::failed() is current when refresh() sets the
// warning marks, and the outside listener last, when keys and window agree.
void SettingsWindow::keysChanged() {
    HotKeys::apply();
    refresh();
    if (onKeysChanged) onKeysChanged();
}

void SettingsWindow::resetOne(uint32_t id) {
    // Otherwise keysChanged() would register the hot keys while a field is still recording.
    stopRecordingFields();
    Shortcuts::reset(id);
    keysChanged();
}

void SettingsWindow::resetAllKeys() {
    stopRecordingFields();
    Shortcuts::resetAll();
    keysChanged();
}

void SettingsWindow::sysKeysChanged() {
    // A field that records holds the hot keys off; the apply below would
    // bring them back under it.
    stopRecordingFields();
    // Held disabled until the callback, which may come later, so a second click cannot start a
    // switch-over within the first.
    sysKeys_->setEnabled(false);
    QPointer<SettingsWindow> self(this);
    // Remembered now, because refresh() inside keysChanged() overwrites the checked state.
    // Example: the user turns the switch on, wanted is true and setEnabled(false) is asked for; if
    // a desktop shortcut stays active, refresh() sets the switch back to off, false differs from
    // true, and the toast appears.
    const bool wanted = sysKeys_->isChecked();
    SystemKeys::setEnabled(!wanted, [self, wanted] {
        if (!self) return;
        self->sysKeys_->setEnabled(true);
        self->keysChanged();
        // The desktop kept its keys (or has none we can reach): say so
        // rather than let the switch flip back without a word.
        if (self->sysKeys_->isChecked() != wanted)
            Toast::show(platform::desktopStandard() + QStringLiteral("のスクショのキーはここからは切り替えられません"),
                        QStringLiteral("exclamationmark.circle"));
    });
}

// refresh() asks loginState again, so if the request did not take effect the switch returns to its
// real position.
void SettingsWindow::loginChanged() {
    if (onLogin) onLogin(login_->isChecked());
    refresh();
}

// The start path climbs until a folder exists: with only /home/u present, /home/u/Pictures/Shots
// becomes /home/u/Pictures and then /home/u. The comparison with its own parent ends the loop at
// the root.
void SettingsWindow::chooseFolder() {
    stopRecordingFields();
    // The default folder is made on the first save; until then the chooser
    // opens at its nearest existing parent rather than anywhere at all.
    QString start = QDir::cleanPath(SaveFolder::url());
    while (!QFileInfo(start).isDir() && start != QFileInfo(start).path()) start = QFileInfo(start).path();
    auto* dialog = new QFileDialog(window_.get(), QStringLiteral("撮った画像と録画を保存するフォルダ"), start);
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed. The
    // choice arrives through fileSelected, which a cancel does not emit, so the folder then stays
    // as it was.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("ここに保存"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (folder.isEmpty()) return;
        SaveFolder::set(folder);
        refresh();
    });
    dialog->open();
}

void SettingsWindow::resetFolder() {
    // No value means the default folder, after which refresh() hides the reset button if the
    // folder no longer counts as custom.
    SaveFolder::set(std::nullopt);
    refresh();
}

void SettingsWindow::windowWillClose() { stopRecordingFields(); }

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only noted here, not consumed: the event goes on to the window, which closes as usual.
    if (watched == window_.get() && event->type() == QEvent::Close) windowWillClose();
    // Escape and Ctrl+W close the window, as in other desktop settings; a
    // field that is recording a key takes them first.
    if (watched == window_.get() && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Keeps just the four real modifiers, so that a flag such as the keypad's does not spoil
        // the comparison.
        const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if ((k->key() == Qt::Key_Escape && mods == Qt::NoModifier) || (k->key() == Qt::Key_W && mods == Qt::ControlModifier)) {
            // close() sends a Close event that comes back through this filter, so recording stops
            // on this way out too.
            window_->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

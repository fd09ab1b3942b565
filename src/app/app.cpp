#include "app/app.h"

#include <unistd.h>

#include <cstdio>

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/countdown.h"
#include "capture/region_picker.h"
#include "capture/window_picker.h"
#include "record/ui/recorder.h"
#include "scroll/ui/scroll_session.h"
#include "output/ocr.h"
#include "kit/toast.h"
#include "platform/capture_service.h"
#include "platform/desktop.h"
#include "platform/desktop_name.h"
#include "platform/hotkey_service.h"
#include "platform/login_item.h"
#include "platform/panel_colour.h"
#include "platform/queues.h"
#include "platform/symbols.h"
#include "platform/workspace.h"
#include "shortcuts/app_icon.h"
#include "shortcuts/hot_keys.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"
#include "shortcuts/ui/settings_window.h"

namespace app {
namespace {

// Where the desktop says nothing: most Linux panels are dark.
const QColor kAssumedPanel(40, 40, 44);

// How long a tray may take to appear after we start (panels started in the
// same session often come up a moment after their applications).
constexpr int kTrayGraceMs = 3000;
// About when an XEmbed tray has embedded a new icon.
constexpr int kEmbedMs = 1500;

constexpr uint32_t kCommaCode = 43, kQCode = 12;

// How long quitting waits for a running recording to be completed.
constexpr int kQuitGraceMs = 20000;

QIcon menuSymbol(const QString& name, const QMenu& menu) {
    return platform::symbols::icon(name, 14, platform::symbols::Weight::regular, menu.palette().color(QPalette::Text));
}

}  // namespace

std::shared_ptr<App> App::create(std::shared_ptr<platform::SettingsStore> store) {
    return std::shared_ptr<App>(new App(std::move(store)));
}

App::App(std::shared_ptr<platform::SettingsStore> store)
    : store_(std::move(store)), preview_(std::make_unique<output::PreviewPanel>()) {}

AnnotateOpen& App::annotate() {
    if (!annotate_) {
        std::weak_ptr<App> weak = weak_from_this();
        AnnotateOpen::Hooks hooks;
        hooks.busy = [weak] {
            auto self = weak.lock();
            return self && self->busy();
        };
        hooks.showPreview = weakly([](App& self, const QImage& picture, const QString& file, double scale) {
            self.preview_->show(picture, file, scale);
        });
        annotate_ = std::make_unique<AnnotateOpen>(std::move(hooks));
    }
    return *annotate_;
}

App::~App() {
    // The hot keys outlive us: leave them nothing that refers to this controller.
    for (const auto& a : Shortcuts::actions()) HotKeys::actions().erase(a.id);
    if (picker_) picker_->close();
    if (winPicker_) winPicker_->close();
    if (script_ && script_->fd >= 0) ::close(script_->fd);
}

bool App::busy() const { return picker_ || winPicker_ || session_ || recorder_ || shooting_ > 0 || countdown_; }

void App::applicationDidFinishLaunching() {
    buildStatusItem();
    buildMenu();
    status_->setContextMenu(menu_.get());
    status_->show();
    followPanel();
    // An XEmbed tray says where the icon sits only once it has embedded it.
    QTimer::singleShot(kEmbedMs, this, [f = weakly([](App& self) { self.followPanel(); })] { f(); });
    bindHotKeys();
    launchWithoutTray();

    if (!platform::captureService().preflight() && !store_->value("askedPermission").toBool()) {
        store_->setValue("askedPermission", true);
        askPermission();
    }
    askSystemKeys();
    askKeyConsent();

    QTimer::singleShot(kTrayGraceMs, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            Toast::show("トレイがありません（ショートカットは使えます）", "exclamationmark.circle");
    });
}

QPoint menuPlace(const QRect& icon, const QSize& menu, const QPoint& pointer, const QRect& area) {
    // Beside the tray icon, never over it: below an icon in the upper half
    // of its screen, above one in the lower half. Without the icon's place
    // (a tray that does not tell), at the pointer.
    if (!icon.isValid() || icon.isEmpty() || !area.isValid()) return pointer;
    const bool below = icon.center().y() < area.center().y();
    int x = icon.left();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - menu.width()));
    return QPoint(x, below ? icon.bottom() + 1 : icon.top() - menu.height());
}

void App::launchWithoutTray() {
    preview_->onEdit = weakly([](App& self, const QImage& picture, const QString& file, double scale) {
        self.openEditor(picture, file, scale);
    });
    preview_->onPin = weakly([](App& self, const QImage& picture, double scale) { self.pinImage(picture, scale); });
}

void App::buildStatusItem() {
    status_ = std::make_unique<QSystemTrayIcon>();
    ink_ = AppIcon::menuInk(kAssumedPanel);
    status_->setIcon(AppIcon::menuImage().icon(ink_));
    status_->setToolTip("きるねショット");
    // A left click opens the menu as well: the tray item is all there is of us.
    connect(status_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::MiddleClick) return;
        const QRect icon = status_->geometry();
        const QScreen* screen = QGuiApplication::screenAt(icon.center());
        menu_->popup(menuPlace(icon, menu_->sizeHint(), QCursor::pos(), screen ? screen->geometry() : QRect()));
    });
}

void App::followPanel() {
    platform::findPanelColour(status_->geometry(), weakly([](App& self, std::optional<QColor> panel) {
        if (!self.status_) return;
        const QColor ink = AppIcon::menuInk(panel ? *panel : kAssumedPanel);
        if (ink == self.ink_) return;
        self.ink_ = ink;
        self.status_->setIcon(AppIcon::menuImage().icon(ink));
    }));
}

namespace {

// The keys the menu shows beside its items, working while it is open: a
// tray application has no window of its own in front to take them.
class MenuKeys final : public QObject {
public:
    MenuKeys(QMenu* menu, QList<QAction*> items) : QObject(menu), menu_(menu), items_(std::move(items)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != menu_ || e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const QKeySequence pressed(k->keyCombination());
        for (QAction* a : items_)
            if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
                menu_->close();
                // After the menu has gone, as a click on the item would.
                QTimer::singleShot(0, a, [a] { a->trigger(); });
                return true;
            }
        return false;
    }

private:
    QMenu* menu_;
    QList<QAction*> items_;
};

}  // namespace

void App::buildMenu() {
    menu_ = std::make_unique<QMenu>();
    menu_->setTitle("きるねショット");
    for (const auto& a : Shortcuts::actions()) {
        QAction* item = menu_->addAction(menuSymbol(a.symbol, *menu_), a.name);
        item->setData(a.id);
        connect(item, &QAction::triggered, this, [f = weakly([id = a.id](App& self) { self.run(id); })] { f(); });
    }
    menu_->addSeparator();
    QAction* folder = menu_->addAction(menuSymbol("folder", *menu_), "保存先");
    connect(folder, &QAction::triggered, this, [f = weakly([](App& self) { self.openFolder(); })] { f(); });
    const Shortcuts::KeyCombo comma{kCommaCode, platform::HotKeyMods::command, ","};
    QAction* settings = menu_->addAction(menuSymbol("gearshape", *menu_), "設定…\t" + Shortcuts::menuText(comma));
    settings->setShortcut(comma.menuSequence());
    connect(settings, &QAction::triggered, this, [f = weakly([](App& self) { self.openSettings(); })] { f(); });
    menu_->addSeparator();
    const Shortcuts::KeyCombo q{kQCode, platform::HotKeyMods::command, "Q"};
    QAction* quit = menu_->addAction(menuSymbol("power", *menu_), "終了\t" + Shortcuts::menuText(q));
    quit->setShortcut(q.menuSequence());
    connect(quit, &QAction::triggered, this, [f = weakly([](App& self) { self.quit(); })] { f(); });
    menu_->installEventFilter(new MenuKeys(menu_.get(), {settings, quit}));
    connect(menu_.get(), &QMenu::aboutToShow, this, [f = weakly([](App& self) {
                self.refreshMenuKeys();
                self.followPanel();  // the desktop's theme may have changed since
            })] { f(); });
}

void App::bindHotKeys() {
    for (const auto& a : Shortcuts::actions())
        HotKeys::actions()[a.id] = weakly([id = a.id](App& self) { self.run(id); });
    HotKeys::apply();
    refreshMenuKeys();
}

QList<QAction*> App::commandItems() const {
    QList<QAction*> out;
    if (!menu_) return out;
    for (const auto& a : Shortcuts::actions())
        for (QAction* item : menu_->actions())
            if (item->data().isValid() && item->data().toUInt() == a.id) out << item;
    return out;
}

void App::refreshMenuKeys() {
    if (!menu_) return;
    for (const auto& a : Shortcuts::actions()) {
        QAction* item = nullptr;
        for (QAction* candidate : menu_->actions())
            if (candidate->data().isValid() && candidate->data().toUInt() == a.id) item = candidate;
        if (!item) continue;
        const auto key = Shortcuts::combo(a.id);
        const bool failed = HotKeys::failed().count(a.id) > 0;
        if (key && !failed) {
            item->setText(a.name + "\t" + Shortcuts::menuText(*key));
            item->setShortcut(key->menuSequence());
        } else {
            item->setText(failed ? a.name + "  ⚠︎" : a.name);
            item->setShortcut({});
        }
    }
}

int App::ask(const Alert& alert) {
    if (alerting_) return -1;
    alerting_ = true;
    const int answer = runAlert(alert);
    alerting_ = false;
    return answer;
}

void App::askKeyConsent() {
    const auto question = platform::hotKeyService().consentNeeded();
    if (!question) return;
    const int answer = ask({question->title, question->text, {question->yes, question->no}});
    if (answer < 0) return;  // another question is open: asked at the next start
    platform::hotKeyService().setConsent(answer == 0);
    HotKeys::apply();
    refreshMenuKeys();
}

void App::askPermission() {
    if (alerting_) return;
    // A desktop that offers no way to the screen at all: say what is missing, once a launch.
    if (const QString missing = platform::captureService().unavailableReason(); !missing.isEmpty()) {
        if (toldMissing_) return platform::sounds().beep();
        toldMissing_ = true;
        std::fprintf(stderr, "kirune-shot: %s\n", qPrintable(missing));
        ask({"画面を撮れません", missing, {"閉じる"}});
        return;
    }
    platform::captureService().requestAccess();
    // X11 has no grant to give: the text says what the desktop offers instead.
    const int answer = ask({"画面収録の許可", platform::screenCaptureRefused(platform::desktopName()),
                                 {"設定を開く", "あとで"}});
    if (answer == 0) platform::workspace().openSettings(platform::SettingsPage::screenCapture);
}

void App::tellNoStream() {
    QString missing = platform::captureService().streamsMissing();
    if (missing.isEmpty()) missing = QStringLiteral("このデスクトップは録画のための画面の動きを渡しません。");
    answer({ScriptResult::failed, {}, missing});
    if (alerting_ || toldNoStream_) return platform::sounds().beep();
    toldNoStream_ = true;
    std::fprintf(stderr, "kirune-shot: %s\n", qPrintable(missing));
    ask({"録画できません", missing, {"閉じる"}});
}

void App::askSystemKeys() {
    QStringList clashing;
    for (const auto& a : Shortcuts::actions())
        if (const auto key = Shortcuts::combo(a.id); key && SystemKeys::clashes(*key)) clashing << key->display();
    if (clashing.isEmpty() || store_->value("askedSystemKeys").toBool()) return;
    store_->setValue("askedSystemKeys", true);
    const QString standard = platform::desktopStandard();
    const int answer = ask({standard + "のスクショのキーを止めますか？",
                                 clashing.join("・") + " を " + standard +
                                     "が使っています。止めると、きるねショットで使えます。\n設定の「" + standard +
                                     "のスクショのキーを止める」でいつでも戻せます。",
                                 {"止める", "このまま"}});
    if (answer != 0) return;
    SystemKeys::setEnabled(false, weakly([](App& self) {
        HotKeys::apply();
        self.refreshMenuKeys();
    }));
}

void App::openSettings() {
    if (!settings_) {
        settings_ = std::make_unique<SettingsWindow>();
        settings_->loginState = [] { return platform::loginEnabled(); };
        settings_->onLogin = weakly([](App& self, bool wanted) {
            if (wanted != platform::loginEnabled()) self.toggleLogin();
        });
        settings_->onKeysChanged = weakly([](App& self) { self.refreshMenuKeys(); });
    }
    settings_->show();
}

void App::toggleLogin() { platform::toggleLogin(); }

bool App::applicationShouldTerminate() {
    if (!recorder_) return true;
    // The movie is completed and delivered first; then the process ends.
    auto previous = recorder_->onFinish;
    recorder_->onFinish = [previous](std::optional<QString> file, std::optional<QImage> thumb, bool failed) {
        if (previous) previous(file, thumb, failed);
        // Queued behind the recorder's own release, so that it goes first.
        platform::onMain([] { qApp->quit(); });
    };
    recorder_->finish();
    // A movie that cannot be completed must not keep the process alive for good.
    QTimer::singleShot(kQuitGraceMs, qApp, [] { qApp->quit(); });
    return false;
}

void App::quit() {
    if (applicationShouldTerminate()) qApp->quit();
}

void App::failed(const QString& why) {
    if (!platform::captureService().preflight()) askPermission();
    else platform::sounds().beep();
    answer({ScriptResult::failed, {}, why.isEmpty() ? QStringLiteral("screen capture is not allowed on this desktop") : why});
}

}  // namespace app

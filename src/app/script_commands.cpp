// Commands asked for by scripts: the controller's own commands, run with
// the request's options, answering the caller once with the result.
#include <unistd.h>

#include <QFileInfo>
#include <cmath>

#include "app/annotate_open.h"
#include "app/app.h"
#include "app/countdown.h"
#include "capture/region.h"
#include "capture/region_picker.h"
#include "capture/window_picker.h"
#include "output/save_folder.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "record/ui/recorder.h"
#include "scroll/ui/scroll_session.h"

namespace app {

using capture::Region;

namespace {

// Screens are numbered from 1 here and in placeOf(), so a number read in the error text can be
// given back to --screen. One entry reads "1 HDMI-1 1920x1080+0+0"; a nameless screen shows "-".
QString screenList(const std::vector<platform::Screen>& screens) {
    QStringList out;
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i].pixelGeometry;
        out << QStringLiteral("%1 %2 %3x%4+%5+%6")
                   .arg(i + 1)
                   .arg(screens[i].name.isEmpty() ? "-" : screens[i].name)
                   .arg(g.width())
                   .arg(g.height())
                   .arg(g.x())
                   .arg(g.y());
    }
    return out.join(", ");
}

// The place a request names instead of a picker, or why there is none.
std::variant<std::optional<Region>, QString> placeOf(const ScriptRequest& r) {
    // The pointer is tried first, then the screen, then the region. Index 1 of the result is an
    // error text; index 0 with an empty optional means that no place was named.
    const auto screens = platform::screenService().screens();
    if (r.pointer) {
        const platform::Screen s = platform::screenUnderPointer();
        return std::optional<Region>(Region(s, s.frame));
    }
    if (r.screen) {
        bool isNumber = false;
        // A word that parses as a number is compared with positions only, so "2" means the second
        // screen even if another one is named "2".
        const int n = r.screen->toInt(&isNumber);
        for (size_t i = 0; i < screens.size(); ++i)
            if ((isNumber && n == int(i) + 1) || (!isNumber && screens[i].name == *r.screen))
                return std::optional<Region>(Region(screens[i], screens[i].frame));
        return QStringLiteral("no screen \"%1\"; the screens are: %2").arg(*r.screen, screenList(screens));
    }
    if (r.region) {
        // The screen holding most of the rectangle; the part on it is taken.
        const platform::Screen* best = nullptr;
        // Take two screens of 1920x1080 side by side and the region 1800,0,400,300: the left holds
        // 120x300 = 36000 pixels, the right 280x300 = 84000, so the right wins. Equal shares keep
        // the earlier screen, and 64 bits keep the product from overflowing.
        int64_t bestArea = 0;
        for (const auto& s : screens) {
            const QRect part = s.pixelGeometry & *r.region;
            const int64_t area = int64_t(part.width()) * part.height();
            if (!part.isEmpty() && area > bestArea) {
                best = &s;
                bestArea = area;
            }
        }
        if (!best)
            return QStringLiteral("the region lies on no screen; the screens are: %1").arg(screenList(screens));
        const QRect part = best->pixelGeometry & *r.region;
        // In that example the part starts at 1920,0 and becomes 0,0 on its own screen; at a scale
        // of 2 its 280x300 pixels become 140x150 units.
        const QRectF local(QPointF(part.topLeft() - best->pixelGeometry.topLeft()) / best->scale,
                           QSizeF(part.size()) / best->scale);
        return std::optional<Region>(Region(*best, platform::fromTopDown(local, best->frame)));
    }
    return std::optional<Region>();
}

}  // namespace

// Each call makes a new descriptor that the receiver has to close; fd itself stays for answer() to
// close.
int App::Script::stream() const { return fd >= 0 ? ::dup(fd) : -1; }

// Takes over `stream`: it is closed here on a refusal, for a toggle and for annotate, otherwise
// kept in script_ until answer().
void App::runScript(const ScriptRequest& request, std::function<void(ScriptResult)> done, int stream) {
    auto refuse = [&](const QString& why) {
        if (stream >= 0) ::close(stream);
        done({ScriptResult::failed, {}, why});
    };
    // The toggles: given again, they finish their own capture, whoever started it.
    const bool finishes = (request.verb == Verb::record && recorder_) || (request.verb == Verb::scroll && session_);
    if (finishes) {
        if (stream >= 0) ::close(stream);
        // A capture started without a script has no entry to hold waiters; this one, without place
        // or stream, lets answer() reach the caller.
        if (!script_) {
            script_ = Script{request, std::nullopt, {}, -1};
            ++scriptSerial_;
        }
        // Queued before finish(), in case the result is delivered before that call returns.
        script_->waiters.push_back(std::move(done));
        if (request.verb == Verb::record) recorder_->finish();
        else session_->finish();
        return;
    }
    if (busy()) return refuse("another capture is running");
    if (request.verb == Verb::annotate) {
        if (stream >= 0) ::close(stream);
        return openForScript(request, std::move(done));
    }
    auto place = placeOf(request);
    if (place.index() == 1) return refuse(std::get<1>(place));
    script_ = Script{request, std::get<0>(place), {std::move(done)}, stream};
    ++scriptSerial_;
    if (request.delay <= 0) return startScript();
    const platform::Screen where = script_->place ? script_->place->screen : platform::screenUnderPointer();
    countdown_ = std::make_unique<Countdown>(request.delay, where, weakly([](App& self, bool elapsed) {
        // Cleared before the command starts, because abandonScript() looks at countdown_ first and
        // would not get as far as the picker or recorder.
        self.countdown_.reset();
        if (elapsed) self.startScript();
        else self.cancelled();
    }));
}

void App::startScript() {
    if (!script_) return;
    switch (script_->request.verb) {
    case Verb::screen: captureScreen(); break;
    case Verb::area: captureArea(); break;
    case Verb::window: captureWindowMenu(); break;
    case Verb::scroll: captureScroll(); break;
    case Verb::text: captureText(); break;
    case Verb::record: captureMovie(); break;
    // runScript() sends annotate to openForScript() before script_ is set, so it does not reach
    // this switch.
    case Verb::annotate: break;
    }
    // Every command either runs now or has already answered; one that did
    // neither must not leave its caller waiting.
    if (script_ && !busy()) answer({ScriptResult::failed, {}, QStringLiteral("the command did not start")});
}

void App::abandonScript() {
    if (!script_) return;
    if (countdown_) return countdown_->cancel();
    if (picker_) {
        // The member is emptied before close(), so code that close() sets off no longer finds this
        // picker in it.
        std::exchange(picker_, nullptr)->close();
        return cancelled();
    }
    if (winPicker_) {
        std::exchange(winPicker_, nullptr)->close();
        return cancelled();
    }
    // A recording or a scroll is finished as by its second toggle, not thrown away.
    if (recorder_) return recorder_->finish();
    if (session_) return session_->finish();
}

// Hands the place out once: the exchange empties it, so a second call within the same script gets
// nothing.
std::optional<Region> App::takePlace() {
    if (!script_ || !script_->place) return std::nullopt;
    return std::exchange(script_->place, std::nullopt);
}

void App::answer(ScriptResult result) {
    if (!script_) return;
    // Moved out and reset before the waiters run, so one that starts another command or leads back
    // into answer() does not meet the old script.
    Script script = std::move(*script_);
    script_.reset();
    if (script.fd >= 0) ::close(script.fd);
    for (auto& waiter : script.waiters)
        if (waiter) waiter(result);
}

void App::openForScript(const ScriptRequest& request, std::function<void(ScriptResult)> done) {
    auto open = [done](App& self, const QString& file) {
        if (!loadUpright(file)) {
            done({ScriptResult::failed, {}, QStringLiteral("%1 is not a picture that can be opened").arg(file)});
            return;
        }
        self.annotate().openImageInEditor(file);
        done({ScriptResult::ok, file, {}});
    };
    if (request.file) {
        if (!QFileInfo::exists(*request.file)) {
            done({ScriptResult::failed, {}, QStringLiteral("%1 does not exist").arg(*request.file)});
            return;
        }
        return open(*this, *request.file);
    }
    // Without a named file the current save folder is searched first, then the standard one; the
    // dialog comes only when neither has a picture.
    std::optional<QString> file = latestImage(SaveFolder::url());
    if (!file) file = latestImage(SaveFolder::standard());
    if (file) return open(*this, *file);
    AnnotateOpen::fileDialog(SaveFolder::url(), QStringLiteral("書き込む画像を選んでください"),
                             weakly([open, done](App& self, std::optional<QString> chosen) {
                                 if (chosen) open(self, *chosen);
                                 else done({ScriptResult::cancelled, {}, {}});
                             }));
}

}  // namespace app

// The capture commands of the controller and the delivery of their results.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app.h"

#include <QFileInfo>
#include <cerrno>
#include "app/grapheme.h"
#include "app/movie_name.h"
#include "capture/capture_window.h"
#include "capture/capturer.h"
#include "capture/region_picker.h"
#include "capture/win_info.h"
#include "capture/window_picker.h"
#include "output/ocr.h"
#include "output/output.h"
#include "record/movie_writer.h"
#include "record/ui/recorder.h"
#include "scroll/ui/scroll_session.h"
#include "output/save_folder.h"
#include "kit/toast.h"
#include "platform/capture_service.h"
#include "platform/desktop.h"
#include "platform/file_write.h"
#include "platform/memory.h"
#include "platform/queues.h"
#include "platform/screens.h"
#include "platform/workspace.h"

namespace app {

using capture::Capturer;
using capture::Region;
using capture::RegionPicker;
using capture::WindowPicker;

namespace {

// The start every still capture shares: refused silently while something
// runs; without permission the alert instead.
bool mayStart(App& app) {
    // Asked before permission, so a key pressed while a picker or a capture is up does nothing at
    // all, not even raise an alert.
    if (app.busy()) return false;
    if (!platform::captureService().preflight()) {
        app.failed();
        return false;
    }
    return true;
}

}  // namespace

// The ids are the ones CommandBus::later sends too. True means that the id is known, not that a
// capture began: id 1 while a picker is open returns true, although captureArea refuses.
bool App::run(uint32_t id) {
    switch (id) {
    case 1: captureArea(); return true;
    case 2: captureScreen(); return true;
    case 3: captureScroll(); return true;
    case 4: captureWindowMenu(); return true;
    case 5: captureText(); return true;
    case 6: captureMovie(); return true;
    case 7: openAnnotate(); return true;
    default: return false;
    }
}

void App::captureArea() {
    if (!mayStart(*this)) return;
    // Comes after mayStart because takePlace gives the region up once: a refused start leaves it
    // untaken. With a region there is no picker, and shoot starts at once.
    if (auto place = takePlace()) return shoot(*place, "スクショ");
    picker_ = RegionPicker::create();
    picker_->enterTakesScreen = true;
    picker_->onSpace = weakly([](App& self) {
        // Where the desktop tells no window's place, the drag goes on.
        if (capture::onScreenWindows().empty()) {
            // picker_ is kept on this path, so the user can still drag an area or cancel.
            Toast::show("選べるウィンドウがありません", "exclamationmark.circle");
            return;
        }
        // The area picker has to go first: captureWindowMenu asks mayStart again, and a picker
        // still held would count as busy and refuse the switch. No cancellation is answered here,
        // because the command goes on in the other picker.
        self.picker_.reset();
        self.captureWindowMenu();
    });
    picker_->pick(weakly([](App& self, std::optional<Region> region) {
        // picker_ is emptied and shoot raises shooting_ within the same callback, so other
        // main-thread events find no idle gap between the drag and the capture. No region means
        // that the pick was given up, which a waiting script is told.
        self.picker_.reset();
        if (region) self.shoot(*region, "スクショ");
        else self.cancelled();
    }));
}

void App::captureScreen() {
    if (!mayStart(*this)) return;
    if (auto place = takePlace()) return shoot(*place, "スクショ");
    // The screen is chosen when the command runs, by where the pointer is then, and its whole
    // frame becomes the region. From there on it takes the same path as a dragged area.
    const platform::Screen screen = platform::screenUnderPointer();
    shoot(Region(screen, screen.frame), "スクショ");
}

void App::captureWindowMenu() {
    if (!mayStart(*this)) return;
    winPicker_ = WindowPicker::create();
    winPicker_->pick(weakly([](App& self, std::optional<uint32_t> window) {
        self.winPicker_.reset();
        if (!window) return self.cancelled();
        // Raised once a window is chosen and lowered once on each way out: directly when no
        // picture came, otherwise in the follow-up that deliver runs after writing. A path that
        // missed its decrement would leave the controller busy for good.
        ++self.shooting_;
        capture::captureWindow(*window, self.weakly([](App& self, std::optional<QImage> picture, double scale) {
            if (!picture) {
                --self.shooting_;
                self.failed("the window could not be captured");
                return;
            }
            self.deliver(*picture, "ウィンドウ", scale, self.weakly([](App& self) { --self.shooting_; }));
        }));
    }));
}

void App::captureText() {
    if (!mayStart(*this)) return;
    // A given region is read straight away. The warm-up below is skipped, as there is no picking
    // time for it to use.
    if (auto place = takePlace()) return readText(*place);
    // The recogniser loads while the user picks, so the first request after
    // launch or a long pause waits little for its models.
    platform::runInBackground(platform::QueuePriority::utility, [] { OCR::warmUp(); });
    picker_ = RegionPicker::create();
    picker_->enterTakesScreen = true;
    picker_->pick(weakly([](App& self, std::optional<Region> region) {
        self.picker_.reset();
        if (region) self.readText(*region);
        else self.cancelled();
    }));
}

// Prepares the capturer, takes the picture, recognises it on a background thread and comes back to
// the main thread for the file, the clipboard and the answer. shooting_ stays raised through all
// of it, so a second capture is refused while text is still being read.
void App::readText(const Region& region) {
    ++shooting_;
    auto capturer = Capturer::create(region);
    // No member holds the capturer; the callback's copy of the pointer keeps it alive until the
    // preparation has answered. If the controller is gone by then, the callback does nothing.
    capturer->prepare(weakly([capturer](App& self, std::optional<platform::CaptureError> error) {
        if (error) {
            --self.shooting_;
            self.failed(error->message);
            return;
        }
        capturer->shot(self.weakly([](App& self, std::optional<QImage> picture) {
            if (!picture) {
                --self.shooting_;
                self.failed("the screen could not be captured");
                return;
            }
            Toast::show("読み取り中", "text.viewfinder");
            // The script's wishes are copied here, before the background work, and travel with the
            // callback. Without a script the text is copied and no file is written.
            const bool copy = !self.script_ || self.script_->request.clipboard;
            const std::optional<QString> file = self.script_ ? self.script_->request.output : std::nullopt;
            auto back = self.weakly([copy, file](App& self, const QString& text) {
                --self.shooting_;
                // The file comes before the clipboard: when it cannot be written, the failure is
                // reported and the clipboard keeps what it had. An output of "-" writes no file
                // here; the text travels in the result instead.
                if (file && *file != "-") {
                    if (QString why; !platform::writeFileAtomically(*file, text.toUtf8(), &why)) return self.failed(why);
                }
                // Finding no text is not a failure: the clipboard is left alone, a named file is
                // still written, empty, and the answer below is still ok.
                if (text.isEmpty()) {
                    Toast::show("文字なし", "exclamationmark.circle");
                } else {
                    if (copy) platform::clipboard().setText(text);
                    // Counts graphemes, not UTF-16 units, so a letter with a combining accent is
                    // one. Twelve of them show "12文字をコピー", or "12文字" when a script asked for no
                    // copy.
                    Toast::show(QString::number(graphemeCount(text)) + (copy ? "文字をコピー" : "文字"),
                                "doc.on.clipboard");
                }
                self.answer({ScriptResult::ok, file && *file != "-" ? *file : QString(), text});
            });
            auto broken = self.weakly([](App& self, const QString& why) {
                --self.shooting_;
                self.failed("the text recogniser could not be loaded: " + why);
            });
            // The worker gets its own QImage handle and the two callbacks, and touches no member
            // of the controller. Both results go back through onMain, since shooting_, the
            // clipboard and the toasts belong to the main thread.
            platform::runInBackground(platform::QueuePriority::userInitiated, [picture = *picture, back, broken] {
                const QString text = OCR::read(picture);
                // A recogniser that is not there reads nothing; that is no empty picture.
                if (QString why = text.isEmpty() ? OCR::unavailable() : QString(); !why.isEmpty())
                    return platform::onMain([broken, why] { broken(why); });
                platform::onMain([back, text] { back(text); });
            });
        }));
    }));
}

void App::captureScroll() {
    // Must precede pickRegionThen, which refuses while a session exists: the same key starts the
    // capture and ends it.
    if (session_) {
        session_->finish();
        return;
    }
    pickRegionThen([](App& self, const Region& region) {
        auto session = std::make_shared<scroll::ScrollSession>(region);
        // The callback carries a plain pointer, used just for comparison. A shared one would make
        // the session own itself through onFinish and never be freed.
        session->onFinish = self.weakly([raw = session.get(), scale = region.scale()](
                                            App& self, std::optional<QImage> picture, bool failed) {
            self.scrollFinished(raw, std::move(picture), failed, scale);
        });
        // Stored before start(), so that a session finishing within that call is already found in
        // session_ by scrollFinished.
        self.session_ = session;
        // The session takes Escape itself for its life.
        session->start();
    });
}

void App::pickRegionThen(std::function<void(App&, const Region&)> then) {
    if (picker_ || winPicker_ || session_ || recorder_ || shooting_ > 0) return;
    if (!platform::captureService().preflight()) {
        failed();
        return;
    }
    // Both follow the screen as it changes: where the desktop gives no stream, say so before the drag.
    if (!platform::captureService().streams()) {
        Toast::show("このデスクトップでは録画とスクロールキャプチャはまだ使えません", "exclamationmark.circle");
        return;
    }
    // Taken after the checks above, so a refusal does not use up the region.
    if (auto place = takePlace()) return then(*this, *place);
    picker_ = RegionPicker::create();
    // `then` is moved into the callback because the pick outlives this call. Unlike captureArea,
    // this picker offers no switch to windows.
    picker_->pick(weakly([then = std::move(then)](App& self, std::optional<Region> region) {
        self.picker_.reset();
        if (region) then(self, *region);
        else self.cancelled();
    }));
}

void App::scrollFinished(scroll::ScrollSession* session, std::optional<QImage> picture, bool failedToCapture,
                         double scale) {
    std::optional<QString> note;
    if (session_.get() == session) {
        // Read before the move below empties session_. The pointer comparison keeps a late call
        // from an earlier session from dropping the current one.
        note = session_->note;
        // Dropped on a later turn: this runs inside the session's own call.
        platform::onMain([done = std::move(session_)] {});
    }
    // A picture wins over the failure flag, which counts only when none came. The note waits for
    // deliver's follow-up, which runs whether or not the picture could be written.
    if (picture) {
        deliver(*picture, "スクロール", scale, [note] {
            if (note) Toast::show(*note, "exclamationmark.circle");
        });
    } else if (failedToCapture) {
        failed("the scroll capture failed");
    } else {
        cancelled();
    }
}

void App::captureMovie() {
    if (recorder_) {
        recorder_->finish();
        return;
    }
    // Just keeps the early notice and the preload from running while something else is busy; the
    // refusal itself is made in pickRegionThen.
    const bool idle = !busy();
    // As for stills: a desktop without the means is said before any drag.
    if (idle && platform::captureService().preflight() && !platform::captureService().streams()) return tellNoStream();
    // The encoder's part loads while the user picks; the recording starts on the main thread.
    if (idle) platform::runInBackground(platform::QueuePriority::utility, [] { record::MovieWriter::preload(); });
    pickRegionThen([](App& self, const Region& region) {
        const QString folder = SaveFolder::url();
        QDir().mkpath(folder);  // a failure shows when the movie is written
        if (auto notice = SaveFolder::missingNotice(folder)) Toast::show(*notice, "exclamationmark.circle");
        const std::optional<QString> named = self.script_ ? self.script_->request.output : std::nullopt;
        QString url = named ? *named : movieFile(folder, output::stamp);
        // A movie never replaces a file while it is written: a named one
        // that exists is replaced only once the new one is complete.
        if (named && QFileInfo::exists(*named)) {
            const QFileInfo target(*named);
            // An existing /v/demo.v2.mp4 is recorded as "/v/.demo.v2 <stamp>.mp4". Staying in the
            // target's own folder keeps the later rename within one file system, where it replaces
            // the old file in a single step.
            url = target.absolutePath() + "/." + target.completeBaseName() + " " + output::stamp() + ".mp4";
        }
        auto recorder = std::make_shared<record::Recorder>(region, url);
        recorder->setFallbackFolder(SaveFolder::standard());
        recorder->onFinish = self.weakly([raw = recorder.get(), scale = region.scale()](
                                             App& self, std::optional<QString> file, std::optional<QImage> thumb,
                                             bool failed) {
            self.recordingFinished(raw, std::move(file), std::move(thumb), failed, scale);
        });
        // Stored before start() for the same reason as the scroll session: recordingFinished
        // compares against recorder_.
        self.recorder_ = recorder;
        recorder->start();
    });
}

void App::recordingFinished(record::Recorder* recorder, std::optional<QString> file, std::optional<QImage> thumb,
                            bool failedToRecord, double scale) {
    // Read first, as the next statement hands the recorder to a queued closure that destroys it.
    const int writeError = recorder->writeError();
    if (recorder_.get() == recorder)
        platform::onMain([done = std::move(recorder_)]() mutable {
            // Released explicitly, before the memory call: left to the closure's end, the
            // recorder's buffers would be freed too late to be given back.
            done.reset();
            // The frames' buffers went through the capture threads' arenas.
            platform::releaseFreeMemory();
        });
    if (!file) {
        // As for stills: a file that could not be written is said, not only rung.
        if (failedToRecord && writeError) Toast::show("録画を保存できませんでした", "exclamationmark.triangle");
        if (failedToRecord) failed("the recording failed");
        else cancelled();
        return;
    }
    // The names differ when the movie went to the hidden file beside its target or to another
    // place than asked. If the rename fails, the movie stays where it is and the message says
    // where.
    if (script_ && script_->request.output && *file != *script_->request.output) {
        const QString named = *script_->request.output;
        if (::rename(QFile::encodeName(*file).constData(), QFile::encodeName(named).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            return failed(QStringLiteral("%1: %2 (the movie is in %3)").arg(named, why, *file));
        }
        file = named;
    }
    // By now `file` holds the final name, so the clipboard, the preview and the answer all point
    // at the renamed movie.
    const bool copy = !script_ || script_->request.clipboard, show = !script_ || script_->request.preview;
    // A file reference that file managers paste as a copy of the movie.
    if (copy) platform::clipboard().setFile(*file);
    if (failedToRecord) {
        // Cut short (the disk filled): what was recorded until then is kept.
        QString where = QFileInfo(*file).path();
        // With home /home/u, /home/u/Videos is shown as ~/Videos. The added slash keeps /home/u2
        // from matching; home itself is shown in full.
        if (where.startsWith(SaveFolder::home() + "/")) where = "~" + where.mid(SaveFolder::home().size());
        // A used-up quota is told as a full disk; other errors get the general wording. Either way
        // the partial movie is still previewed and answered as ok.
        const bool full = writeError == ENOSPC || writeError == EDQUOT;
        Toast::show(QString(full ? "ディスクがいっぱいで" : "書き込めなくなり") + "録画を止めました（途中までを " + where +
                        " に保存）",
                    "exclamationmark.triangle");
    } else {
        platform::sounds().playSuccess();
    }
    if (thumb && show) preview_->show(*thumb, file, scale);
    answer({ScriptResult::ok, *file, {}});
}

// This and the three forwards below make no busy or permission check here, unlike the capture
// commands.
void App::openAnnotate() { annotate().openAnnotate(); }

void App::openEditor(const QImage& picture, const QString& file, double scale) {
    annotate().openEditor(picture, file, scale);
}

void App::pinImage(const QImage& picture, double scale) { annotate().pinImage(picture, scale); }

void App::openFolder() { annotate().openFolder(); }

// The common path of area and screen stills, picked or given by a script. `kind` is passed on to
// the output untouched, and shooting_ is held until deliver's follow-up lowers it.
void App::shoot(const Region& region, const QString& kind) {
    ++shooting_;
    auto capturer = Capturer::create(region);
    capturer->prepare(weakly([capturer, kind](App& self, std::optional<platform::CaptureError> error) {
        if (error) {
            --self.shooting_;
            self.failed(error->message);
            return;
        }
        // The scale is taken out by value here, so the last callback does not need the capturer
        // for it.
        capturer->shot(self.weakly([kind, scale = capturer->region().scale()](App& self, std::optional<QImage> picture) {
            if (!picture) {
                --self.shooting_;
                self.failed("the screen could not be captured");
                return;
            }
            self.deliver(*picture, kind, scale, self.weakly([](App& self) { --self.shooting_; }));
        }));
    }));
}

// Without a script the default target is used and the preview is shown. A script sets the
// clipboard and the preview separately, and its picture goes either to its stream or to its file,
// not both.
void App::deliver(const QImage& picture, const QString& kind, double scale, std::function<void()> then) {
    output::Target target;
    bool show = true;
    if (script_) {
        const ScriptRequest& r = script_->request;
        target.clipboard = r.clipboard;
        show = r.preview;
        if (r.toStdout()) target.stream = script_->stream();
        else target.file = r.output;
    }
    output::output(picture, kind, scale, target, weakly([picture, scale, then, show](App& self, output::Written w) {
        // Runs before the outcome is looked at, so shooting_ comes down after a failed write too,
        // and is already down when the caller gets its answer and may ask for the next capture.
        if (then) then();
        // Either a file or a finished stream counts as success. A streamed picture has no file, so
        // its answer carries an empty path.
        if (!w.file && !w.streamed) {
            self.failed(w.why);
            return;
        }
        // The caller has its file before the sound and the preview take their time.
        self.answer({ScriptResult::ok, w.file.value_or(QString()), {}});
        platform::sounds().playSuccess();
        if (show) self.preview_->show(picture, w.file, scale);
        // A full screen passes through several large buffers on the encoding
        // threads; without this their arenas keep them for good.
        platform::releaseFreeMemory();
    }));
}

}  // namespace app

#pragma once
// Records one area of one screen into an MP4 file. While it runs, a red
// dashed frame marks the area and a small panel shows the elapsed time and a
// stop button. Frames come from the capture service's stream at up to 30 a
// second with the pointer drawn in, and go to a MovieWriter.
//
// Threads: start, finish and onFinish belong to the main thread. Every
// stream sample and all writing, finishing included, run on the serial
// queue "record". onFinish is called once, on the main thread:
//   (url, first frame, false)  the movie was written completely;
//   (url, first frame, true)   writing failed part way (a full disk): the
//                               whole fragments before it stay at url;
//   (none, thumb or none, true) recording failed (permission, the stream or
//                               the writer, the file not completed);
//   (none, none, false)        stopped before capturing began; no file.
// Destroying a recorder that still records finishes its movie in the
// background, without onFinish.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "capture/region.h"

class QWidget;
#include "record/media_time.h"

class QLabel;

namespace record {

class Recorder {
public:
    Recorder(capture::Region region, QString url);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Shows the frame and the panel and starts capturing. Once.
    void start();
    // Stops and closes the file; the stop button's action. Any number of times.
    void finish();

    std::function<void(std::optional<QString>, std::optional<QImage>, bool)> onFinish;

    const capture::Region& region() const;
    // Where the movie is: the url given, or where it had to go instead.
    const QString& url() const;
    // Where the movie goes when the url's folder is gone and cannot be made again. Before start.
    void setFallbackFolder(const QString& folder);
    // errno of the file's failure (creating or writing it); 0 when the file was not the trouble.
    int writeError() const;
    // What is on screen (tests and the developer program look at it).
    QWidget* frameWindow() const;
    QWidget* panel() const;
    QLabel* timeLabel() const;
    bool ended() const;
    bool delivered() const;
    // The host time of the movie's first frame, where its timeline begins;
    // invalid until one was written.
    MediaTime firstFrameTime() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace record

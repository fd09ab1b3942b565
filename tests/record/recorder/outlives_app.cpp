// A recorder that outlives the application: the process ends without a
// crash and the movie is complete. Run as `outlives_app kept|dropped`:
//   kept     the recorder is destroyed after the application;
//   dropped  it is dropped while recording and the application ends at
//            once, with the stream's stop still queued to the main thread.
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../movie_probe.h"
#include "platform/fake/fake_services.h"
#include "record/media_time.h"
#include "record/ui/recorder.h"
#include "support/services.h"
#include "support/wait.h"

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "kept") && std::strcmp(argv[1], "dropped"))) return 2;
    const bool kept = !std::strcmp(argv[1], "kept");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir dir;
    setenv("XDG_CONFIG_HOME", qPrintable(dir.filePath("config")), 1);
    const QString path = dir.filePath("録画.mp4");
    std::unique_ptr<record::Recorder> recorder;
    {
        auto app = std::make_unique<QApplication>(argc, argv);
        testsupport::installCaseServices();
        auto screens = std::make_shared<platform::fake::FakeScreens>();
        auto capture = std::make_shared<platform::fake::FakeCapture>();
        screens->list = {platform::fake::makeScreen({0, 0, 1440, 900}, 2.0, 1)};
        capture->content.displays = {{*screens->list.front().number, screens->list.front().frame}};
        capture->content.applications = {{qint64(getpid()), "self"}};
        platform::setScreenService(screens);
        platform::setCaptureService(capture);
        const int64_t now = record::MediaTime::hostNow().value;
        for (int i = 0; i < 30; ++i)
            capture->streamScript.samples.push_back(
                platform::fake::solidSample({160, 100}, QColor(20 + i, 90, 160), now - 2'000'000'000LL + i * 33'333'333LL));
        recorder = std::make_unique<record::Recorder>(capture::Region(screens->list.front(), {0, 0, 80, 50}), path);
        recorder->onFinish = [](auto, auto, bool) { std::fprintf(stderr, "onFinish after the application\n"); };
        recorder->start();
        if (!testsupport::waitUntil([&] { return capture->liveStream() && capture->liveStream()->running(); })) return 3;
        if (!kept) recorder.reset();
    }
    recorder.reset();
    const int decoded = MovieProbe::of(path).decoded;
    std::fprintf(stderr, "%s: %d frames decoded\n", argv[1], decoded);
    return decoded == 31 ? 0 : 1;
}

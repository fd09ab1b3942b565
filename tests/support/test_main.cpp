// Runs GoogleTest inside a QApplication: on the test display when there is
// one, else on Qt's offscreen platform (pure computations need no display).
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "support/input_reset.h"
#include "support/services.h"

namespace {

class FreshServices : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { testsupport::installCaseServices(); }
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Nothing a test writes reaches the real user's config or caches.
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", qPrintable(home.path() + "/config"), 1);
    setenv("XDG_CACHE_HOME", qPrintable(home.path() + "/cache"), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.path() + "/data"), 1);
    if (std::getenv("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != "offscreen")
        if (int held = testsupport::releaseHeldInput())
            std::fprintf(stderr, "test display: cleared %d buttons, keys or menus left by an earlier test\n", held);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshServices);
    return RUN_ALL_TESTS();
}

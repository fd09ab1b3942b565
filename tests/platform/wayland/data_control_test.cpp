// The clipboard through wlr-data-control on a private headless sway, read and written by
// wl-clipboard's wl-copy and wl-paste as another application would.
#include "platform/wayland/data_control.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <future>

#include "support/wait.h"
#include "support/sway_test.h"

using platform::wayland::DataControlClipboard;

namespace {

// A PNG far larger than a pipe's buffer, so that serving it takes many writes.
QByteArray bigPng() {
    QImage noise(700, 500, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    return png;
}

class DataControlTest : public testsupport::SwayTest {
protected:
    void SetUp() override {
        SwayTest::SetUp();
        if (IsSkipped()) return;
        QString why;
        clipboard_ = DataControlClipboard::connect(&why);
        ASSERT_TRUE(clipboard_) << why.toStdString();
    }
    void TearDown() override {
        for (auto& p : helpers_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    QByteArray paste(const QString& type, int* status = nullptr) {
        QByteArray out;
        const int rc = session_->run("wl-paste", {"--no-newline", "-t", type}, &out);
        if (status) *status = rc;
        return out;
    }
    QStringList pastedTypes() {
        QByteArray out;
        session_->run("wl-paste", {"--list-types"}, &out);
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }
    QProcess* helper(const QString& program, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(session_->environment());
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(10000)) << program.toStdString();
        helpers_.push_back(std::move(p));
        return helpers_.back().get();
    }
    // Another application copying text, as long as it holds the selection.
    QProcess* copyElsewhere(const QString& text) {
        QProcess* p = helper("wl-copy", {"--foreground", text});
        EXPECT_TRUE(testsupport::waitUntil([&] { return !clipboard_->ownsSelection() && clipboard_->formats().contains("text/plain"); }))
            << "wl-copy's selection never arrived";
        return p;
    }

    std::shared_ptr<DataControlClipboard> clipboard_;
    std::vector<std::unique_ptr<QProcess>> helpers_;
};

TEST_F(DataControlTest, PngSetHereIsPastedElsewhereByteForByte) {
    const QByteArray png = bigPng();
    ASSERT_GT(png.size(), 1 << 20);
    clipboard_->setPng(png);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pastedTypes() == QStringList{"image/png"}; }));
    EXPECT_EQ(paste("image/png"), png);
    // The same selection serves any number of readers, and reading it here needs no round trip.
    EXPECT_EQ(paste("image/png"), png);
    EXPECT_EQ(clipboard_->png(), png);
    EXPECT_EQ(clipboard_->formats(), QStringList{"image/png"});
    EXPECT_TRUE(clipboard_->ownsSelection());
}

TEST_F(DataControlTest, TextAndFilesOfferWhatOtherDesktopsRead) {
    const QString text = QStringLiteral("スクショ 2026-12-18 text");
    clipboard_->setText(text);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pastedTypes().contains("UTF8_STRING"); }));
    EXPECT_EQ(pastedTypes(), (QStringList{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"}));
    for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT"})
        EXPECT_EQ(QString::fromUtf8(paste(type)), text) << type;

    const QString path = QStringLiteral("/tmp/スクショ 1.png");
    clipboard_->setFile(path);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pastedTypes().contains("text/uri-list"); }));
    EXPECT_EQ(pastedTypes(), (QStringList{"text/uri-list", "x-special/gnome-copied-files"}));
    const QByteArray url = "file:///tmp/%E3%82%B9%E3%82%AF%E3%82%B7%E3%83%A7%201.png";
    EXPECT_EQ(paste("text/uri-list"), url + "\r\n");
    EXPECT_EQ(paste("x-special/gnome-copied-files"), "copy\n" + url);
    EXPECT_FALSE(clipboard_->text());
}

TEST_F(DataControlTest, ASelectionOfAnotherApplicationIsReadAndReplacesOurs) {
    clipboard_->setPng(bigPng());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pastedTypes() == QStringList{"image/png"}; }));
    const QString text = QStringLiteral("コピー from elsewhere");
    copyElsewhere(text);
    EXPECT_FALSE(clipboard_->ownsSelection());
    EXPECT_EQ(clipboard_->text(), text);
    EXPECT_FALSE(clipboard_->png());
    EXPECT_TRUE(clipboard_->formats().contains("text/plain;charset=utf-8"));

    // And ours replaces theirs again (wl-copy ends once it lost the selection).
    clipboard_->setText("back");
    ASSERT_TRUE(testsupport::waitUntil([&] { return paste("text/plain") == "back"; }));
    EXPECT_TRUE(helpers_.back()->waitForFinished(10000));
}

TEST_F(DataControlTest, AStuckReaderHoldsUpNoOtherReaderNorTheNextCopy) {
    const QByteArray png = bigPng();
    clipboard_->setPng(png);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pastedTypes() == QStringList{"image/png"}; }));
    // A paste into a pipe nobody drains: it stops taking our bytes after the first few.
    QProcess* sink = helper("sleep", {"120"});
    auto reader = std::make_unique<QProcess>();
    reader->setProcessEnvironment(session_->environment());
    reader->setStandardOutputProcess(sink);
    reader->start("wl-paste", {"-t", "image/png"});
    ASSERT_TRUE(reader->waitForStarted(10000));
    helpers_.push_back(std::move(reader));
    // Give its request time to reach us first; were it late, the test would pass without proving anything, never fail wrongly.
    testsupport::pump(300);

    EXPECT_EQ(paste("image/png"), png);
    clipboard_->setText("next");
    EXPECT_TRUE(testsupport::waitUntil([&] { return paste("text/plain") == "next"; }));
    // Nor does it hold up the clipboard's end while that reader still waits.
    auto ended = std::async(std::launch::async, [&] { clipboard_.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the clipboard never ended";
}

TEST_F(DataControlTest, ReadingFromAnApplicationThatNeverWritesGivesUp) {
    QProcess* silent = helper(QStringLiteral(KIRUNE_WL_SILENT_SOURCE), {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent->readAllStandardOutput().contains("ready"); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !clipboard_->ownsSelection() && clipboard_->formats().contains("text/plain"); }));
    // Run aside, so that a hang shows as a failure rather than a stuck test.
    auto read = std::async(std::launch::async, [&] { return clipboard_->text(); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "text() never returned";
    EXPECT_FALSE(read.get());
    // The clipboard still serves after giving up.
    clipboard_->setText("after");
    EXPECT_TRUE(testsupport::waitUntil([&] { return paste("text/plain") == "after"; }));
}

}  // namespace

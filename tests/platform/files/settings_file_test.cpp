#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>

#include "file_bytes.h"
#include "platform/settings_store.h"

namespace {

using testfiles::put;
using testfiles::readAll;

// A store file as the application leaves it: shortcuts, folder, the record of the desktop's keys.
QByteArray storedFile(const QString& path) {
    {
        auto store = platform::fileSettings(path);
        store->setValue("saveDir", "/home/u/画像/きるねショット");
        store->setValue("hotkeys", QVariantMap{{"1", QVariantMap{{"code", 21}, {"mods", 0x0300}, {"char", "4"}}},
                                               {"2", QVariantMap{{"code", 20}, {"mods", 0x0300}, {"char", "3"}}}});
        store->setValue("systemKeysBefore", QVariantMap{{"28", true}, {"29", false}, {"184", true}});
        store->setValue("askedPermission", true);
        store->setValue("editor.bg.pad", 48.5);
    }
    return readAll(path);
}

}  // namespace

TEST(SettingsFile, KeepsWhatItWasGivenAcrossProcesses) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.settings");
    storedFile(path);
    auto again = platform::fileSettings(path);
    EXPECT_EQ(again->value("saveDir").toString(), "/home/u/画像/きるねショット");
    EXPECT_EQ(again->value("hotkeys").toMap().value("1").toMap().value("mods").toInt(), 0x0300);
    EXPECT_EQ(again->value("askedPermission").typeId(), QMetaType::Bool);
    EXPECT_EQ(again->value("editor.bg.pad").typeId(), QMetaType::Double);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.settings"});
}

// Files that cannot be read: each is kept aside, said once, and the store
// starts from the defaults instead of overwriting it at the next write.
TEST(SettingsFile, AnUnreadableFileIsKeptAsideNotOverwritten) {
    QTemporaryDir good;
    const QByteArray full = storedFile(good.filePath("s.settings"));
    ASSERT_GT(full.size(), 200);
    // One map entry whose key claims 0x1faf0000 bytes: a reader that trusts it allocates that much.
    const QByteArray crafted = QByteArray::fromHex("00000001" "1faf0000" "0000000a00" "000000") + "xx";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"truncated", full.left(200)}, Case{"crafted", crafted},
                          Case{"garbage", QByteArray(300, '\x7f')}, Case{"trailing", full + "junk"}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.settings");
        put(path, c.bytes);
        testing::internal::CaptureStderr();
        auto store = platform::fileSettings(path);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(store->contains("saveDir")) << c.name;
        EXPECT_NE(said.find("s.settings.unreadable"), std::string::npos) << c.name << ": " << said;
        store->setValue("saveDir", "/elsewhere");
        EXPECT_EQ(readAll(path + ".unreadable"), c.bytes) << c.name << ": the old file is kept as it was";
        EXPECT_EQ(platform::fileSettings(path)->value("saveDir").toString(), "/elsewhere") << c.name;
    }
}

TEST(SettingsFile, ASecondUnreadableFileDoesNotReplaceTheFirstKeptOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.settings");
    put(path, "first bad");
    testing::internal::CaptureStderr();
    platform::fileSettings(path)->setValue("k", 1);
    put(path, "second bad");
    platform::fileSettings(path);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readAll(path + ".unreadable"), "first bad");
    EXPECT_EQ(readAll(path + ".unreadable-2"), "second bad");
}

// Where the file cannot be written, a change still holds for the session,
// and the user hears of it once, not at every change nor never.
TEST(SettingsFile, AChangeThatCannotBeWrittenLastsTheSessionAndIsSaidOnce) {
    struct Case {
        const char* name;
        std::function<QString(const QString& dir)> place;  // the store's path
    };
    const std::vector<Case> cases{
        {"the folder is a file", [](const QString& d) {
             put(d + "/kirune", "not a folder");
             return d + "/kirune/kirune-shot.settings";
         }},
        {"the folder is missing", [](const QString& d) { return d + "/gone/kirune-shot.settings"; }},
        {"a pipe in its place", [](const QString& d) {
             const QString p = d + "/kirune-shot.settings";
             ::mkfifo(QFile::encodeName(p).constData(), 0600);  // opened for reading, it would block for good
             return p;
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = c.place(dir.path());
        testing::internal::CaptureStderr();
        auto store = platform::fileSettings(path);
        store->setValue("saveDir", "/elsewhere");
        store->setValue("askedPermission", true);
        store->remove("askedPermission");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store->value("saveDir").toString(), "/elsewhere") << c.name;
        EXPECT_FALSE(store->contains("askedPermission")) << c.name;
        size_t lines = 0;
        for (char ch : said) lines += ch == '\n';
        EXPECT_EQ(lines, 1u) << c.name << ": " << said;
        EXPECT_NE(said.find("until the application quits"), std::string::npos) << c.name << ": " << said;
    }
}

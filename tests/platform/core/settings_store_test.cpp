/*
 * Writes values through the settings interface, then decodes the backing file separately with
 * QDataStream and compares the two views. The file is read while the store is still open, so a
 * change has to be on disk as soon as the call returns. The tests share one user file and use keys
 * beginning with "t." in it; t.shared and the other keys not removed stay behind after the run.
 */
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QStandardPaths>

#include "platform/settings_store.h"

namespace {

QString userFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kirune/kirune-shot.settings";
}

// The file as a later launch reads it.
QVariantMap onDisk() {
    // A file that cannot be opened gives an empty map, so callers see it as missing keys and not
    // as an error.
    QFile f(userFile());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QDataStream in(&f);
    // QVariant's encoding depends on the stream version, so this must stay equal to the one the
    // file is written with.
    in.setVersion(QDataStream::Qt_6_0);
    QVariantMap values;
    in >> values;
    return values;
}

}  // namespace

TEST(SettingsStore, TheUserStoreKeepsEveryValueTypeInItsFile) {
    auto store = platform::userSettings();
    const QVariantMap dict{{"1", QByteArray("\x01\x02", 2)}, {"2", true}};
    const struct {
        const char* key;
        QVariant value;
        QMetaType::Type type;
    } cases[] = {
        {"t.bool", false, QMetaType::Bool},
        {"t.int", 5, QMetaType::Int},
        {"t.double", 48.5, QMetaType::Double},
        {"t.string", QString("~/Pictures/きるねショット"), QMetaType::QString},
        {"t.bytes", QByteArray("\0\xff", 2), QMetaType::QByteArray},
        {"t.dict", dict, QMetaType::QVariantMap},
    };
    for (const auto& c : cases) store->setValue(c.key, c.value);
    // Read once after all six writes, so it also shows that a later write keeps the keys written
    // before it.
    const QVariantMap file = onDisk();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Equal as QVariants only when the type is the same too ("48.5" ≠ 48.5).
        EXPECT_EQ(store->value(c.key).typeId(), c.type);
        EXPECT_EQ(store->value(c.key), c.value);
        EXPECT_EQ(file.value(c.key).typeId(), c.type);
        EXPECT_EQ(file.value(c.key), c.value);
    }
    store->remove("t.int");
    EXPECT_FALSE(store->contains("t.int"));
    EXPECT_FALSE(store->value("t.int").isValid());
    EXPECT_FALSE(onDisk().contains("t.int"));
}

TEST(SettingsStore, AMemoryStoreLeavesTheUsersStoreAndItsFileAlone) {
    auto user = platform::userSettings();
    user->setValue("t.shared", 1);
    const QVariantMap before = onDisk();
    // Without this, two failed reads would both give empty maps and the comparison below would
    // pass for nothing.
    ASSERT_FALSE(before.isEmpty());
    platform::MemorySettings memory;
    memory.setValue("t.shared", 2);
    memory.setValue("saveDir", "/x");
    EXPECT_EQ(memory.value("t.shared"), QVariant(2));
    EXPECT_EQ(user->value("t.shared"), QVariant(1));
    EXPECT_FALSE(user->contains("saveDir"));
    EXPECT_EQ(onDisk(), before);
    memory.remove("t.shared");
    EXPECT_EQ(user->value("t.shared"), QVariant(1));
}

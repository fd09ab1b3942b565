#include <gtest/gtest.h>

#include <QDataStream>

#include "platform/settings_store.h"

TEST(SettingsStore, TheUserStoreKeepsEveryValueType) {
    auto store = platform::userSettings();
    const QVariantMap dict{{"1", QByteArray("\x01\x02", 2)}, {"2", true}};
    store->setValue("t.bool", false);
    store->setValue("t.int", 5);
    store->setValue("t.double", 48.5);
    store->setValue("t.string", "~/Pictures/きるねショット");
    store->setValue("t.bytes", QByteArray("\0\xff", 2));
    store->setValue("t.dict", dict);
    EXPECT_EQ(store->value("t.bool").typeId(), QMetaType::Bool);
    EXPECT_EQ(store->value("t.int").typeId(), QMetaType::Int);
    EXPECT_EQ(store->value("t.double").toDouble(), 48.5);
    EXPECT_EQ(store->value("t.string").toString(), "~/Pictures/きるねショット");
    EXPECT_EQ(store->value("t.bytes").toByteArray(), QByteArray("\0\xff", 2));
    EXPECT_EQ(store->value("t.dict").toMap(), dict);
    store->remove("t.int");
    EXPECT_FALSE(store->contains("t.int"));
    EXPECT_FALSE(store->value("t.int").isValid());
}

TEST(SettingsStore, MemoryStoreIsPrivate) {
    platform::MemorySettings a, b;
    a.setValue("saveDir", "/x");
    EXPECT_TRUE(a.contains("saveDir"));
    EXPECT_FALSE(b.contains("saveDir"));
    EXPECT_EQ(a.all().size(), 1);
}

/*
 * Checks how the seven commands get their keys from defaults and from the stored "hotkeys"
 * dictionary. A command id without an entry uses its default unless another command holds that
 * key, and an empty blob means the key was removed. set and reset keep a key with one command at a
 * time and return the ids that lost it. Most tests run on a fresh in-memory store; the last one
 * reads the settings file itself.
 */
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QStandardPaths>

#include "shortcuts/shortcuts.h"

using Shortcuts::KeyCombo;

namespace {

class StoredKeys : public testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<platform::MemorySettings>();
        platform::setSettings(store);
    }

    // Goes round Shortcuts::set, so a test can plant entries that set would not write, such as
    // broken blobs or two commands in conflict.
    void storeRaw(const QVariantMap& map) { store->setValue("hotkeys", map); }
    static QByteArray blob(uint32_t code, uint32_t mods, const char* ch) { return KeyCombo{code, mods, ch}.encode(); }

    std::shared_ptr<platform::MemorySettings> store;
};

TEST_F(StoredKeys, emptyStoreGivesTheDefaultsOnTheNumberRow) {
    const std::pair<uint32_t, const char*> expected[] = {{21, "4"}, {20, "3"}, {23, "5"}, {28, "8"},
                                                         {19, "2"}, {22, "6"}, {26, "7"}};
    // Stops before the loop indexes the list. Ids start at 1 and follow the list order, so id 3
    // sits at index 2.
    ASSERT_EQ(Shortcuts::actions().size(), 7u);
    for (uint32_t id = 1; id <= 7; ++id) {
        EXPECT_EQ(Shortcuts::actions()[id - 1].id, id);
        EXPECT_EQ(Shortcuts::combo(id), (KeyCombo{expected[id - 1].first, Shortcuts::cmdShift, expected[id - 1].second}))
            << id;
    }
    EXPECT_EQ(Shortcuts::combo(2)->display(), QString("Ctrl+Shift+3"));
    EXPECT_FALSE(Shortcuts::combo(900));
    EXPECT_FALSE(Shortcuts::combo(0));
}

TEST_F(StoredKeys, aKeyStoredByAnEarlierVersionWinsOverANewDefault) {
    // Code 22 with these modifiers is the default of command 6, which has no entry of its own and
    // so gives way to the stored key.
    storeRaw({{"3", blob(22, Shortcuts::cmdShift, "6")}});
    EXPECT_FALSE(Shortcuts::combo(6));
    EXPECT_EQ(Shortcuts::combo(3)->code, 22u);
    // Only code and modifiers decide; the character shown may differ.
    storeRaw({{"3", blob(22, Shortcuts::cmdShift, "?")}});
    EXPECT_FALSE(Shortcuts::combo(6));
    // Undecodable and empty entries of other commands take nothing away.
    storeRaw({{"3", QByteArray("{broken")}, {"4", QByteArray()}});
    EXPECT_EQ(Shortcuts::combo(6)->code, 22u);
    // An entry that cannot be decoded leaves its command without a key, just as an empty one does;
    // neither falls back to the default.
    EXPECT_FALSE(Shortcuts::combo(3));
    EXPECT_FALSE(Shortcuts::combo(4));
}

TEST_F(StoredKeys, setTakesTheKeyFromTheCommandThatHadIt) {
    Shortcuts::resetAll();
    const auto scrollKey = Shortcuts::combo(3);
    EXPECT_EQ(Shortcuts::set(1, scrollKey), std::vector<uint32_t>{3});
    EXPECT_FALSE(Shortcuts::combo(3));
    EXPECT_EQ(Shortcuts::combo(1), scrollKey);
    // The area default (Ctrl+Shift+4) is free now but command 3 stays without a key.
    EXPECT_FALSE(Shortcuts::combo(3));
}

TEST_F(StoredKeys, setTakesAKeyEvenFromACommandOnItsDefault) {
    // Giving command 7 Ctrl+Shift+4 under another character still collides with command 1.
    EXPECT_EQ(Shortcuts::set(7, KeyCombo{21, Shortcuts::cmdShift, "$"}), std::vector<uint32_t>{1});
    EXPECT_FALSE(Shortcuts::combo(1));
    // Setting the same key again reports nobody: command 1 has already lost it, and the command
    // being set is not listed as its own victim.
    EXPECT_EQ(Shortcuts::set(7, KeyCombo{21, Shortcuts::cmdShift, "$"}), std::vector<uint32_t>{});
}

TEST_F(StoredKeys, resetGivesTheDefaultBackAndTakesItFromOthers) {
    Shortcuts::set(2, std::nullopt);
    Shortcuts::set(1, KeyCombo{40, Shortcuts::cmdShift, "K"});
    Shortcuts::set(5, KeyCombo{21, Shortcuts::cmdShift, "4"});
    Shortcuts::set(6, KeyCombo{21, Shortcuts::cmdShift, "4"});  // takes it from 5
    EXPECT_FALSE(Shortcuts::combo(5));
    // Command 6 is the one that holds code 21 by now, so it alone is reported; 5 lost the key
    // earlier. Command 2 was emptied by hand and stays empty, since reset touches the given
    // command and those in conflict with it.
    EXPECT_EQ(Shortcuts::reset(1), std::vector<uint32_t>{6});
    EXPECT_EQ(Shortcuts::combo(1)->code, 21u);
    EXPECT_FALSE(Shortcuts::combo(6));
    EXPECT_FALSE(Shortcuts::combo(2));
    EXPECT_EQ(Shortcuts::reset(900), std::vector<uint32_t>{});
    EXPECT_EQ(Shortcuts::reset(0), std::vector<uint32_t>{});
    // An unknown id must not leave an entry behind in the store.
    EXPECT_FALSE(store->value("hotkeys").toMap().contains("900"));
}

TEST_F(StoredKeys, resetAllDeletesTheEntry) {
    Shortcuts::set(2, std::nullopt);
    Shortcuts::resetAll();
    EXPECT_FALSE(store->contains("hotkeys"));
    EXPECT_EQ(Shortcuts::combo(2)->code, 20u);
}

TEST_F(StoredKeys, malformedDictionariesCountAsNothingStored) {
    // One value of the wrong type voids the whole dictionary: the last two rows hold an empty blob
    // for command 2, which would remove its key if read, yet command 2 keeps its default. A blob
    // with broken content is milder and costs just its own command.
    const QVariant bad[] = {
        QVariant(QStringLiteral("hotkeys")),
        QVariant(QVariantList{QByteArray()}),
        QVariant(QVariantMap{{"2", QByteArray()}, {"3", QStringLiteral("{\"code\":22,\"mods\":768,\"char\":\"6\"}")}}),
        QVariant(QVariantMap{{"2", QByteArray()}, {"5", 7}}),
    };
    for (const QVariant& value : bad) {
        store->setValue("hotkeys", value);
        for (uint32_t id = 1; id <= 7; ++id)
            EXPECT_EQ(Shortcuts::combo(id), Shortcuts::actions()[id - 1].def) << qPrintable(value.toString()) << id;
        // The next change writes a fresh dictionary of blobs over it.
        Shortcuts::set(4, std::nullopt);
        const QVariant written = store->value("hotkeys");
        ASSERT_EQ(written.typeId(), QMetaType::QVariantMap);
        EXPECT_EQ(written.toMap(), (QVariantMap{{"4", QByteArray()}}));
    }
}

// The user's real store on disk, read back as a new process would read it.
TEST(StoredKeysOnDisk, aRemovedKeyStaysRemovedAfterARestart) {
    platform::setSettings(platform::userSettings());
    Shortcuts::resetAll();
    Shortcuts::set(2, std::nullopt);
    Shortcuts::set(1, KeyCombo{40, Shortcuts::cmdShift, "K"});

    QFile f(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kirune/kirune-shot.settings");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDataStream in(&f);
    // The stream version has to match the one the file was written with, or the values may not be
    // read back correctly.
    in.setVersion(QDataStream::Qt_6_0);
    QVariantMap values;
    in >> values;
    // The values go from the file bytes into a separate store, so nothing still held in memory by
    // the user settings can make the checks pass.
    auto reread = std::make_shared<platform::MemorySettings>();
    for (auto it = values.cbegin(); it != values.cend(); ++it) reread->setValue(it.key(), it.value());
    platform::setSettings(reread);

    EXPECT_FALSE(Shortcuts::combo(2));
    EXPECT_EQ(Shortcuts::combo(1), (KeyCombo{40, Shortcuts::cmdShift, "K"}));
    EXPECT_EQ(Shortcuts::combo(3)->code, 23u);
    // Goes back to the file store and clears it, so the keys set here do not stay on disk.
    platform::setSettings(platform::userSettings());
    Shortcuts::resetAll();
}

}  // namespace

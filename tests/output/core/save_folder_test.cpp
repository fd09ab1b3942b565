#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "output/save_folder.h"
#include "shortcuts/defaults.h"

namespace {

class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<platform::MemorySettings>();
        platform::setSettings(store);
        SaveFolder::setHomeForTesting(home.path());
    }
    void TearDown() override { SaveFolder::setHomeForTesting({}); }
    QTemporaryDir home;
    std::shared_ptr<platform::MemorySettings> store;
};

}  // namespace

TEST_F(SaveFolderTest, WithoutAChoiceTheStandardFolderIsUsed) {
    EXPECT_EQ(SaveFolder::standard(), home.path() + "/Pictures/きるねショット");
    EXPECT_EQ(SaveFolder::url(), SaveFolder::standard());
    EXPECT_FALSE(SaveFolder::isCustom());
    EXPECT_FALSE(SaveFolder::isMissing());
    EXPECT_EQ(SaveFolder::display(), "~/Pictures/きるねショット");
    EXPECT_EQ(SaveFolder::chosenDisplay(), "");
}

TEST_F(SaveFolderTest, AMissingChoiceFallsBackAndStaysStored) {
    const QString gone = home.path() + "/unplugged/disk";
    SaveFolder::set(gone);
    EXPECT_EQ(SaveFolder::url(), SaveFolder::standard());
    EXPECT_TRUE(SaveFolder::isMissing());
    EXPECT_TRUE(SaveFolder::isCustom());
    EXPECT_EQ(store->value("saveDir").toString(), gone);
    EXPECT_EQ(SaveFolder::chosenDisplay(), "~/unplugged/disk");
    // When the folder comes back it is used again.
    ASSERT_TRUE(QDir().mkpath(gone));
    EXPECT_EQ(SaveFolder::url(), gone);
    EXPECT_FALSE(SaveFolder::isMissing());
}

TEST_F(SaveFolderTest, TheStandardFolderChosenExplicitlyIsNotMissing) {
    ASSERT_TRUE(QDir().mkpath(SaveFolder::standard()));
    SaveFolder::set(SaveFolder::standard());
    EXPECT_FALSE(SaveFolder::isMissing());
    EXPECT_EQ(SaveFolder::url(), SaveFolder::standard());
    SaveFolder::set(std::nullopt);
    EXPECT_FALSE(store->contains("saveDir"));
}

TEST(Stamp, HasTheFileNamePattern) {
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}\\.\\d{2}\\.\\d{2}$").match(output::stamp()).hasMatch()) << output::stamp().toStdString();
}

/*
 * Looks up Qt's translated texts directly and on built widgets, then checks that a platform theme
 * already in the environment is respected. Both tests change process-wide state, a translator on
 * the application and an environment variable, and clear it again at their end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTranslator>

#include "platform/standard_dialogs.h"

// Qt's own dialogs speak Japanese whatever the system's language: the
// folder chooser's labels and the buttons of message boxes.
TEST(StandardDialogs, QtsOwnTextsAreJapanese) {
    QTranslator* tr = platform::installStandardTranslations(*QCoreApplication::instance());
    ASSERT_NE(tr, nullptr) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "アドレス:");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Create New Folder"), "新しいフォルダの作成");
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Date Modified"), "更新日");
    // Built after the translator is installed, so the buttons take their labels with it in place.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "キャンセル");
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), "開く");
    QFileDialog dialog;
    // A native dialog has no Qt push buttons inside it; this option makes Qt build its own, which
    // findChildren can reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList english;
    for (const auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Cancel" || b->text() == "&Cancel") english << b->text();
    EXPECT_TRUE(english.isEmpty()) << english.join(",").toStdString();
    // Taken off before it is freed, as the application object outlives this test.
    QCoreApplication::removeTranslator(tr);
    delete tr;
}

TEST(StandardDialogs, AThemeTheUserChoseIsKept) {
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    EXPECT_FALSE(platform::preferPortalDialogs());
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORMTHEME"), "gtk3");
    qunsetenv("QT_QPA_PLATFORMTHEME");
}

// The import dialog for a folder: the source shows the folder and can be
// chosen again, "include subfolders" is remembered between imports, and the
// options come back as the import job's settings.
#include "UiTestSupport.h"

#include "catalog/engine/DbManager.h"
#include "ui/frame/ImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class ImportDialogTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The catalog manager starts with the root database of the user
        // folder.
        globals->userHome = m_dir.path();
        // A first run makes and mounts the first catalog; this dialog is
        // tested with none mounted, so there is nothing to import into.
        DbManager* manager = DbManager::instance();
        for (DbIndex index : manager->mountedIndices())
            manager->unmount(index);
        ASSERT_TRUE(manager->mountedIndices().isEmpty());
    }
};

TEST_F(ImportDialogTest, AFolderSourceIsChosenAndItsSubfolderChoiceRemembered)
{
    prefs().setValue(QStringLiteral("/Dialogs/Import/Recurse"), true);
    ImportDialog dialog(nullptr, QStringLiteral("/photos/2026"));
    auto* source = dialog.findChild<QPushButton*>(QStringLiteral("sourceButton"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->text(), QStringLiteral("/photos/2026"));
    EXPECT_TRUE(source->isEnabled());
    EXPECT_TRUE(dialog.recurseSubfolders->isChecked()) << "as the last import left it";
    EXPECT_TRUE(dialog.recurseSubfolders->isEnabled());

    m_runner.folderAnswer = QStringLiteral("/photos/2027");
    source->click();
    EXPECT_EQ(source->text(), QStringLiteral("/photos/2027"));
    m_runner.folderAnswer.clear();
    source->click();
    EXPECT_EQ(source->text(), QStringLiteral("/photos/2027")) << "a cancelled chooser keeps the folder";

    ImportSettings preset;
    preset.MoveCopy = 2;
    preset.RenameOn = true;
    preset.FileTemplate = QStringLiteral("[oname]");
    preset.KeywordList = QStringLiteral("trip,sea");
    preset.PresetList = QStringList({QStringLiteral("Warm"), QStringLiteral("Crisp")});
    dialog.setSettings(preset);
    dialog.recurseSubfolders->setChecked(false);
    dialog.findChild<QLineEdit*>(QStringLiteral("jobNameEdit"))->setText(QStringLiteral("Coast"));
    dialog.accept();
    const ImportSettings& chosen = dialog.settings();
    EXPECT_EQ(chosen.ImportPath, QStringLiteral("/photos/2027"));
    EXPECT_FALSE(chosen.Recurse);
    EXPECT_EQ(chosen.MoveCopy, 2);
    EXPECT_TRUE(chosen.RenameOn);
    EXPECT_EQ(chosen.FileTemplate, QStringLiteral("[oname]"));
    EXPECT_EQ(chosen.KeywordList, QStringLiteral("trip,sea"));
    EXPECT_EQ(chosen.PresetList, QStringList({QStringLiteral("Warm"), QStringLiteral("Crisp")}));
    EXPECT_EQ(chosen.JobName, QStringLiteral("Coast"));
    EXPECT_EQ(chosen.QueueType, 0) << "no queue to send to";
    EXPECT_FALSE(prefs().value(QStringLiteral("/Dialogs/Import/Recurse")).toBool());
    // No catalog is mounted here: nothing to import into.
    EXPECT_FALSE(dialog.targetId().isComplete());
    EXPECT_FALSE(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

} // namespace

// The catalog folder move's confirmation as the program shows it: the
// warning dialog of the installed prompt, with the move's texts and its
// "do not show again" key, which a later move honours without asking.
#include "../UiTestSupport.h"

#include "commands/catalog/FolderCommands.h"
#include "ui/dialogs/WorkspacePrompt.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

using uitest::UiFixture;

class FolderMovePromptTest : public UiFixture
{
protected:
    void TearDown() override
    {
        UserPrompt::install(nullptr);
        UiFixture::TearDown();
    }
};

TEST_F(FolderMovePromptTest, MoveConfirmationShowsItsTextsAndIsSuppressedOnceTicked)
{
    WorkspacePrompt prompt;
    UserPrompt::install(&prompt);
    QStringList labels;
    QString accept;
    m_runner.onExec = [&](QDialog& dialog) {
        dialog.show();
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                labels.append(label->text());
        accept = dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"))->text();
        uitest::saveScreenshot(dialog, QStringLiteral("folder-move-confirmation"));
        dialog.findChild<QCheckBox*>(QStringLiteral("chkDontAsk"))->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
    };
    EXPECT_NO_THROW(MoveContainerCommand(DbID(1, 1030), {DbID(1, 1031)}));
    EXPECT_EQ(m_runner.execs, 1);
    EXPECT_EQ(accept, QStringLiteral("Move"));
    EXPECT_TRUE(labels.join('\n').contains(QStringLiteral("Are you sure you want to move the selected folder?")));
    EXPECT_TRUE(labels.join('\n').contains(QStringLiteral("will clear your undo history.")));
    EXPECT_EQ(prefs().value("WarningDialog/MoveContainer/ShowWarning"), QVariant(false));

    // Ticked once: the next move starts without asking.
    EXPECT_NO_THROW(MoveContainerCommand(DbID(1, 1030), {DbID(1, 1031)}));
    EXPECT_EQ(m_runner.execs, 1);
}

} // namespace

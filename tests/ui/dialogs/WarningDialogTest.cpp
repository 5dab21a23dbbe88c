#include "../UiTestSupport.h"

#include "ui/dialogs/CWarningDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

namespace {

using uitest::UiFixture;

enum class Answer { Accept, Cancel, Close };

class WarningDialogTest : public UiFixture
{
protected:
    // Answers the next dialog: optionally ticks boxes, then presses a button
    // or closes the window; remembers what was on screen.
    void answer(Answer answer, bool tickDontAsk, bool tickOption = false)
    {
        m_runner.onExec = [=](QDialog& dialog) {
            shownBoxVisible = dialog.findChild<QCheckBox*>(QStringLiteral("chkDontAsk"))->isVisible();
            shownCancelVisible = dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->isVisible();
            shownAcceptText = dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"))->text();
            if (tickDontAsk)
                dialog.findChild<QCheckBox*>(QStringLiteral("chkDontAsk"))->setChecked(true);
            if (auto* option = dialog.findChild<QCheckBox*>(QStringLiteral("chkOption"))) {
                shownOption = option->isChecked();
                option->setChecked(tickOption);
            }
            if (m_screenshot.size())
                uitest::saveScreenshot(dialog, m_screenshot);
            if (answer == Answer::Accept)
                dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
            else if (answer == Answer::Cancel)
                dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            else
                dialog.close();
        };
    }

    QVariant stored(const QString& id, const QString& key) { return prefs().value("WarningDialog/" + id + "/" + key); }

    bool shownBoxVisible = false;
    bool shownCancelVisible = false;
    bool shownOption = false;
    QString shownAcceptText;
    QString m_screenshot;
};

TEST_F(WarningDialogTest, StoredAnswersDecideWhetherTheDialogShows)
{
    const struct {
        bool ignorable;
        QVariant storedShow; // invalid: nothing stored
        Answer answer;
        bool tick;
        bool shown;
        bool result;
        QVariant storedAfter;
    } cases[] = {
        {true, {}, Answer::Accept, false, true, true, {}},
        {true, {}, Answer::Accept, true, true, true, false},
        {true, {}, Answer::Cancel, true, true, false, {}},
        {true, {}, Answer::Close, true, true, false, {}},
        {true, false, Answer::Cancel, false, false, true, false},
        {true, true, Answer::Accept, true, true, true, false},
        {false, false, Answer::Cancel, false, true, false, false},
        {false, {}, Answer::Accept, true, true, true, {}},
    };
    int row = 0;
    for (const auto& c : cases) {
        const QString id = QStringLiteral("DeleteContainer%1").arg(row++);
        if (c.storedShow.isValid())
            prefs().setValue("WarningDialog/" + id + "/ShowWarning", c.storedShow);
        answer(c.answer, c.tick);
        const int execsBefore = m_runner.execs;
        CWarningDialog dialog(QStringLiteral("Delete the catalog?"), id, nullptr, QStringLiteral("It cannot be undone."));
        dialog.setIgnoreWarning(c.ignorable);
        EXPECT_EQ(dialog.runWarning(), c.result) << row;
        EXPECT_EQ(m_runner.execs - execsBefore, c.shown ? 1 : 0) << row;
        if (c.shown) {
            EXPECT_EQ(shownBoxVisible, c.ignorable) << row;
        }
        EXPECT_EQ(stored(id, "ShowWarning"), c.storedAfter) << row;
    }
}

TEST_F(WarningDialogTest, DialogsWithOneIdentifierShareTheStoredAnswer)
{
    answer(Answer::Accept, true);
    CWarningDialog first(QStringLiteral("Move?"), QStringLiteral("MoveContainer"));
    EXPECT_TRUE(first.runWarning());
    EXPECT_EQ(m_runner.execs, 1);
    answer(Answer::Cancel, false);
    CWarningDialog second(QStringLiteral("Move again?"), QStringLiteral("MoveContainer"));
    EXPECT_TRUE(second.runWarning());
    EXPECT_EQ(m_runner.execs, 1) << "suppressed by the first dialog's answer";
    CWarningDialog other(QStringLiteral("Copy?"), QStringLiteral("CopyingAllDuplicates"));
    EXPECT_FALSE(other.runWarning());
    EXPECT_EQ(m_runner.execs, 2);
}

TEST_F(WarningDialogTest, DualDialogStoresItsOptionOnlyOnAccept)
{
    const QString id = QStringLiteral("removeMasters");
    m_screenshot = QStringLiteral("warning-dual");
    answer(Answer::Cancel, false, true);
    bool option = true;
    {
        CDualWarningDialog dialog(QStringLiteral("Remove 3 images from the catalog?"), id,
                                  QStringLiteral("Also delete the files\nThe files go to the trash."),
                                  QStringLiteral("deleteFiles"), nullptr,
                                  QStringLiteral("Their versions and settings are removed as well."));
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblOptionInfo")));
        EXPECT_FALSE(dialog.runWarning(option));
    }
    EXPECT_FALSE(option) << "the stored default until accepted";
    EXPECT_FALSE(stored(id, "deleteFiles").isValid());

    m_screenshot.clear();
    answer(Answer::Accept, true, true);
    {
        CDualWarningDialog dialog(QStringLiteral("Remove?"), id, QStringLiteral("Also delete the files"),
                                  QStringLiteral("deleteFiles"));
        EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("lblOptionInfo"))) << "no second line, no label";
        EXPECT_TRUE(dialog.runWarning(option));
    }
    EXPECT_FALSE(shownOption);
    EXPECT_TRUE(option);
    EXPECT_EQ(stored(id, "deleteFiles"), QVariant(true));
    EXPECT_EQ(stored(id, "ShowWarning"), QVariant(false));

    // Suppressed now: not shown, the stored option comes back.
    option = false;
    const int execs = m_runner.execs;
    CDualWarningDialog dialog(QStringLiteral("Remove?"), id, QStringLiteral("Also delete the files"),
                              QStringLiteral("deleteFiles"));
    EXPECT_TRUE(dialog.runWarning(option));
    EXPECT_TRUE(option);
    EXPECT_EQ(m_runner.execs, execs);
}

TEST_F(WarningDialogTest, InformShowsOneOkButtonWithoutBoxAndStoresNothing)
{
    prefs().setValue(QStringLiteral("WarningDialog/none/ShowWarning"), false);
    m_screenshot = QStringLiteral("warning-inform");
    answer(Answer::Accept, true);
    CWarningDialog::inform(nullptr, QStringLiteral("The batch queue was saved."),
                           QStringLiteral("It runs the next time you start it."));
    EXPECT_EQ(m_runner.execs, 1) << "a stored answer does not hide a notice";
    EXPECT_FALSE(shownBoxVisible);
    EXPECT_FALSE(shownCancelVisible);
    EXPECT_EQ(shownAcceptText, QStringLiteral("OK"));
    EXPECT_EQ(stored("none", "ShowWarning"), QVariant(false)) << "untouched";

    // runInform on a dialog that is still ignorable keeps box and stored answer.
    prefs().setValue(QStringLiteral("WarningDialog/plugin.install.success/ShowWarning"), false);
    CWarningDialog dialog(QStringLiteral("Installed."), QStringLiteral("plugin.install.success"));
    EXPECT_TRUE(dialog.runInform());
    EXPECT_EQ(m_runner.execs, 1);
}

TEST_F(WarningDialogTest, InsertedValuesShowAsTextNotMarkup)
{
    const QString folder = QStringLiteral("<a href=\"file:///etc\">x</a>");
    m_screenshot = QStringLiteral("warning-plain");
    answer(Answer::Accept, false);
    CWarningDialog dialog(QStringLiteral("Delete the folder <b>%1</b>?").arg(CWarningDialog::escaped(folder)),
                          QStringLiteral("DirViewCopyFolder"), nullptr,
                          QStringLiteral("The folder and its images move to the trash.\nThis cannot be undone."));
    EXPECT_TRUE(dialog.runWarning());

    auto* heading = dialog.findChild<QLabel*>(QStringLiteral("lblText"));
    ASSERT_EQ(heading->textFormat(), Qt::RichText);
    QTextDocument shown;
    shown.setHtml(heading->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Delete the folder %1?").arg(folder));
    bool anchor = false;
    bool bold = false;
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            anchor |= it.fragment().charFormat().isAnchor();
            bold |= it.fragment().charFormat().fontWeight() == QFont::Bold;
        }
    }
    EXPECT_FALSE(anchor);
    EXPECT_TRUE(bold) << "the caller's own markup stays";

    QTextDocument info;
    info.setHtml(dialog.findChild<QLabel*>(QStringLiteral("lblInfoText"))->text());
    EXPECT_EQ(info.toPlainText(), QStringLiteral("The folder and its images move to the trash.\nThis cannot be undone."));
}

} // namespace

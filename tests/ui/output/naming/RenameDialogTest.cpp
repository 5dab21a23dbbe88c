// "Rename Versions" over versions of a real catalog: the preview the rename
// engine gives the hot version, the pattern the opener reads, the counters
// and preferences the dialog leaves, new formats in the formats file, and
// the rename command pushed from the dialog's widgets as the browser does.
#include "../../UiTestSupport.h"
#include "../../../commands/VersionCommandFixture.h"

#include "common/TestSupport.h"
#include "commands/selection/Commander.h"
#include "commands/undo/BUndoStack.h"
#include "commands/version/VersionCommands.h"
#include "library/output/RenameFormats.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/output/naming/RenameDialog.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

class RenameDialogTest : public VersionCommandFixture
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        VersionCommandFixture::SetUp();
        useRenamer();
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        QDir().mkpath(QFileInfo(RenameFormats::fileName()).absolutePath());
        m_formats = std::make_unique<RenameFormats>();
        globals->renameFormats = m_formats.get();
        m_photo = image(QStringLiteral("photo.jpg"));
        m_other = image(QStringLiteral("other.jpg"));
        Commander::instance()->setHotness(find(m_photo.id));
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(Version());
        globals->renameFormats = nullptr;
        m_formats.reset();
        VersionCommandFixture::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }

    // Sets the counter in a session, as the engine's holders do.
    void setCounter(const QString& key, int value)
    {
        ASSERT_TRUE(m_renamer->sessionStart(false, false));
        m_renamer->counters.insert(key, value);
        m_renamer->sessionEnd();
    }
    // -1 when the counter does not exist.
    int counter(const QString& key)
    {
        EXPECT_TRUE(m_renamer->sessionStart(false, true));
        const int value = m_renamer->counters.value(key, -1);
        m_renamer->sessionEnd();
        return value;
    }
    // Types the pattern and leaves the field, as the user does.
    static void typePattern(RenameDialog& dialog, const QString& text)
    {
        dialog.renameStringEdit->clear();
        QTest::keyClicks(dialog.renameStringEdit, text);
        emit dialog.renameStringEdit->editingFinished();
    }
    static QStringList comboItems(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    QByteArray formatsFile() const
    {
        QFile file(RenameFormats::fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<RenameFormats> m_formats;
    uitest::FakeRunner m_runner;
    SelectionRecord m_photo;
    SelectionRecord m_other;
};

// The preview and the pattern the opener reads, with and without a master
// version in the selection: a master keeps its file's extension.
TEST_F(RenameDialogTest, PreviewAndAcceptedPatternKeepTheMastersExtension)
{
    struct Case
    {
        bool master;
        bool includeVersions;
        const char* typed;
        const char* field;    // the pattern field after editing finished
        const char* preview;
        const char* accepted; // the pattern field after acceptance
    };
    const Case cases[] = {
        {true, false, "[oname]_[3rseq]", "[oname]_[3rseq]", "photo_005.jpg", "[oname]_[3rseq][oext]"},
        {true, false, "[oname][oext]", "[oname][oext]", "photo.jpg", "[oname][oext]"},
        {true, false, "[oname][EXT]", "[oname][oext]", "photo.jpg", "[oname][oext]"},
        {false, false, "[oname]_[3rseq]", "[oname]_[3rseq]", "photo_005", "[oname]_[3rseq]"},
        {false, true, "[oname]_[3rseq]", "[oname]_[3rseq]", "photo_005.jpg", "[oname]_[3rseq][oext]"},
        {false, false, "[oname]<[>oext]", "[oname]<[>oext]", "photo_.JPG", "[oname]<[>oext]"},
    };
    for (const Case& c : cases) {
        const QString label = QString::fromLatin1(c.typed) + (c.master ? " master" : "") + (c.includeVersions ? " all" : "");
        globals->settings.setValue(QStringLiteral("/Dialogs/Rename/IncludeVersions"), c.includeVersions);
        SelectionList selection;
        if (c.master)
            select(selection, {m_photo});
        RenameDialog dialog(selection);
        typePattern(dialog, QString::fromLatin1(c.typed));
        dialog.seqSpinBox->setValue(5);
        EXPECT_EQ(dialog.renameStringEdit->text(), QString::fromLatin1(c.field)) << label.toStdString();
        EXPECT_EQ(dialog.previewLabel->text(), QString::fromLatin1(c.preview)) << label.toStdString();
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << label.toStdString();
        EXPECT_EQ(dialog.renameStringEdit->text(), QString::fromLatin1(c.accepted)) << label.toStdString();
    }
}

// [jobseq] previews without leaving a counter behind; a reset shows 1 and
// changes the stored counter only at acceptance. The job widgets follow the
// pattern.
TEST_F(RenameDialogTest, JobCountersChangeOnlyWhenAccepted)
{
    SelectionList selection;
    select(selection, {m_photo});
    {
        RenameDialog dialog(selection);
        EXPECT_FALSE(dialog.m_JobNameCombo->isEnabled());
        typePattern(dialog, QStringLiteral("[jobname]-[jobseq]"));
        EXPECT_TRUE(dialog.m_JobNameCombo->isEnabled());
        EXPECT_TRUE(dialog.m_resetJobSeq->isEnabled());
        EXPECT_FALSE(dialog.seqSpinBox->isEnabled());
        dialog.m_JobNameCombo->setEditText(QStringLiteral("Trip"));
        EXPECT_EQ(dialog.previewLabel->text(), QStringLiteral("Trip-1.jpg"));
        dialog.reject();
    }
    EXPECT_EQ(counter(QStringLiteral("job:Trip")), -1);

    setCounter(QStringLiteral("job:Wedding"), 7);
    RenameDialog dialog(selection);
    EXPECT_TRUE(comboItems(dialog.m_JobNameCombo).contains(QStringLiteral("Wedding")));
    typePattern(dialog, QStringLiteral("[jobname]-[jobseq]"));
    dialog.m_JobNameCombo->setEditText(QStringLiteral("Wedding"));
    EXPECT_EQ(dialog.previewLabel->text(), QStringLiteral("Wedding-7.jpg"));
    dialog.m_resetJobSeq->setChecked(true);
    dialog.updatePreview();
    EXPECT_EQ(dialog.previewLabel->text(), QStringLiteral("Wedding-1.jpg"));
    EXPECT_EQ(counter(QStringLiteral("job:Wedding")), 7);
    dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(counter(QStringLiteral("job:Wedding")), 1);
    EXPECT_EQ(globals->settings.value(QStringLiteral("/Dialogs/Rename/JobName")).toString(),
              QStringLiteral("Wedding"));

    // The next opening offers what was accepted.
    globals->settings.setValue(QStringLiteral("/Dialogs/Rename/IncludeVersions"), false);
    RenameDialog again(selection);
    EXPECT_EQ(again.m_JobNameCombo->currentText(), QStringLiteral("Wedding"));
    EXPECT_FALSE(again.childVersionsCheck->isChecked());
}

// A preview sets [rseq] to the spin box's value; a cancelled dialog puts
// back the value found at opening.
TEST_F(RenameDialogTest, CancelLeavesTheRseqCounterAsItWas)
{
    setCounter(QStringLiteral("rseq"), 500);
    SelectionList selection;
    select(selection, {m_photo});
    RenameDialog dialog(selection);
    typePattern(dialog, QStringLiteral("[oname]_[3rseq]"));
    dialog.seqSpinBox->setValue(3);
    EXPECT_EQ(dialog.previewLabel->text(), QStringLiteral("photo_003.jpg"));
    EXPECT_EQ(counter(QStringLiteral("rseq")), 3);
    dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(counter(QStringLiteral("rseq")), 500);
}

// The offered formats, what choosing one loads, and typing over it.
TEST_F(RenameDialogTest, FormatChoicesFillThePattern)
{
    m_formats->add(QStringLiteral("Wedding"), QStringLiteral("[jobname]-[3jobseq]"), false);
    m_formats->add(QStringLiteral("Queued"), QStringLiteral("[queseq]"), false);
    m_formats->add(QStringLiteral("default"), QStringLiteral("[oname]x"), false);
    m_formats->add(QStringLiteral("current name"), QStringLiteral("unused"), false);
    globals->settings.setValue(QStringLiteral("/Dialogs/Rename/LastRenameString"), QStringLiteral("[oname]_last"));
    SelectionList selection;
    select(selection, {m_photo});
    RenameDialog dialog(selection);
    EXPECT_EQ(comboItems(dialog.renameCombo),
              QStringList({"custom", "last format used", "default", "Wedding", "current name"}));
    EXPECT_EQ(dialog.renameCombo->currentText(), QStringLiteral("custom"));
    EXPECT_FALSE(dialog.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(dialog.previewLabel->text().isEmpty());

    // "%v" stands for the hot version's name, "%b" for it without its
    // extension; the preview adds the master's extension, the field not.
    const QString versionName = find(m_photo.id)->versionName();
    const QString baseName = versionName.left(versionName.lastIndexOf(QLatin1Char('.')));
    const struct
    {
        const char* entry;
        const char* pattern;
        const char* preview;
        bool jobWidgets;
    } choices[] = {
        {"Wedding", "[jobname]-[3jobseq]", "-001.jpg", true},
        {"default", "[vname]", "%v.jpg", false},
        {"last format used", "[oname]_last", "photo_last.jpg", false},
        {"current name", "%b", "%v", false},
        {"custom", "", "", false},
    };
    const auto expand = [&](const char* text) {
        return QString::fromLatin1(text).replace(QLatin1String("%v"), versionName).replace(QLatin1String("%b"), baseName);
    };
    for (const auto& choice : choices) {
        dialog.renameCombo->setCurrentText(QString::fromLatin1(choice.entry));
        EXPECT_EQ(dialog.renameStringEdit->text(), expand(choice.pattern)) << choice.entry;
        EXPECT_EQ(dialog.previewLabel->text(), expand(choice.preview)) << choice.entry;
        EXPECT_EQ(dialog.m_JobNameCombo->isEnabled(), choice.jobWidgets) << choice.entry;
    }
    dialog.renameCombo->setCurrentText(QStringLiteral("Wedding"));
    dialog.renameStringEdit->end(false);
    QTest::keyClicks(dialog.renameStringEdit, QStringLiteral("x"));
    EXPECT_EQ(dialog.renameCombo->currentText(), QStringLiteral("custom"));
    EXPECT_EQ(dialog.renameStringEdit->text(), QStringLiteral("[jobname]-[3jobseq]x"));
}

// The pattern field refuses the characters no file name may hold.
TEST_F(RenameDialogTest, ThePatternFieldRefusesPathCharacters)
{
    const SelectionList selection;
    RenameDialog dialog(selection);
    QTest::keyClicks(dialog.renameStringEdit, QStringLiteral("a/b:c\\d*e?f\"g|h<i>"));
    EXPECT_EQ(dialog.renameStringEdit->text(), QStringLiteral("abcdefgh<i>"));
}

// "Save format" stores the pattern under the name given; a name the file
// cannot hold is asked again and, when cancelled, stores nothing.
TEST_F(RenameDialogTest, SavingAFormat)
{
    m_formats->add(QStringLiteral("Keep"), QStringLiteral("[oname]"), true);
    const QByteArray before = formatsFile();
    ASSERT_NE(before, QByteArray("<missing>"));
    const SelectionList selection;
    RenameDialog dialog(selection);
    typePattern(dialog, QStringLiteral("[oname]_[3rseq]"));

    QStringList labels;
    QStringList answers{QStringLiteral("a|||b"), QString()};
    m_runner.onExec = [&](QDialog& shown) {
        auto* input = qobject_cast<QInputDialog*>(&shown);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->windowTitle(), QStringLiteral("New Shortcut"));
        labels << input->labelText();
        const QString answer = answers.takeFirst();
        if (answer.isEmpty())
            return;
        input->setTextValue(answer);
        input->accept();
    };
    dialog.addRenameButton->click();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.first(), QStringLiteral("Enter a name for the renaming shortcut."));
    EXPECT_NE(labels.last(), labels.first());
    EXPECT_EQ(formatsFile(), before);
    EXPECT_EQ(m_formats->formats.keys(), QStringList({"Keep"}));

    labels.clear();
    answers = QStringList{QStringLiteral(" Numbered ")};
    dialog.addRenameButton->click();
    EXPECT_EQ(m_formats->formats.value(QStringLiteral("Numbered")), QStringLiteral("[oname]_[3rseq]"));
    EXPECT_EQ(dialog.renameCombo->currentText(), QStringLiteral("Numbered"));
    EXPECT_EQ(dialog.renameStringEdit->text(), QStringLiteral("[oname]_[3rseq]"));
    RenameFormats reread;
    EXPECT_EQ(reread.formats, m_formats->formats);
}

// The browser's way: the rename command made from the accepted dialog's
// widgets renames the rows and files, and undo puts them back.
TEST_F(RenameDialogTest, TheAcceptedDialogDrivesTheRenameCommand)
{
    SelectionList selection;
    select(selection, {m_photo, m_other});
    const QString names = QStringLiteral("select group_concat(name, ' ') from (select name from Version order by id)");
    const QString before = rawText(names);
    m_runner.onExec = [&](QDialog& shown) {
        auto* dialog = qobject_cast<RenameDialog*>(&shown);
        ASSERT_TRUE(dialog);
        typePattern(*dialog, QStringLiteral("[oname]_[3rseq]"));
        dialog->seqSpinBox->setValue(5);
        dialog->show();
        QCoreApplication::processEvents();
        uitest::saveScreenshot(*dialog, QStringLiteral("rename-versions-preview"));
        EXPECT_EQ(dialog->previewLabel->text(), QStringLiteral("photo_005.jpg"));
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    };
    RenameDialog dialog(selection);
    ASSERT_EQ(ModalRunner::current().exec(dialog), QDialog::Accepted);
    BUndoStack stack;
    auto* command = new RenameVersionCommand(selection, BString(dialog.renameStringEdit->text()),
                                             dialog.childVersionsCheck->isChecked(), dialog.seqSpinBox->value(),
                                             dialog.m_JobNameCombo->currentText());
    command->finalize();
    ASSERT_TRUE(stack.push(command));
    EXPECT_EQ(rawText(names), QStringLiteral("photo_005.jpg other_006.jpg"));
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("photo_005.jpg"))));
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("other_006.jpg"))));
    stack.undo();
    EXPECT_EQ(rawText(names), before);
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("photo.jpg"))));
}

// In the real window: the dialog over the top browser's selection, the
// command on the program's undo stack, and the Edit menu's Undo (Ctrl+Z).
TEST_F(RenameDialogTest, RenamingThroughTheWindowIsUndoneByItsUndo)
{
    Commander::instance()->clear();
    auto window = std::make_unique<TarvelMainWindow>();
    window->tarvelMenuBar()->newBrowser();
    auto* top = static_cast<UberWindow*>(window->topWindow());
    ASSERT_TRUE(top && top->selectionList());
    select(*top->selectionList(), {m_photo, m_other});
    const QString names = QStringLiteral("select group_concat(name, ' ') from (select name from Version order by id)");
    const QString before = rawText(names);

    m_runner.onExec = [](QDialog& shown) {
        auto* dialog = qobject_cast<RenameDialog*>(&shown);
        ASSERT_TRUE(dialog);
        typePattern(*dialog, QStringLiteral("[oname]_[3rseq]"));
        dialog->seqSpinBox->setValue(5);
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    };
    // A child of the window, as the window's own dialogs are.
    auto* dialog = new RenameDialog(*top->selectionList(), window.get());
    ASSERT_EQ(ModalRunner::current().exec(*dialog), QDialog::Accepted);
    auto* command = new RenameVersionCommand(*top->selectionList(), BString(dialog->renameStringEdit->text()),
                                             dialog->childVersionsCheck->isChecked(), dialog->seqSpinBox->value(),
                                             dialog->m_JobNameCombo->currentText());
    command->finalize();
    ASSERT_TRUE(Commander::instance()->push(command));
    EXPECT_EQ(rawText(names), QStringLiteral("photo_005.jpg other_006.jpg"));
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("other_006.jpg"))));

    QAction* undo = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Undo) && action->isEnabled())
            undo = action;
    }
    ASSERT_TRUE(undo) << "no enabled Ctrl+Z action";
    undo->trigger();
    EXPECT_EQ(rawText(names), before);
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("photo.jpg"))));
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("other.jpg"))));
    window.reset();
    Commander::instance()->clear();
}

} // namespace

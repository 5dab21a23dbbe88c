// The questions and messages of the version commands as the program's
// prompt shows them, raised by the real commands over a real catalog; each
// is saved as a picture for a person to look at.
#include "../UiTestSupport.h"
#include "VersionFixture.h"

#include "CameraTestSupport.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/selection/SelectionList.h"
#include "commands/version/VersionCommands.h"
#include "core/files/Trash.h"
#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "ui/dialogs/WorkspacePrompt.h"
#include "ui/base/ZandrelStyle.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace {

// Fails every rename of the named file.
class RefusedRename : public CopyMoveDBCommand::FileOperations
{
public:
    bool rename(const QString& from, const QString& to) override
    {
        return QFileInfo(from).fileName() != refused && FileOperations::rename(from, to);
    }
    QString refused;
};

class VersionCommandPromptsTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        openRootDatabase();
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        m_renamer = std::make_unique<Rename>(m_dir.filePath(QStringLiteral("sequences.txt")));
        globals->renamer = m_renamer.get();
        UserPrompt::install(&m_prompt);
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_oldDataHome);
        CopyMoveDBCommand::setEnvironment(CopyMoveDBCommand::Environment());
        UserPrompt::install(nullptr);
        globals = nullptr;
        m_renamer.reset();
        m_globals.reset();
        VersionFixture::TearDown();
    }
    void select(SelectionList& list, const QList<Version>& versions)
    {
        QList<SelectionRecord> records;
        for (const Version& v : versions) {
            const Master m(v->imageMaster());
            SelectionRecord record(m->masterItem.masterVersionHID, imageFolder()->id(), v->id());
            record.flags = SelectionRecord::Visible;
            records.append(record);
        }
        list.beginChange();
        list.setList(records);
        list.endChange();
    }
    Version photo(const QString& name) { return catalogued(name, cameratest::makeJpeg(96, 64)); }

    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<Rename> m_renamer;
    WorkspacePrompt m_prompt;
    uitest::FakeRunner m_runner;
    QByteArray m_oldDataHome;
};

TEST_F(VersionCommandPromptsTest, TheImmediateDeletionQuestion)
{
    struct stat shm;
    struct stat images;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(m_images).constData(), &images) != 0
        || shm.st_dev == images.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    QTemporaryDir home(QStringLiteral("/dev/shm/version-prompts-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const Version v = photo(QStringLiteral("photo.jpg"));
    if (tarvel::canMoveToTrash(imagePath(QStringLiteral("photo.jpg"))))
        GTEST_SKIP() << "the image folder's volume has a trash of its own";
    int shown = 0;
    m_runner.onExec = [&](QDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete Immediately"));
        bool deleteButton = false;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            deleteButton = deleteButton || button->text() == QLatin1String("Delete");
        EXPECT_TRUE(deleteButton);
        dialog.show();
        QCoreApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("remove-versions-delete-now"));
    };
    SelectionList selection;
    select(selection, {v});
    const SelectionList none;
    int thrown = 0;
    try {
        RemoveVersionCommand command(selection, true, false, true, none);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(thrown, 1025);
    EXPECT_TRUE(QFileInfo::exists(imagePath(QStringLiteral("photo.jpg"))));
}

TEST_F(VersionCommandPromptsTest, ThePartialCompletionMessage)
{
    const Version first = photo(QStringLiteral("first.jpg"));
    const Version second = photo(QStringLiteral("second.jpg"));
    exec(QStringLiteral("create trigger fail_master before update of remove on Master when new.id = %1 begin "
                        "select raise(abort, 'refused'); end")
             .arg(second->versionItem.masterID.row()));
    // The message box goes through the modal runner: pictured and closed there.
    QString title;
    QString text;
    int shown = 0;
    m_runner.onExec = [&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_TRUE(box);
        ++shown;
        title = box->windowTitle();
        text = box->text();
        box->show();
        uitest::saveScreenshot(*box, QStringLiteral("remove-versions-partial"));
        box->button(QMessageBox::Ok)->click();
    };
    SelectionList selection;
    select(selection, {first, second});
    const SelectionList none;
    RemoveVersionCommand command(selection, true, false, false, none);
    m_runner.onExec = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title, QStringLiteral("Zandrel 2"));
    EXPECT_EQ(text, QStringLiteral("This operation was only partially completed."));
    exec(QStringLiteral("drop trigger fail_master"));
}

TEST_F(VersionCommandPromptsTest, TheRenameFailureQuestion)
{
    const Version v = photo(QStringLiteral("photo.jpg"));
    RefusedRename refused;
    refused.refused = QStringLiteral("photo.jpg");
    CopyMoveDBCommand::Environment environment;
    environment.files = &refused;
    environment.sleep = [](int) {};
    CopyMoveDBCommand::setEnvironment(environment);
    int shown = 0;
    m_runner.onExec = [&](QDialog& dialog) {
        ++shown;
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Zandrel 2"));
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("There was a problem renaming ")));
        box->show();
        QCoreApplication::processEvents();
        uitest::saveScreenshot(*box, QStringLiteral("rename-versions-abort-retry-ignore"));
        box->button(QMessageBox::Ignore)->click();
    };
    SelectionList selection;
    select(selection, {v});
    RenameVersionCommand command(selection, BString(QStringLiteral("renamed[oext]")), false, 1, QString());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(QFileInfo::exists(imagePath(QStringLiteral("photo.jpg"))));
}

// The copy's duplicates notice (raised by the command over bound folders in
// the command tests) as the program's prompt shows it: one OK button.
TEST_F(VersionCommandPromptsTest, TheDuplicatesNotice)
{
    int shown = 0;
    m_runner.onExec = [&](QDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zandrel 2"));
        QStringList texts;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("Some versions don&#39;t need to be copied"))
                    || texts.join('\n').contains(QStringLiteral("Some versions don't need to be copied")))
            << texts.join('|').toStdString();
        EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("3 versions were already in the target folder")));
        int visibleButtons = 0;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            visibleButtons += button->isVisibleTo(&dialog);
        EXPECT_EQ(visibleButtons, 1);
        dialog.show();
        QCoreApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("copy-versions-duplicates-notice"));
    };
    UserPrompt::Question notice;
    notice.title = QStringLiteral("Zandrel 2");
    notice.text = QStringLiteral("Some versions don't need to be copied");
    notice.infoText = QStringLiteral("3 versions were already in the target folder, so these will be skipped.");
    notice.warningKey = QStringLiteral("CopyingSomeDuplicates");
    UserPrompt::showNotice(notice);
    EXPECT_EQ(shown, 1);
}

} // namespace

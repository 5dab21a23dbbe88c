// The installed prompt's Abort / Retry / Ignore question: a critical box
// over the main window with Retry as the default, each button its answer.
#include "../UiTestSupport.h"

#include "ui/dialogs/WorkspacePrompt.h"
#include "ui/base/MainWindowLink.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <memory>

namespace {

using uitest::UiFixture;

class DialogPromptTest : public UiFixture
{
protected:
    void TearDown() override
    {
        MainWindowLink::setWindow(nullptr);
        UiFixture::TearDown();
    }
};

TEST_F(DialogPromptTest, AbortRetryIgnoreIsACriticalBoxOverTheMainWindow)
{
    QMainWindow window;
    window.resize(900, 600);
    MainWindowLink::setWindow(&window);
    const QString title = QStringLiteral("Unable to move or rename file.");
    const QString text = QStringLiteral("Cannot Rename or Move the following file:\nFrom: /photos/a/IMG_0001.CR2\n"
                                        "  To: /photos/b/IMG_0001.CR2\n\n** Cancelling or ignoring this error might "
                                        "result in the loss of master files. **");
    WorkspacePrompt prompt;

    struct Case
    {
        QMessageBox::StandardButton press; // NoButton: closed without a button
        UserPrompt::FileAnswer answer;
    };
    const Case cases[] = {
        {QMessageBox::Retry, UserPrompt::Retry},
        {QMessageBox::Ignore, UserPrompt::Ignore},
        {QMessageBox::Abort, UserPrompt::Abort},
        {QMessageBox::NoButton, UserPrompt::Abort},
    };
    bool first = true;
    for (const Case& c : cases) {
        int shown = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            ++shown;
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->parentWidget(), &window);
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->windowTitle(), title);
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
            ASSERT_TRUE(box->defaultButton());
            EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::Retry);
            if (first) {
                box->show();
                QCoreApplication::processEvents();
                uitest::saveScreenshot(*box, QStringLiteral("abort-retry-ignore"));
                box->hide();
                first = false;
            }
            if (c.press != QMessageBox::NoButton)
                box->button(c.press)->click();
        };
        EXPECT_EQ(prompt.abortRetryIgnore(title, text), c.answer) << int(c.press);
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(DialogPromptTest, WithoutAPromptAFailingFileOperationIsAbandoned)
{
    ASSERT_EQ(UserPrompt::installed(), nullptr);
    EXPECT_EQ(UserPrompt::askAbortRetryIgnore(QStringLiteral("t"), QStringLiteral("x")), UserPrompt::Abort);
    WorkspacePrompt prompt;
    UserPrompt::install(&prompt);
    m_runner.onExec = [](QDialog& dialog) { qobject_cast<QMessageBox*>(&dialog)->button(QMessageBox::Ignore)->click(); };
    EXPECT_EQ(UserPrompt::askAbortRetryIgnore(QStringLiteral("t"), QStringLiteral("x")), UserPrompt::Ignore);
    UserPrompt::install(nullptr);
}

} // namespace

// A long file pass's progress: a modal dialog over the main window whose
// Cancel button, clicked while the pass hands in its values, stops it.
TEST_F(DialogPromptTest, AFilePassProgressIsStoppedByItsCancelButton)
{
    QMainWindow window;
    window.resize(700, 500);
    MainWindowLink::setWindow(&window);
    WorkspacePrompt prompt;
    UserPrompt::install(&prompt);
    const std::unique_ptr<UserPrompt::Progress> progress = UserPrompt::startProgress(QStringLiteral("Moving files"), 40);
    UserPrompt::install(nullptr);
    ASSERT_TRUE(progress);
    auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("filePassProgress"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Moving files"));
    EXPECT_EQ(dialog->maximum(), 40);
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    int value = 0;
    for (; value < 40 && !progress->cancelled(); ++value) {
        if (value == 5) {
            // As if a second had passed: the next value shows the dialog,
            // and the one after lets the user's click through.
            dialog->setMinimumDuration(0);
            QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
        }
        progress->setValue(value);
    }
    EXPECT_TRUE(progress->cancelled());
    EXPECT_EQ(value, 7);
}

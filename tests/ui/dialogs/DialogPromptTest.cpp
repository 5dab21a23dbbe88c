// The installed prompt's Abort / Retry / Ignore question: a critical box
// over the main window with Retry as the default, each button its answer.
#include "../UiTestSupport.h"

#include "ui/dialogs/WorkspacePrompt.h"
#include "ui/base/MainWindowLink.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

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

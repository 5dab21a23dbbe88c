// The question about a file an import cannot copy: asked from a worker,
// carried to the GUI thread, shown as the program's critical message box
// with Abort, Retry and Ignore, and answered back to the waiting worker.
#include "../UiTestSupport.h"

#include "TaskTestSupport.h"

#include "library/import/ImportProblemMessage.h"
#include "ui/dialogs/DialogPrompt.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <thread>

namespace {

class ImportQuestionTest : public uitest::UiFixture
{
};

// The program's message boxes; the first-run folder choice is not asked.
class BoxPrompt : public DialogPrompt
{
public:
    bool chooseFolders(QString&, QString&) override { return false; }
};

TEST_F(ImportQuestionTest, TheWaitingWorkerGetsTheButtonPressedInTheBox)
{
    BoxPrompt prompt;
    UserPrompt::install(&prompt);
    QWidget window;
    window.setWindowTitle(QStringLiteral("ZandrelPro"));
    window.resize(900, 600);
    window.show();
    window.activateWindow();

    struct Case { QMessageBox::StandardButton press; int answer; };
    for (const Case& c : {Case{QMessageBox::Ignore, UserPrompt::Ignore}, Case{QMessageBox::Abort, UserPrompt::Abort},
                          Case{QMessageBox::Retry, UserPrompt::Retry}, Case{QMessageBox::NoButton, UserPrompt::Abort}}) {
        QString title;
        QString text;
        QStringList buttons;
        QString defaultButton;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_TRUE(box);
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons.append(button->text());
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            if (c.press == QMessageBox::Ignore)
                uitest::saveScreenshot(*box, QStringLiteral("import-problem-question"));
            if (c.press != QMessageBox::NoButton)
                box->button(c.press)->click();
        };
        std::atomic<int> answer{-1};
        std::thread worker([&answer] {
            ImportProblemMessage message(nullptr);
            message.m_title = QStringLiteral("Importing folder: Card");
            message.m_text = QStringLiteral("Unable to copy file to Library.\nIMG_0042.CR2");
            answer.store(message.exec());
        });
        EXPECT_TRUE(tasktest::waitUntil([&] { return answer.load() != -1; }, 10000));
        worker.join();
        EXPECT_EQ(answer.load(), c.answer);
        EXPECT_EQ(title, QStringLiteral("Importing folder: Card"));
        EXPECT_EQ(text, QStringLiteral("Unable to copy file to Library.\nIMG_0042.CR2"));
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Abort", "Ignore", "Retry"}));
        EXPECT_EQ(defaultButton, QStringLiteral("Retry"));
    }
    UserPrompt::install(nullptr);
}

} // namespace

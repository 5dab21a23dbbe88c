// The batch result dialog: its form, the text of a result, and its two
// buttons ("Go to files" hands the folder to the desktop and stays open).
#include "../../UITestSupport.h"

#include "app/controllers/batch/BatchProcessResult.h"
#include "ui/widgets/dialogs/BatchProcessResultDialog.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Catches the folders the program hands to the desktop's file browser.
class ResultFolderCatcher : public QObject
{
    Q_OBJECT
public:
    ResultFolderCatcher() { QDesktopServices::setUrlHandler("file", this, "openUrl"); }
    ~ResultFolderCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;

public slots:
    void openUrl(QUrl const& url) { urls << url; }
};

TEST(BatchProcessResultDialog, ShowsTheResultAndGoToFilesOpensTheFolderWithoutClosing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("out put");
    const BatchProcessResult result(folder, 5, 4);

    ResultFolderCatcher catcher;
    QWidget parent;
    BatchProcessResultDialog dialog(&parent);
    dialog.setResultDirectory(result.directory);
    dialog.setResultText(result.toString());

    Ui_BatchProcessResultDialog const& ui = dialog.form();
    EXPECT_EQ(dialog.objectName(), "BatchProcessResultDialog");
    EXPECT_EQ(dialog.windowTitle(), "Batch Merge");
    EXPECT_EQ(dialog.size(), QSize(400, 200));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(ui.resultTextBrowser->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(ui.resultTextBrowser->toPlainText(),
              "Results:\nFiles processed:4\nFiles not processed:1");
    EXPECT_EQ(ui.openDirPushButton->text(), "Go to files");
    EXPECT_EQ(ui.closePushButton->text(), "Close");
    for (QPushButton* b : {ui.openDirPushButton, ui.closePushButton}) {
        EXPECT_EQ(b->minimumSize(), QSize(120, 28));
        EXPECT_EQ(b->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }

    int rounds = 0;
    int result1 = -1;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(uitest::saveShot(&dialog, "hdr-batch-result-dialog.png"));
        // Twice: the dialog stays open after the first.
        QTest::mouseClick(ui.openDirPushButton, Qt::LeftButton);
        QTest::mouseClick(ui.openDirPushButton, Qt::LeftButton);
        rounds = catcher.urls.size();
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(ui.closePushButton, Qt::LeftButton);
    });
    result1 = dialog.exec();
    EXPECT_EQ(result1, int(QDialog::Accepted));
    EXPECT_EQ(rounds, 2);
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(folder));
    EXPECT_EQ(catcher.urls[0].toLocalFile(), folder);

    // The title bar's close ends it too.
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    EXPECT_EQ(catcher.urls.size(), 2);
}

} // namespace

#include "BatchResultDialogTest.moc"

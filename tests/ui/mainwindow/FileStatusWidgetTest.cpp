// The status bar's file strip over live versions: folder and name of the hot
// version with canonical paths as tool tips (absolute ones once the folder
// is gone), a rename noticed without a hotness change, the empty strip
// without a hot version, the small-interface font, names that look like
// markup shown literally, and the strip the main window's status bar holds.
#include "UserFolderFixture.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "common/TestSupport.h"
#include "ui/browser/grid/CImageCountWidget.h"
#include "ui/mainwindow/FileStatusWidget.h"
#include "ui/frame/TarvelMainWindow.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QTextDocument>

#include <memory>

namespace {

// What a rich tool tip shows.
QString shownText(const QString& toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

class FileStatusWidgetTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        uitest::UserFolderFixture::SetUp();
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(Version());
        uitest::UserFolderFixture::TearDown();
    }
};

TEST_F(FileStatusWidgetTest, NamesFolderAndFileOfTheHotVersion)
{
    FileStatusWidget strip;
    EXPECT_TRUE(strip.lblName->text().isEmpty());
    EXPECT_TRUE(strip.lblFolder->text().isEmpty());
    EXPECT_TRUE(strip.lblFolderIcon->isHidden());
    EXPECT_EQ(strip.widget->objectName(), QStringLiteral("widget"));

    const Version v = liveVersion(QStringLiteral("IMG_1.jpg"));
    ASSERT_TRUE(v);
    Commander::instance()->setHotness(v);
    const QString file = imagePath(QStringLiteral("IMG_1.jpg"));
    const QString folder = QFileInfo(file).absolutePath();
    EXPECT_EQ(strip.lblFolder->text(), QDir(folder).dirName());
    EXPECT_EQ(strip.lblName->text(), v->versionName());
    EXPECT_EQ(shownText(strip.lblFolder->toolTip()), QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(shownText(strip.lblFolderIcon->toolTip()), QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(shownText(strip.lblName->toolTip()), QFileInfo(file).canonicalFilePath());
    EXPECT_FALSE(strip.lblFolderIcon->isHidden());
    EXPECT_FALSE(strip.lblFolderIcon->pixmap(Qt::ReturnByValue).isNull());
    strip.resize(420, 24);
    uitest::saveScreenshot(strip, QStringLiteral("file-status-strip"));

    // A rename reaches the strip as a change notice of the version.
    v->versionItem.name = BString("<b>Harbour</b> & Co");
    strip.assetChanged(BaseAssetPtr(v.get()));
    EXPECT_EQ(strip.lblName->text(), QStringLiteral("<b>Harbour</b> & Co"));
    EXPECT_EQ(strip.lblName->textFormat(), Qt::PlainText);

    // The folder gone (an offline volume): the tool tips keep the absolute
    // paths.
    const QString moved = folder + QStringLiteral("-offline");
    ASSERT_TRUE(QDir().rename(folder, moved));
    strip.updateUi();
    EXPECT_EQ(shownText(strip.lblFolder->toolTip()), folder);
    EXPECT_EQ(shownText(strip.lblName->toolTip()), file);
    ASSERT_TRUE(QDir().rename(moved, folder));

    Commander::instance()->setHotness(Version());
    EXPECT_TRUE(strip.lblName->text().isEmpty());
    EXPECT_TRUE(strip.lblName->toolTip().isEmpty());
    EXPECT_TRUE(strip.lblFolder->text().isEmpty());
    EXPECT_TRUE(strip.lblFolderIcon->isHidden());
}

TEST_F(FileStatusWidgetTest, SmallInterfaceFontAndTheMainWindowsStrip)
{
    {
        FileStatusWidget strip;
        EXPECT_EQ(strip.font().pointSize(), 11);
    }
    globals->settings.setValue(QStringLiteral("/Preferences/Display/smallUI"), true);
    FileStatusWidget small;
    EXPECT_EQ(small.font().pointSize(), 9);
    globals->settings.remove(QStringLiteral("/Preferences/Display/smallUI"));

    TarvelMainWindow window;
    ASSERT_TRUE(window.statusBar());
    auto* strip = window.statusBar()->findChild<FileStatusWidget*>();
    ASSERT_TRUE(strip);
    const Version v = liveVersion(QStringLiteral("IMG_2.jpg"));
    Commander::instance()->setHotness(v);
    EXPECT_EQ(strip->lblName->text(), v->versionName());
}

} // namespace

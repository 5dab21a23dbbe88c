// The batch program from its command line to its files: four brackets of one
// folder (one with a frame of another size) given with "-b", a provided
// preset pressed, 16-bit TIFF with ".hdr" beside and auto-align by edges, the
// photos' folder as output, Process, and the result; then the same sets as
// JPEG. The files are read back with libtiff, libjpeg and pfstools.
#include "AppTestSupport.h"
#include "BatchOutputs.h"
#include "BracketFiles.h"
#include "RadianceFiles.h"

#include "app/HDRFrame.h"
#include "app/scene/sources/GroupEngine.h"
#include "ui/BatchProcessCore.h"
#include "ui/BatchProcessWindow.h"
#include "ui/BatchProcessWindowForm.h"
#include "ui/panels/BatchProcessControlPanel.h"
#include "ui/panels/BatchProcessControlPanelForm.h"
#include "ui/panels/PresetsAccordion.h"
#include "ui/panels/PresetsAccordionForm.h"
#include "ui/widgets/dialogs/BatchProcessResultDialog.h"
#include "ui/widgets/thumbs/PresetThumbnailItem.h"
#include "ui/widgets/thumbs/PresetsScene.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace hdrmain;

namespace {

QString shot(QString const& name)
{
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    return QStringLiteral(ZANDREL_SCREENSHOT_DIR) + "/" + name;
}

int trayCount(BatchProcessWindow* window)
{
    int n = 0;
    for (auto const& set : window->groupEngine()->groupThumbnails())
        n += set.size();
    return n;
}

TEST(BatchStartTest, FourBracketsToTiffRadianceAndJpeg)
{
    if (!uitest::havePfstools())
        GTEST_SKIP() << "pfstools not installed (scripts/setup-bench-deps)";
    useSourceSupportFiles();
    setWelcome("disabled");
    QTemporaryDir photos;
    QStringList files;
    for (int s = 1; s <= 4; ++s) {
        QTemporaryDir scratch;
        QStringList frames = brackettest::writeBracket(scratch.path(), {-2, 0, 2});
        if (s == 3)
            frames[1] = brackettest::writeBracket(scratch.path(), {0}, 300, 200).first();
        for (int f = 0; f < 3; ++f) {
            const QString target = photos.filePath(QString("set%1_%2.jpg").arg(s).arg(f + 1));
            ASSERT_TRUE(QFile::copy(frames[f], target));
            files << target;
        }
    }
    std::map<QString, QByteArray> sums;
    for (QString const& f : files)
        sums[f] = batchtest::fileChecksum(f);

    QStringList args{"-b"};
    args << files;
    CommandLine line(args);
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    auto* batch = static_cast<BatchProcessApplication*>(app.get());

    QStringList results, directories;
    BatchProcessCore::resultDialogRunner() = [&](BatchProcessResultDialog* dialog) {
        results << dialog->form().resultTextBrowser->toPlainText();
        directories << dialog->resultDirectory();
        dialog->show();
        QCoreApplication::processEvents();
        dialog->grab().save(shot(QString("hdr-batch-result-%1.png").arg(results.size())));
        return int(QDialog::Accepted);
    };
    BatchProcessControlPanel::folderQuery() = [&](QWidget*, QString& chosen) {
        chosen = photos.path();
        return true;
    };

    int stage = 0;
    bool sawProgress = false;
    ExternalOptimizationParams pressed;
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        BatchProcessWindow* window = batch->batchWindow();
        if (!window)
            return;
        BatchProcessControlPanel* panel = window->controlPanel();
        Ui_BatchProcessControlPanel* ui = panel->form();
        Ui_BatchProcessRightDockWidget* dock = window->rightDock()->form();
        PresetsScene* presets = panel->presetsAccordion()->presetsView()->presetsScene();
        if (clock.elapsed() > 200000) {
            ADD_FAILURE() << "stuck at stage " << stage << " with " << results.size() << " results, Process "
                          << (dock->processButton->isEnabled() ? "enabled" : "disabled") << ", " << trayCount(window)
                          << " in the tray, " << presets->providedItems().size() << " provided presets"
                          << (presets->isLoading() ? " (loading)" : "");
            app->mainFrame()->systemMenu()->button("m_close")->click();
            driver.stop();
            return;
        }
        if (!ui->processingWidget->isHidden() && stage >= 1 && !sawProgress) {
            sawProgress = true;
            window->window()->grab().save(shot("hdr-batch-running.png"));
        }
        if (stage == 0) {
            if (trayCount(window) < 12 || presets->providedItems().isEmpty() || presets->isLoading() ||
                !dock->processButton->isEnabled())
                return;
            ui->saveAsComboBox->setCurrentIndex(2);
            ui->saveFileCheckBox->setChecked(true);
            ui->autoAlignCheckBox->setChecked(true);
            // By edges: still frames of few long edges keep their scale.
            ui->methodComboBox->setCurrentIndex(0);
            ui->browsePushButton->click();
            panel->presetsAccordion()->form()->accordionToolButton->click();
            QCoreApplication::processEvents();
            PresetThumbnailItem* natural = nullptr;
            for (PresetThumbnailItem* item : presets->providedItems())
                if (item->name() == "Natural")
                    natural = item;
            if (!natural) {
                ADD_FAILURE() << "no provided preset \"Natural\"";
                stage = 9;
                return;
            }
            PresetsView* view = panel->presetsAccordion()->presetsView();
            view->ensureVisible(natural);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view->mapFromScene(natural->sceneBoundingRect().center()));
            QCoreApplication::sendPostedEvents(panel);
            pressed = panel->currentPreset();
            window->window()->grab().save(shot("hdr-batch-ready.png"));
            dock->processButton->click();
            stage = 1;
        } else if (stage == 1 && results.size() == 1 && dock->processButton->isEnabled()) {
            ui->saveAsComboBox->setCurrentIndex(0);
            ui->saveFileCheckBox->setChecked(false);
            dock->processButton->click();
            stage = 2;
        } else if ((stage == 2 && results.size() == 2 && dock->processButton->isEnabled()) || stage == 9) {
            stage = 3;
            driver.stop();
            app->mainFrame()->systemMenu()->button("m_close")->click();
        }
    });
    driver.start(20);
    EXPECT_EQ(app->run(), 0);
    ASSERT_EQ(stage, 3);
    EXPECT_TRUE(sawProgress);
    EXPECT_NE(pressed, ExternalOptimizationParams());

    ASSERT_EQ(results.size(), 2);
    for (QString const& r : results)
        EXPECT_EQ(r, "Results:\nFiles processed:3\nFiles not processed:1");
    EXPECT_EQ(directories, QStringList({photos.path(), photos.path()}));
    for (QString const& f : files)
        EXPECT_EQ(batchtest::fileChecksum(f), sums[f]) << f.toStdString();

    QDir out(photos.path());
    for (int s : {1, 2, 4}) {
        SCOPED_TRACE(s);
        const QString base = QString("set%1_1").arg(s);
        const batchtest::TiffFile tiff = batchtest::readTiff(out.filePath(base + ".tiff"));
        ASSERT_TRUE(tiff.read);
        EXPECT_EQ(tiff.bits, 16);
        EXPECT_EQ(tiff.samples, 3);
        EXPECT_EQ(tiff.width, 360u);
        EXPECT_EQ(tiff.height, 240u);
        for (uint16_t v : tiff.data)
            ASSERT_EQ(v % 256, 0);
        // The room brightens to the right; the window is brightest.
        EXPECT_LT(tiff.grey(20, 180), tiff.grey(170, 180));
        EXPECT_LT(tiff.grey(170, 180), tiff.grey(270, 60));
        QString why;
        EXPECT_TRUE(batchtest::radianceMatchesBracketScene(out.filePath(base + ".hdr"),
                                                           out.filePath(base + ".pfm"), 360, 240, 1.6, &why))
            << why.toStdString();
        // The photo itself is "<base>.jpg": the output takes the next name.
        const batchtest::JpegFile jpeg = batchtest::readJpeg(out.filePath(base + "-2.jpg"));
        ASSERT_TRUE(jpeg.read);
        EXPECT_EQ(jpeg.warnings, 0);
        EXPECT_EQ(QSize(jpeg.width, jpeg.height), QSize(360, 240));
    }
    for (char const* name : {"set3_1.tiff", "set3_1.hdr", "set3_1-2.jpg"})
        EXPECT_FALSE(QFileInfo::exists(out.filePath(name))) << name;
}

} // namespace

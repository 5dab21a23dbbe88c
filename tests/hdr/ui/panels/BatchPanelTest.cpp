// The batch window's right dock and control panel: the seconds slider, the
// output and alignment controls, the stored options, browsing for a folder,
// Process with its refusals, the reporter's progress display, and grouping
// by time refused for photos without a shooting time.
#include "../UITestSupport.h"
#include "TrayPhotos.h"

#include "app/base/HDRException.h"
#include "app/controllers/batch/BatchGroupEngineController.h"
#include "app/controllers/batch/BatchProcessController.h"
#include "app/controllers/batch/BatchProcessResult.h"
#include "app/tasks/ProgressEvent.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "ui/BatchProcessWindow.h"
#include "ui/BatchProcessWindowForm.h"
#include "ui/panels/BatchProcessControlPanel.h"
#include "ui/panels/BatchProcessControlPanelForm.h"
#include "ui/widgets/thumbs/ThumbnailGroupScene.h"
#include "ui/widgets/thumbs/ThumbnailGroupView.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace traytest;

namespace {

// Records what the panel asks of the tray.
class RecordingEngine : public GroupEngine
{
public:
    void setGroupBy(GroupBy mode, QVariant const& value) override { calls << qMakePair(int(mode), value.toUInt()); }
    void regroupBy(QVariant const& value) override { calls << qMakePair(-1, value.toUInt()); }
    QList<QList<HDRThumbnailImage>> groupThumbnails() override { return {}; }
    QList<QPair<int, unsigned>> calls;
};

struct StartCall
{
    bool aligned;
    int method;
    bool autoCrop;
    BatchProcessSaveInfo info;
    ExternalOptimizationParams preset;
};

class RecordingProcess : public BatchProcessController
{
public:
    void startBatchProcess(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& info) override
    {
        if (thrower)
            thrower();
        starts.push_back({false, -1, false, info, params});
    }
    void startBatchProcess(ExternalOptimizationParams const& params, BatchProcessSaveInfo const& info,
                           AlignEngineController::AlignMethod method, bool autoCrop) override
    {
        starts.push_back({true, int(method), autoCrop, info, params});
    }
    std::vector<StartCall> starts;
    std::function<void()> thrower;
};

QSettings store()
{
    return QSettings(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
}

void clearBatchOptions()
{
    QSettings s = store();
    s.remove(QStringLiteral("BatchOpt"));
    s.sync();
}

// The dock with its panel wired to recording controllers.
struct Dock
{
    RecordingEngine engine;
    BatchGroupEngineController grouping{&engine};
    RecordingProcess process;
    BatchProcessRightDockWidget dock;
    BatchProcessControlPanel* panel;
    Ui_BatchProcessControlPanel* ui;
    Ui_BatchProcessRightDockWidget* buttons;
    Dock() : panel(dock.controlPanel()), ui(panel->form()), buttons(dock.form())
    {
        panel->setBatchGroupEngineController(&grouping);
        panel->setBatchProcessController(&process);
        engine.calls.clear();
    }
};

TEST(BatchProcessControlPanel, SecondsSliderShowsItsTableAndRegroupsOnlyWhenLetGo)
{
    clearBatchOptions();
    Dock d;
    EXPECT_EQ(d.ui->lineEdit->text(), "1.0");
    EXPECT_EQ(d.ui->secPerGroupSlider->value(), 10);
    const std::vector<std::pair<int, QString>> table{{1, "0.1"},   {9, "0.9"},   {10, "1.3"}, {11, "1.7"},
                                                     {12, "2.0"},  {13, "2.3"},  {35, "9.7"}, {36, "10.0"},
                                                     {37, "10.0"}, {38, "11.0"}, {87, "60.0"}};
    for (auto const& [value, shown] : table) {
        d.ui->secPerGroupSlider->setValue(value);
        EXPECT_EQ(d.ui->lineEdit->text(), shown) << value;
    }
    // Value changes alone (keys, wheel) regroup nothing.
    EXPECT_TRUE(d.engine.calls.isEmpty());

    d.ui->groupByComboBox->setCurrentIndex(1);
    ASSERT_EQ(d.engine.calls.size(), 1);
    EXPECT_EQ(d.engine.calls.last(), qMakePair(1, 60000u));
    EXPECT_TRUE(d.ui->groupBySetWidget->isHidden());
    EXPECT_FALSE(d.ui->groupByTimeWidget->isHidden());

    d.ui->secPerGroupSlider->setValue(12);
    emit d.ui->secPerGroupSlider->sliderReleased();
    EXPECT_EQ(d.engine.calls.last(), qMakePair(-1, 2000u));
    // A page step regroups at the value it lands on: 12 + 17 = 29 shows 7.7.
    d.ui->secPerGroupSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(d.ui->lineEdit->text(), "7.7");
    EXPECT_EQ(d.engine.calls.last(), qMakePair(-1, 7700u));
    const int before = d.engine.calls.size();
    d.ui->secPerGroupSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(d.engine.calls.size(), before);

    d.ui->groupByComboBox->setCurrentIndex(0);
    EXPECT_EQ(d.engine.calls.last(), qMakePair(0, 3u));
    d.ui->photoCountComboBox->setCurrentIndex(3);
    EXPECT_EQ(d.engine.calls.last(), qMakePair(-1, 5u));
    EXPECT_FALSE(d.ui->groupBySetWidget->isHidden());
    EXPECT_TRUE(d.ui->groupByTimeWidget->isHidden());
}

TEST(BatchProcessControlPanel, OutputAndAlignmentControlsAndWhatProcessStarts)
{
    clearBatchOptions();
    Dock d;
    EXPECT_FALSE(d.ui->methodComboBox->isEnabled());
    EXPECT_FALSE(d.ui->autoCropCheckBox->isEnabled());
    d.ui->saveAsComboBox->setCurrentIndex(1);
    for (QWidget* w : {static_cast<QWidget*>(d.ui->label_5), static_cast<QWidget*>(d.ui->qualitySpinBox),
                       static_cast<QWidget*>(d.ui->qualitySlider)})
        EXPECT_TRUE(w->isHidden());
    d.ui->saveAsComboBox->setCurrentIndex(0);
    EXPECT_FALSE(d.ui->qualitySlider->isHidden());
    d.ui->qualitySpinBox->setValue(150);
    EXPECT_EQ(d.ui->qualitySlider->value(), 99);
    d.ui->qualitySlider->setValue(42);
    EXPECT_EQ(d.ui->qualitySpinBox->value(), 42);

    QTemporaryDir out;
    d.ui->pathLineEdit->setText(out.path());
    ExternalOptimizationParams natural;
    natural.setValue(ExternalOptimizationParams::CoarseContrast, 12);
    ExternalParamsApplyEvent apply(natural);
    QApplication::sendEvent(d.panel, &apply);
    EXPECT_EQ(d.panel->property("externalOptimizationParams").value<ExternalOptimizationParams>(), natural);

    d.ui->saveAsComboBox->setCurrentIndex(2);
    d.ui->saveFileCheckBox->setChecked(true);
    d.buttons->processButton->click();
    ASSERT_EQ(d.process.starts.size(), 1u);
    StartCall const& plain = d.process.starts.back();
    EXPECT_FALSE(plain.aligned);
    EXPECT_EQ(plain.preset, natural);
    EXPECT_EQ(plain.info.saveStyle, 2);
    EXPECT_EQ(plain.info.jpegQuality, 42);
    EXPECT_TRUE(plain.info.isSaveFile);
    EXPECT_EQ(plain.info.directory, out.path());
    // Nothing was posted yet: Cancel and Process wait for the reporter.
    EXPECT_FALSE(d.buttons->processButton->isEnabled());
    EXPECT_FALSE(d.buttons->cancelPushButton->isEnabled());
    d.panel->reporter()->forceEnd();
    EXPECT_TRUE(d.buttons->processButton->isEnabled());

    d.ui->autoAlignCheckBox->setChecked(true);
    EXPECT_TRUE(d.ui->methodComboBox->isEnabled());
    d.ui->methodComboBox->setCurrentIndex(1);
    d.ui->autoCropCheckBox->setChecked(true);
    ExternalParamsUnapplyEvent unapply;
    QApplication::sendEvent(d.panel, &unapply);
    d.buttons->processButton->click();
    ASSERT_EQ(d.process.starts.size(), 2u);
    StartCall const& aligned = d.process.starts.back();
    EXPECT_TRUE(aligned.aligned);
    EXPECT_EQ(aligned.method, int(AlignEngineController::FeatureBased));
    EXPECT_TRUE(aligned.autoCrop);
    EXPECT_EQ(aligned.preset, ExternalOptimizationParams());

    // What was started is what the next start shows.
    Dock next;
    EXPECT_EQ(next.ui->saveAsComboBox->currentText(), "16 bit TIFF");
    EXPECT_EQ(next.ui->qualitySlider->value(), 42);
    EXPECT_TRUE(next.ui->saveFileCheckBox->isChecked());
    EXPECT_TRUE(next.ui->autoAlignCheckBox->isChecked());
    EXPECT_TRUE(next.ui->autoCropCheckBox->isEnabled());
    EXPECT_EQ(next.ui->methodComboBox->currentIndex(), 1);
}

TEST(BatchProcessControlPanel, StoredOptionsFallBackOneByOne)
{
    struct Case
    {
        char const* name;
        std::vector<std::pair<char const*, char const*>> stored;
        std::function<void(Ui_BatchProcessControlPanel*)> check;
    };
    const std::vector<Case> cases{
        {"first start", {}, [](Ui_BatchProcessControlPanel* ui) {
             EXPECT_EQ(ui->saveAsComboBox->currentText(), "JPEG");
             EXPECT_EQ(ui->qualitySpinBox->value(), 80);
             EXPECT_EQ(ui->photoCountComboBox->currentText(), "3");
             EXPECT_EQ(ui->groupByComboBox->currentIndex(), 0);
             EXPECT_EQ(ui->methodComboBox->currentIndex(), 0);
             EXPECT_FALSE(ui->autoAlignCheckBox->isChecked());
             EXPECT_FALSE(ui->autoCropCheckBox->isChecked());
             EXPECT_FALSE(ui->saveFileCheckBox->isChecked());
         }},
        {"count without item", {{"PhotoCount", "12"}}, [](Ui_BatchProcessControlPanel* ui) {
             EXPECT_EQ(ui->photoCountComboBox->currentText(), "3");
         }},
        {"count 7, time", {{"PhotoCount", "7"}, {"IsGroupBySets", "0"}}, [](Ui_BatchProcessControlPanel* ui) {
             EXPECT_EQ(ui->photoCountComboBox->currentText(), "7");
             EXPECT_EQ(ui->groupByComboBox->currentIndex(), 1);
             EXPECT_TRUE(ui->groupBySetWidget->isHidden());
         }},
        {"quality as a word", {{"JPEGQuality", "high"}}, [](Ui_BatchProcessControlPanel* ui) {
             EXPECT_EQ(ui->qualitySpinBox->value(), 1);
             EXPECT_EQ(ui->qualitySlider->value(), 1);
         }},
        {"align as true", {{"IsAutoAlign", "true"}}, [](Ui_BatchProcessControlPanel* ui) {
             EXPECT_FALSE(ui->autoAlignCheckBox->isChecked());
             EXPECT_FALSE(ui->methodComboBox->isEnabled());
         }},
        {"style of another case", {{"SaveStyle", "8 Bit TIFF"}}, [](Ui_BatchProcessControlPanel* ui) {
             EXPECT_EQ(ui->saveAsComboBox->currentText(), "JPEG");
             EXPECT_FALSE(ui->qualitySlider->isHidden());
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        clearBatchOptions();
        {
            QSettings s = store();
            s.beginGroup(QStringLiteral("BatchOpt"));
            for (auto const& [key, value] : c.stored)
                s.setValue(QLatin1String(key), QLatin1String(value));
        }
        BatchProcessControlPanel panel;
        c.check(panel.form());
    }
}

TEST(BatchProcessControlPanel, OutputFolderStartsAtPicturesAndBrowsing)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    Dock d;
    EXPECT_EQ(d.ui->pathLineEdit->text(), pictures);
    EXPECT_EQ(store().value("BatchBrowsePath").toString(), pictures);

    QTemporaryDir chosen;
    struct Answer
    {
        bool accepted;
        QString path;
        QString shown;
    };
    const std::vector<Answer> answers{
        {true, chosen.path(), chosen.path()},
        {false, QStringLiteral("/ignored"), chosen.path()},
        // An accepted dialog with no path falls back to the stored folder.
        {true, QString(), chosen.path()},
    };
    auto saved = BatchProcessControlPanel::folderQuery();
    for (Answer const& a : answers) {
        BatchProcessControlPanel::folderQuery() = [&a](QWidget*, QString& path) {
            path = a.path;
            return a.accepted;
        };
        d.ui->browsePushButton->click();
        EXPECT_EQ(d.ui->pathLineEdit->text(), a.shown);
    }
    BatchProcessControlPanel::folderQuery() = saved;
    EXPECT_EQ(store().value("BatchBrowsePath").toString(), chosen.path());

    // An empty field starts nothing and leaves the dock idle, with the
    // field in focus.
    d.dock.show();
    QApplication::setActiveWindow(&d.dock);
    d.ui->pathLineEdit->clear();
    QSignalSpy ended(d.panel->reporter(), &BatchProcessReporter::processEnded);
    d.buttons->processButton->click();
    EXPECT_TRUE(d.process.starts.empty());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(d.buttons->processButton->isEnabled());
    EXPECT_TRUE(d.buttons->cancelPushButton->isEnabled());
    EXPECT_TRUE(d.ui->pathLineEdit->hasFocus());
}

TEST(BatchProcessControlPanel, AStartThatThrowsLeavesTheDockIdleAndSaysWhy)
{
    uitest::AnsweringPrompt prompt;
    Dock d;
    d.ui->pathLineEdit->setText(QDir::tempPath());
    d.process.thrower = [] { throw LogicException(QStringLiteral("empty images")); };
    d.buttons->processButton->click();
    EXPECT_TRUE(d.buttons->processButton->isEnabled());
    EXPECT_TRUE(d.buttons->cancelPushButton->isEnabled());
    EXPECT_EQ(d.buttons->stackedWidget->currentIndex(), 0);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().contains("no photos")) << prompt.messages.first().toStdString();

    d.process.thrower = [] { throw std::runtime_error("disk on fire"); };
    d.buttons->processButton->click();
    EXPECT_TRUE(d.buttons->processButton->isEnabled());
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_TRUE(prompt.messages.last().contains("disk on fire"));

    BatchProcessControlPanel bare;
    EXPECT_THROW(bare.startProcess(), LogicException);
    EXPECT_THROW(bare.setBatchProcessController(nullptr), InvalidArgumentException);
    EXPECT_THROW(bare.setBatchGroupEngineController(nullptr), InvalidArgumentException);
}

TEST(BatchProcessReporter, ProgressEventsDriveTheDockAndTheToolBar)
{
    Dock d;
    d.dock.show();
    BatchProcessReporter* reporter = d.panel->reporter();
    QSignalSpy enabled(reporter, &BatchProcessReporter::processEnabled);
    QSignalSpy cancelled(reporter, &BatchProcessReporter::tryCancelled);
    EXPECT_TRUE(d.ui->processingWidget->isHidden());

    const QString path = QStringLiteral("/some/rather/long/folder/of/photos/IMG_0001.JPG");
    SequenceProgressEvent started(SequenceProgressEvent::PieceStartedType, 3, 0, 4, path);
    QApplication::sendEvent(reporter, &started);
    EXPECT_FALSE(d.ui->processingWidget->isHidden());
    EXPECT_FALSE(d.ui->stopNextLabel->isHidden());
    EXPECT_EQ(d.buttons->stackedWidget->currentIndex(), 1);
    EXPECT_EQ(d.ui->progressBar->value(), 4);
    EXPECT_EQ(d.ui->currentCountLabel->text(), "0/3");
    const QString shown = d.ui->currentFileLabel->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(d.ui->currentFileLabel->fontMetrics().horizontalAdvance(shown), d.ui->currentFileLabel->width());
    ASSERT_EQ(enabled.count(), 1);
    EXPECT_TRUE(enabled.at(0).at(0).toBool());

    ProgressEvent changed(ProgressEvent::ChangedType, 20, path);
    QApplication::sendEvent(reporter, &changed);
    EXPECT_EQ(d.ui->progressBar->value(), 20);
    SequenceProgressEvent finished(SequenceProgressEvent::PieceFinishedType, 3, 1, 33, path);
    QApplication::sendEvent(reporter, &finished);
    EXPECT_EQ(d.ui->currentCountLabel->text(), "1/3");
    EXPECT_EQ(d.ui->progressBar->value(), 33);

    d.buttons->stopPushButton->click();
    EXPECT_FALSE(d.buttons->stopPushButton->isEnabled());
    EXPECT_EQ(cancelled.count(), 1);
    ProgressEvent stop(ProgressEvent::CancelledType, 0, QString());
    QApplication::sendEvent(reporter, &stop);
    EXPECT_TRUE(d.ui->processingWidget->isHidden());
    EXPECT_EQ(d.buttons->stackedWidget->currentIndex(), 0);
    EXPECT_TRUE(d.buttons->stopPushButton->isEnabled());
    EXPECT_FALSE(enabled.last().at(0).toBool());
}

TEST(BatchProcessWindow, TimeGroupingOfPhotosWithoutTimesFallsBackToSets)
{
    uitest::AnsweringPrompt prompt;
    clearBatchOptions();
    BatchProcessWindow window;
    window.resize(780, 640);
    BatchProcessControlPanel* panel = window.controlPanel();
    ThumbnailGroupScene* scene = window.groupView()->groupScene();
    BatchGroupEngineController grouping(window.groupEngine());
    panel->setBatchGroupEngineController(&grouping);
    ASSERT_TRUE(deliver(*scene, trayPhoto(1, 0)));
    ASSERT_TRUE(deliver(*scene, trayPhoto(2)));
    ASSERT_TRUE(deliver(*scene, trayPhoto(3, 500)));
    ASSERT_TRUE(deliver(*scene, trayPhoto(4, 9000)));
    EXPECT_EQ(trayIds(*scene), Sets({{1, 2, 3}, {4}}));

    panel->form()->groupByComboBox->setCurrentIndex(1);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages.first(),
              "Some photos do not have time information. Please choose another grouping option");
    EXPECT_EQ(panel->form()->groupByComboBox->currentIndex(), 0);
    EXPECT_FALSE(panel->form()->groupBySetWidget->isHidden());
    EXPECT_TRUE(panel->form()->groupByTimeWidget->isHidden());
    EXPECT_EQ(scene->groupingMode(), GroupEngine::GroupBySets);
    EXPECT_EQ(trayIds(*scene), Sets({{1, 2, 3}, {4}}));
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(uitest::saveShot(&window, "hdr-batch-window-four-photos.png"));
}

TEST(BatchProcessNotifiee, ARunEndedByAFailureOutsideTheSetsEndsTheDisplay)
{
    uitest::AnsweringPrompt prompt;
    Dock d;
    QList<BatchProcessResult> shown;
    BatchProcessNotifiee notifiee(d.panel->processReporter(),
                                  [&](QWidget* parent, BatchProcessResult const& r) {
                                      EXPECT_EQ(parent, &d.dock);
                                      shown << r;
                                  });
    notifiee.setResultParentWidget(&d.dock);
    SequenceProgressEvent started(SequenceProgressEvent::PieceStartedType, 2, 0, 0, QString());
    QApplication::sendEvent(d.panel->reporter(), &started);
    ASSERT_EQ(d.buttons->stackedWidget->currentIndex(), 1);
    notifiee.onExceptionOccurred(QStringLiteral("out of memory"));
    EXPECT_EQ(d.buttons->stackedWidget->currentIndex(), 0);
    EXPECT_TRUE(d.ui->processingWidget->isHidden());
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().contains("out of memory"));

    QApplication::sendEvent(d.panel->reporter(), &started);
    notifiee.onInterrupted();
    EXPECT_EQ(d.buttons->stackedWidget->currentIndex(), 0);
    EXPECT_EQ(prompt.messages.size(), 2);

    notifiee.onRanToCompletion(BatchProcessResult("/out", 2, 1).boxed());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().processedCount, 1u);
    EXPECT_EQ(shown.first().directory, "/out");
}

} // namespace

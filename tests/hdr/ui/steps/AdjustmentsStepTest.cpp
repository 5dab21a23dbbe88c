// The adjustments step and its panel over a generated bracket: the compose
// passes, what each control asks for, the presets, the radiance file, the
// hand-over to fine-tuning, the way back, the dropper, and a seeded run of
// all of them while the thumbnails load.
#include "AdjustmentsRig.h"
#include "BracketFiles.h"
#include "PresetsRig.h"
#include "RadianceFiles.h"
#include "ScopedToolFolders.h"
#include "../UITestSupport.h"

#include "app/CacheManager.h"
#include "app/ComposeEvent.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"
#include "app/controllers/adjust/AdjustmentsComposeControllers.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/adjust/AsyncAdjustmentsEngineController.h"
#include "app/controllers/adjust/PresetThumbnailLoader.h"
#include "app/controllers/merge/ComposeEngineController.h"
#include "app/images/CancellableFile.h"
#include "app/images/ComposedDataSet.h"
#include "app/images/HDRImageReader.h"
#include "app/options/ExternalOptimizationParams.h"
#include "app/scene/phases/AdjustmentsHDRImageScenePivot.h"
#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/sources/Navigator.h"
#include "app/tools/ColorPickerTool.h"
#include "app/tools/PanTool.h"
#include "core/state/Globals.h"
#include "ui/panels/AdjustmentsControlPanel.h"
#include "ui/panels/AdjustmentsControlPanelForm.h"
#include "ui/panels/PresetsAccordion.h"
#include "ui/panels/PresetsAccordionForm.h"
#include "ui/steps/AdjustmentsCore.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/widgets/dialogs/PresetSaveDialog.h"
#include "ui/widgets/dialogs/PresetSaveDialogForm.h"
#include "ui/widgets/thumbs/PresetThumbnailItem.h"
#include "ui/widgets/thumbs/PresetsScene.h"
#include "ui/widgets/controls/StatusBar.h"

#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

TEST(AdjustmentsComposeGrid, BestSizeFitsTheViewerLessItsMargin)
{
    struct Case
    {
        QSize source;
        QRect viewer;
        QSize best;
        bool fullSize;
    };
    for (Case const& c : {Case{{360, 240}, {0, 0, 300, 300}, {260, 173}, false},
                          Case{{240, 360}, {0, 0, 300, 300}, {173, 260}, false},
                          Case{{100, 50}, {0, 0, 1000, 1000}, {960, 480}, false},
                          Case{{360, 240}, {0, 0, 500, 0}, {360, 240}, true},
                          Case{{360, 240}, QRect(), {360, 240}, true},
                          Case{{360, 0}, {0, 0, 300, 300}, {360, 0}, true}}) {
        bool fullSize = true;
        EXPECT_EQ(Private::ComposeAsyncTask::calculateBestSize(c.source, c.viewer, fullSize), c.best)
            << c.source.width() << "x" << c.source.height() << " in " << c.viewer.width() << "x" << c.viewer.height();
        EXPECT_EQ(fullSize, c.fullSize);
    }
}

QList<HDRImage> readBracket(QString const& folder, int width = 360, int height = 240)
{
    QList<HDRImage> images;
    for (QString const& path : brackettest::writeBracket(folder, {-2, 0, 2}, width, height)) {
        HDRImageReader reader;
        CancellableFile file(path);
        images << reader.read(&file);
    }
    return images;
}

ComposeOptions defaultComposeOptions()
{
    ComposeOptions options;
    options.setDefaultCCFFile();
    return options;
}

// The first pass on a viewer grid, then again at full size; without a
// viewer the first pass is already full size and the second hands it on.
TEST(AdjustmentsComposePasses, SecondPassComposesOnlyWhenTheFirstWasReduced)
{
    QTemporaryDir dir;
    const QList<HDRImage> images = readBracket(dir.path());
    const QScopedPointer<ProgressDelegate> none;
    Private::ComposeAsyncTask reduced(images, defaultComposeOptions(), QList<ImageMasks>(), QRect(0, 0, 200, 200));
    ASSERT_TRUE(reduced.next());
    std::unique_ptr<ComposedPhaseImages> first(reduced.onRunning(none).value<ComposedPhaseImages*>());
    ASSERT_TRUE(first);
    std::unique_ptr<AdjustmentsInitializedPhaseImage> firstInitialized(first->m_initialized);
    std::unique_ptr<PhaseImage> firstOptimized(first->m_optimized);
    EXPECT_EQ(firstOptimized->image().imageSize(), QSize(360, 240)) << "tone-mapped at the photo's size";
    EXPECT_FALSE(firstOptimized->image().isHDRImage());
    ASSERT_TRUE(reduced.next());
    const QVariant secondValue = reduced.onRunning(none);
    ASSERT_EQ(secondValue.userType(), qMetaTypeId<ComposedPhaseImages*>());
    std::unique_ptr<ComposedPhaseImages> second(secondValue.value<ComposedPhaseImages*>());
    std::unique_ptr<AdjustmentsInitializedPhaseImage> secondInitialized(second->m_initialized);
    std::unique_ptr<PhaseImage> secondOptimized(second->m_optimized);
    EXPECT_EQ(secondInitialized->sourceSize(), QSize(360, 240));
    EXPECT_FALSE(reduced.next());

    Private::ComposeAsyncTask full(images, defaultComposeOptions(), QList<ImageMasks>(), QRect(0, 0, 500, 0));
    ASSERT_TRUE(full.next());
    std::unique_ptr<ComposedPhaseImages> only(full.onRunning(none).value<ComposedPhaseImages*>());
    std::unique_ptr<AdjustmentsInitializedPhaseImage> onlyInitialized(only->m_initialized);
    std::unique_ptr<PhaseImage> onlyOptimized(only->m_optimized);
    ASSERT_TRUE(full.next());
    const QVariant kept = full.onRunning(none);
    ASSERT_EQ(kept.userType(), qMetaTypeId<ComposedDataSet>());
    EXPECT_TRUE(kept.value<ComposedDataSet>().isValid());
    // The kept data set renders as the full-size pass rendered it.
    EXPECT_TRUE(uitest::samePixels(
        ImageOptimizeEngine().optimize(kept.value<ComposedDataSet>(), QSize(360, 240), OptimizationOptions()),
        onlyOptimized->image()));
    // The reduced grid renders differently from the full one.
    EXPECT_FALSE(uitest::samePixels(firstOptimized->image(), onlyOptimized->image()));
    EXPECT_TRUE(uitest::samePixels(secondOptimized->image(), onlyOptimized->image()));
}

// Counts the CollectEvents step 1 would receive.
class CollectCounter : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == CollectEvent) {
            ++collected;
            return true;
        }
        return QObject::event(e);
    }
    int collected = 0;
};

class AdjustmentsStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Curves from the source tree; home and presets of the test's own.
        Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        step = new AdjustmentsNavigateItem;
        fineTune = new FineTuneNavigateItem;
        navigator = std::make_unique<Navigator>(QList<NavigateItem*>{step, fineTune});
        pages.reset(navigator->stackedWidget());
        step->dock()->setNavigator(navigator.get());
        pages->resize(1200, 820);
        pages->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pages.get()));
        images = readBracket(dir.path());
    }
    void TearDown() override
    {
        AdjustmentsControlPanel::saveFileQuery() = savedFileQuery;
        AdjustmentsNavigateItem::screenSize() = savedScreenSize;
        uitest::settleAdjustments(panel());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        navigator.reset();
        pages.reset();
        CacheManager& cache = CacheManager::getInstance();
        cache.lock();
        cache.stepValue = 5;
        cache.unlock();
    }
    AdjustmentsControlPanel* panel() const { return step->window().controlPanel(); }
    Ui_AdjustmentsControlPanel* ui() const { return panel()->form(); }
    PresetsScene* presets() const { return panel()->presetsAccordion()->presetsView()->presetsScene(); }
    // What step 1 does on Process: the quick preview into this step's pivot,
    // the entry, then the posted hand-over.
    void arrive(QObject* reply = nullptr)
    {
        {
            std::unique_ptr<ComposeEngineController> quick(ComposeEngineController::acquireNonDialog(step->phasePivot()));
            quick->compose(images, defaultComposeOptions(), QList<ImageMasks>());
        }
        step->afterForwardNavigateIn();
        QCoreApplication::postEvent(step, new ComposeEvent(images, defaultComposeOptions(), QList<ImageMasks>(), reply));
        QCoreApplication::sendPostedEvents(step);
    }
    bool settle() { return uitest::settleAdjustments(panel()) && uitest::settlePresets(presets()); }
    // The preview the panel's values give, rendered directly.
    HDRImage expectedPreview(bool sixteenBit = false) const
    {
        const QSize size = panel()->optimizationRect().isValid() ? panel()->optimizationRect().size() : QSize(360, 240);
        HDRImage image = ImageOptimizeEngine().optimize(*step->core()->dataSet(), size, panel()->optimizationOptions(),
                                                        nullptr, sixteenBit);
        if (panel()->appliesWhiteBalance())
            image = ImageWhiteBalanceEngine().apply(image, panel()->whiteBalanceOptions(), nullptr);
        if (panel()->vibrancy() != 0)
            image = ImageVibrancyEngine().apply(image, panel()->vibrancy(), nullptr);
        return image;
    }
    unsigned int topPhase() const { return step->phasePivot()->topPhase()->phase(); }
    // A slider moved and released by the user.
    void release(QSlider* slider, int value)
    {
        slider->setSliderDown(true);
        slider->setValue(value);
        slider->setSliderDown(false);
    }

    testsupport::ApplicationFont font{testsupport::fixtureFont(9)};
    uitest::ScopedToolFolders folders;
    uitest::AnsweringPrompt prompt;
    AdjustmentsControlPanel::SaveFileQuery savedFileQuery = AdjustmentsControlPanel::saveFileQuery();
    AdjustmentsNavigateItem::ScreenSize savedScreenSize = AdjustmentsNavigateItem::screenSize();
    QTemporaryDir settings, dir;
    QList<HDRImage> images;
    AdjustmentsNavigateItem* step = nullptr;
    FineTuneNavigateItem* fineTune = nullptr;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<HDRStackedWidget> pages;
};

// The step built with the program's German translation installed first, as
// the start-up does.
class AdjustmentsStepGermanTest : public AdjustmentsStepTest
{
protected:
    AdjustmentsStepGermanTest()
    {
        loaded = german.load(QStringLiteral(":/resources/translations/locale/hdr_de.qm"));
        QCoreApplication::installTranslator(&german);
    }
    ~AdjustmentsStepGermanTest() override { QCoreApplication::removeTranslator(&german); }

    QTranslator german;
    bool loaded = false;
};

TEST_F(AdjustmentsStepGermanTest, PanelDockPresetsAndRefusalsSpeakGerman)
{
    ASSERT_TRUE(loaded);
    arrive();
    ASSERT_TRUE(settle());
    Ui_AdjustmentsControlPanel& form = *ui();
    EXPECT_EQ(form.label->text(), "Schritt 2: HDR-Anpassungen");
    EXPECT_EQ(form.bwPushButton->text(), "S&&W");
    EXPECT_EQ(form.droperPushButton->toolTip(), "Pipette");
    EXPECT_EQ(form.naturalDetail_com->itemText(1), "Kreative Details");
    EXPECT_EQ(step->dock()->createHDRFileButton()->text(), "HDR-Datei erstellen");
    EXPECT_EQ(step->dock()->processButton()->text(), "Verarbeiten");
    PresetsAccordion* accordion = panel()->presetsAccordion();
    EXPECT_EQ(accordion->form()->accordionToolButton->text(), "Vorgaben");
    QStringList actions;
    for (QAction* action : accordion->form()->optPushButton->menu()->actions())
        actions << action->text();
    EXPECT_EQ(actions, (QStringList{"Speichern", "Laden", QString::fromUtf8("Löschen"), QString::fromUtf8("Zurücksetzen")}));
    PresetSaveDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Vorgabe speichern");
    EXPECT_EQ(dialog.form()->label->text(), "Name der Vorgabe:");
    EXPECT_EQ(dialog.form()->pushButton_2->text(), "Abbrechen");
    EXPECT_EQ(presets()->refusedPresetName("../x"),
              QString::fromUtf8("Ein Vorgabename darf weder „/“ noch „\\“ enthalten."));
    EXPECT_EQ(presets()->refusedPresetName(""), "Der Name der Vorgabe ist leer.");
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr-adjustments-de.png"));
}

TEST_F(AdjustmentsStepTest, ArrivalComposesInTheBackgroundWhileThePanelWaits)
{
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
    CollectCounter stepOne;
    arrive(&stepOne);
    EXPECT_TRUE(panel()->hasPendingTask());
    EXPECT_FALSE(panel()->isEnabled());
    for (QPushButton* button : {step->dock()->backButton(), step->dock()->processButton(),
                                step->dock()->createHDRFileButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(CacheManager::getInstance().stepValue, 3);
    ASSERT_TRUE(settle());
    EXPECT_EQ(stepOne.collected, 1);
    EXPECT_TRUE(panel()->isEnabled());
    EXPECT_TRUE(step->dock()->processButton()->isEnabled());
    EXPECT_EQ(topPhase(), AdjustmentsPhases::Optimized);
    EXPECT_TRUE(step->core()->dataSet()->isValid());
    EXPECT_EQ(presets()->providedItems().size(), 6) << "the program's provided presets";
    EXPECT_TRUE(uitest::samePixels(step->phasePivot()->current(), ImageOptimizeEngine().optimize(
                                                                      *step->core()->dataSet(), QSize(360, 240),
                                                                      OptimizationOptions(), nullptr, false)));
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr-adjustments-step.png"));

    // Without a reply object nothing is collected.
    arrive();
    ASSERT_TRUE(settle());
    EXPECT_EQ(stepOne.collected, 1);
    // A hand-over while a task is pending is refused and told.
    release(ui()->contrastSlider, 30);
    ASSERT_TRUE(panel()->hasPendingTask());
    prompt.messages.clear();
    QCoreApplication::postEvent(step, new ComposeEvent(images, defaultComposeOptions(), QList<ImageMasks>(), nullptr));
    QCoreApplication::sendPostedEvents(step);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "Compose optimization must called when reset");
}

// Each control's request, and what is rendered once the panel is idle.
TEST_F(AdjustmentsStepTest, ControlsRequestRendersByTheirRules)
{
    arrive();
    ASSERT_TRUE(settle());
    struct Case
    {
        const char* name;
        std::function<void()> act;
        bool request;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"the same value again", [&] { release(ui()->contrastSlider, 0); }, false, [] {}},
        {"contrast", [&] { release(ui()->contrastSlider, 40); }, true,
         [&] { EXPECT_EQ(panel()->optimizationOptions().coarseContrast(), 40); }},
        {"a value while a task runs is stored only",
         [&] {
             release(ui()->shadowsSlider, 25);
             release(ui()->highlightsSlider, -20);
         },
         true, [&] { EXPECT_EQ(panel()->optimizationOptions().coarseHighlight(), -20); }},
        {"temperature checks White Balance",
         [&] { release(ui()->temperatureSlider, 5000); }, true,
         [&] {
             EXPECT_TRUE(ui()->whiteBalanceCheckBox->isChecked());
             EXPECT_EQ(panel()->whiteBalanceOptions().temperature(), 5000);
             EXPECT_TRUE(panel()->appliesWhiteBalance());
         }},
        {"vibrancy", [&] { release(ui()->vibrancySlider, 35); }, true, [&] { EXPECT_EQ(panel()->vibrancy(), 35); }},
        {"B&W", [&] { ui()->bwPushButton->click(); }, true,
         [&] {
             EXPECT_FALSE(ui()->colorPushButton->isChecked());
             EXPECT_FALSE(panel()->appliesWhiteBalance()) << "B&W renders without white balance";
             for (QWidget* control : std::initializer_list<QWidget*>{ui()->whiteBalanceCheckBox, ui()->droperPushButton,
                                                                     ui()->autoPushButton, ui()->vibrancySlider,
                                                                     ui()->temperatureSlider, ui()->tine_slider})
                 EXPECT_FALSE(control->isEnabled());
             EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr-adjustments-bw.png"));
         }},
        {"B&W unchecked by itself stays checked", [&] { ui()->bwPushButton->click(); }, false,
         [&] { EXPECT_TRUE(ui()->bwPushButton->isChecked()); }},
        {"Color", [&] { ui()->colorPushButton->click(); }, true,
         [&] {
             EXPECT_FALSE(ui()->bwPushButton->isChecked());
             EXPECT_TRUE(ui()->vibrancySlider->isEnabled());
         }},
        {"Creative detail", [&] { ui()->naturalDetail_com->setCurrentIndex(1); }, true,
         [&] {
             EXPECT_EQ(ui()->stackedWidget->currentIndex(), 1);
             EXPECT_EQ(panel()->optimizationOptions().mode(), 1);
             EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr-adjustments-creative.png"));
         }},
        {"strength", [&] { release(ui()->strengthSlider_2, 60); }, true,
         [&] { EXPECT_EQ(panel()->optimizationOptions().strength(), 60); }},
        {"Reset keeps Creative detail", [&] { ui()->resetPushButton->click(); }, true,
         [&] {
             EXPECT_EQ(panel()->optimizationOptions().mode(), 1);
             EXPECT_EQ(ui()->stackedWidget->currentIndex(), 1);
             EXPECT_EQ(ui()->blockSlider_3->value(), 8);
             EXPECT_EQ(ui()->strengthSlider_2->value(), 20);
             EXPECT_EQ(ui()->contrastSlider->value(), 0);
             EXPECT_FALSE(ui()->whiteBalanceCheckBox->isChecked());
         }},
        {"Preview off shows the composed image", [&] { ui()->previewResultsCheckBox->click(); }, false,
         [&] {
             EXPECT_EQ(topPhase(), PhaseHDRImageScenePivot::Initialized);
             EXPECT_FALSE(ui()->scrollArea->isEnabled());
             EXPECT_FALSE(ui()->presetWidget->isEnabled());
         }},
        {"Preview on renders once", [&] { ui()->previewResultsCheckBox->click(); }, true,
         [&] { EXPECT_EQ(topPhase(), AdjustmentsPhases::Optimized); }},
    };
    for (Case const& c : cases) {
        c.act();
        EXPECT_EQ(panel()->hasPendingTask(), c.request) << c.name;
        EXPECT_EQ(panel()->isEnabled(), !c.request) << c.name;
        ASSERT_TRUE(settle()) << c.name;
        c.check();
        // What was stored while a task ran is shown by the next request only.
        if (topPhase() == AdjustmentsPhases::Optimized && c.request
            && std::string(c.name).find("while") == std::string::npos) {
            EXPECT_TRUE(uitest::samePixels(step->phasePivot()->current(), expectedPreview())) << c.name;
        }
    }

    // Arriving again after White Balance was checked: unchecked, and nothing
    // runs before the compose starts.
    release(ui()->temperatureSlider, 4000);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(ui()->whiteBalanceCheckBox->isChecked());
    step->afterForwardNavigateIn();
    EXPECT_FALSE(ui()->whiteBalanceCheckBox->isChecked());
    EXPECT_FALSE(panel()->hasPendingTask());
    EXPECT_EQ(ui()->naturalDetail_com->currentIndex(), 0);
    EXPECT_EQ(ui()->temperatureSlider->value(), 6500);
    ASSERT_TRUE(settle());
}

// A preset chosen in the list reaches the panel as an event; saving reads
// the panel's values.
TEST_F(AdjustmentsStepTest, PresetsApplyToAndSaveFromThePanel)
{
    arrive();
    ASSERT_TRUE(settle());
    ExternalOptimizationParams creative;
    creative.setValue(ExternalOptimizationParams::Mode, 1);
    creative.setValue(ExternalOptimizationParams::LocalToneStrength, 45);
    creative.setValue(ExternalOptimizationParams::LocalToneBlock, 16);
    creative.setValue(ExternalOptimizationParams::Vibrance, -20);
    QCoreApplication::postEvent(panel(), new ExternalParamsApplyEvent(creative));
    QCoreApplication::sendPostedEvents(panel());
    EXPECT_EQ(ui()->stackedWidget->currentIndex(), 1);
    EXPECT_EQ(ui()->strengthSlider_2->value(), 45);
    EXPECT_EQ(ui()->blockSlider_3->value(), 16);
    EXPECT_EQ(ui()->vibrancySpinBox->value(), -20);
    EXPECT_TRUE(panel()->hasPendingTask());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(uitest::samePixels(step->phasePivot()->current(), expectedPreview()));

    // A B&W preset leaves no white balance or vibrancy to set; a colour one
    // gives them back.
    for (int bw : {1, 0}) {
        ExternalOptimizationParams grey = creative;
        grey.setValue(ExternalOptimizationParams::BWMode, bw);
        QCoreApplication::postEvent(panel(), new ExternalParamsApplyEvent(grey));
        QCoreApplication::sendPostedEvents(panel());
        EXPECT_EQ(ui()->bwPushButton->isChecked(), bw == 1);
        EXPECT_EQ(ui()->temperatureSlider->isEnabledTo(panel()), bw == 0);
        EXPECT_EQ(ui()->vibrancySlider->isEnabledTo(panel()), bw == 0);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(uitest::samePixels(step->phasePivot()->current(), expectedPreview()));
    }

    const ExternalOptimizationParams read = panel()->property("externalOptimizationParams").value<ExternalOptimizationParams>();
    EXPECT_EQ(read.value(ExternalOptimizationParams::LocalToneStrength), 45);
    EXPECT_EQ(read.value(ExternalOptimizationParams::EnableWhiteBalance), 0);
    presets()->savePreset("Mine");
    ASSERT_TRUE(settle());
    ASSERT_EQ(presets()->userItems().size(), 1);
    EXPECT_EQ(ExternalOptimizationParams::readFrom(presets()->userFolder() + "/Mine.hdrParams")
                  .value(ExternalOptimizationParams::LocalToneBlock),
              16);
    // The tile is this photo rendered with the preset, fitted into 100 x 70.
    const QImage tile = presets()->userItems()[0]->entity()->thumbnail().image();
    EXPECT_EQ(tile.size(), QSize(100, 66));
    presets()->userItems()[0]->setSelected(true);
    EXPECT_TRUE(uitest::saveShot(pages.get(), "hdr-adjustments-preset-selected.png"));
    QMenu* menu = panel()->presetsAccordion()->form()->optPushButton->menu();
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(uitest::saveShot(menu, "hdr-adjustments-preset-menu.png"));
    menu->hide();
}

TEST_F(AdjustmentsStepTest, RadianceFileTakesItsSuffixAndReadsBack)
{
    arrive();
    ASSERT_TRUE(settle());
    QStringList asked;
    QString answer;
    AdjustmentsControlPanel::saveFileQuery() = [&](QString const& caption, QString const& filter) {
        asked << caption + " " + filter;
        return answer;
    };
    for (auto [typed, written] : {std::pair<char const*, char const*>{"typed", "typed.hdr"},
                                  {"upper.HDR", "upper.HDR.hdr"},
                                  {"kept.hdr", "kept.hdr"}}) {
        answer = dir.filePath(typed);
        step->dock()->createHDRFileButton()->click();
        EXPECT_TRUE(QFileInfo(dir.filePath(written)).isFile()) << typed;
    }
    EXPECT_EQ(asked.first(), "save HDR file *.hdr");
    const int before = QDir(dir.path()).entryList({"*.hdr"}).size();
    answer.clear();
    step->dock()->createHDRFileButton()->click();
    EXPECT_EQ(QDir(dir.path()).entryList({"*.hdr"}).size(), before) << "a cancelled dialog saves nothing";

    if (!uitest::havePfstools())
        GTEST_SKIP() << "pfstools not installed: the file is not read back";
    int w = 0, h = 0;
    std::vector<float> radiance;
    ASSERT_TRUE(uitest::readRadianceWithPfstools(dir.filePath("typed.hdr"), dir.filePath("typed.pfm"), w, h, radiance));
    EXPECT_EQ(QSize(w, h), QSize(360, 240)) << "the full-resolution radiance";
    // The scene's room runs from 0.04 to 0.12 and its window is 0.9: after
    // one scale, within a band of a factor 1.6.
    const double scale = 1.0 / uitest::luminanceAt(radiance, w, w / 2 - w / 30, h * 3 / 4);
    const double roomLeft = uitest::luminanceAt(radiance, w, w / 30, h * 3 / 4) * scale;
    const double roomTruth = (0.04 + 0.08 * (1.0 / 30)) / (0.04 + 0.08 * (0.5 - 1.0 / 30));
    EXPECT_GT(roomLeft, roomTruth / 1.6);
    EXPECT_LT(roomLeft, roomTruth * 1.6);
}

TEST_F(AdjustmentsStepTest, HandOverToFineTuningAndTheWayBack)
{
    arrive();
    ASSERT_TRUE(settle());
    EXPECT_THROW(step->forwardTransfer(step), InvalidArgumentException) << "not an undo pivot";
    EXPECT_TRUE(panel()->isEnabled());

    for (bool colour : {true, false}) {
        if (!colour)
            ui()->bwPushButton->click();
        ASSERT_TRUE(settle());
        step->forwardTransfer(fineTune);
        EXPECT_EQ(fineTune->finePivot()->property("ColorFormat").toString(), colour ? "RGB" : "Grey");
        EXPECT_TRUE(uitest::samePixels(fineTune->finePivot()->current(), expectedPreview(true)));
        EXPECT_EQ(fineTune->finePivot()->history().size(), 1u);
        EXPECT_EQ(topPhase(), PhaseHDRImageScenePivot::Initialized) << "the preview gives up its render";
        EXPECT_TRUE(panel()->isEnabled());
    }

    // A failing full render leaves the user on step 2 with the panel enabled.
    const ComposedDataSet kept = *step->core()->dataSet();
    *step->core()->dataSet() = ComposedDataSet();
    QCoreApplication::postEvent(navigator.get(), new ForwardNavigateEvent);
    QCoreApplication::sendPostedEvents(navigator.get());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(navigator->currentIndex(), 0);
    EXPECT_TRUE(panel()->isEnabled());
    EXPECT_TRUE(step->dock()->processButton()->isEnabled());
    *step->core()->dataSet() = kept;

    // Back from step 3: a picture within twice the screen keeps the full
    // preview size; a larger one renders at half size from then on, until
    // the next arrival from step 1.
    for (auto [screen, rect] : {std::pair<QSize, QRect>{{200, 200}, QRect()}, {{179, 200}, QRect(0, 0, 180, 120)}}) {
        AdjustmentsNavigateItem::screenSize() = [screen = screen] { return screen; };
        step->afterBackwardNavigateIn();
        EXPECT_EQ(panel()->optimizationRect(), rect);
        EXPECT_TRUE(uitest::samePixels(step->phasePivot()->current(), expectedPreview()));
        EXPECT_TRUE(panel()->isEnabled());
    }
    step->afterForwardNavigateIn();
    EXPECT_EQ(panel()->optimizationRect(), QRect()) << "a new merge is not sized by the old one";
    ASSERT_TRUE(settle());

    // A render that fails on the way back is told, and the panel stays usable.
    step->phasePivot()->setImage(new PhaseImage(images.first(), AdjustmentsPhases::Optimized));
    auto* pivot = step->phasePivot();
    pivot->revertToPhase(AdjustmentsPhases::Optimized);
    prompt.messages.clear();
    AdjustmentsHDRImageScenePivot empty;
    step->core()->asyncController()->setScenePivot(&empty);
    step->afterBackwardNavigateIn();
    step->core()->asyncController()->setScenePivot(pivot);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "no initialized image");
    EXPECT_TRUE(panel()->isEnabled());
}

TEST_F(AdjustmentsStepTest, DropperAttachesToThePivotAndPicksTheWhitePoint)
{
    arrive();
    ASSERT_TRUE(settle());
    AdjustmentsHDRImageScenePivot* pivot = step->phasePivot();
    auto* picker = static_cast<ColorPickerToolControllerImpl*>(panel()->colorPickerToolController());
    EXPECT_THROW(pivot->attachColorPickerTool(nullptr), InvalidArgumentException);
    EXPECT_THROW(pivot->detachColorPickerTool(picker->tool()), LogicException);
    picker->setToolEnabled(true);
    picker->setToolEnabled(true);
    EXPECT_TRUE(pivot->hasAttached(picker->tool()));
    picker->setToolEnabled(false);
    EXPECT_FALSE(pivot->hasAttached(picker->tool()));
    PanTool pan;
    pivot->getWritableHDRScene()->attachTool(&pan);
    picker->setToolEnabled(false);
    EXPECT_EQ(pivot->getHDRScene()->attachedTool(), &pan) << "another tool stays";
    pivot->getWritableHDRScene()->detachTool();

    // The dropper button switches the tool; it leaves while a task runs.
    ui()->droperPushButton->click();
    EXPECT_TRUE(pivot->hasAttached(picker->tool()));
    emit picker->tool()->onColorHovered(QColor(10, 20, 30));
    EXPECT_EQ(ui()->sampleColorLabel->palette().color(QPalette::Window), QColor(10, 20, 30));
    emit picker->tool()->onColorPressed(QColor(200, 180, 160));
    EXPECT_TRUE(panel()->hasPendingTask());
    EXPECT_FALSE(pivot->hasAttached(picker->tool()));
    EXPECT_TRUE(ui()->whiteBalanceCheckBox->isChecked());
    int r = 0, g = 0, b = 0;
    panel()->whiteBalanceOptions().getRGBWhitePoint(r, g, b);
    EXPECT_EQ(QColor(r, g, b), QColor(200, 180, 160));
    EXPECT_EQ(ui()->temperatureSlider->value(), panel()->whiteBalanceOptions().temperature());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(pivot->hasAttached(picker->tool())) << "back once the render is done";
    EXPECT_TRUE(uitest::samePixels(step->phasePivot()->current(), expectedPreview()));

    // Auto finds a white point in the shown picture and renders with it.
    ui()->droperPushButton->click();
    ui()->autoPushButton->click();
    EXPECT_TRUE(ui()->whiteBalanceCheckBox->isChecked());
    EXPECT_EQ(ui()->temperatureSlider->value(), std::max(2000, panel()->whiteBalanceOptions().temperature()));
    ASSERT_TRUE(settle());
    EXPECT_THROW(panel()->setColorPickerToolController(nullptr), InvalidArgumentException);
}

// Random use of step 2 while its thumbnails load. After each action: the
// panel is enabled exactly when no task is pending; once idle the preview
// is what the panel's values render; every tile sits in its cell; the user
// folder holds the presets the run saved and did not delete.
TEST_F(AdjustmentsStepTest, SeededUseKeepsPanelPictureTilesAndFilesTogether)
{
    std::mt19937 random(20261231);
    arrive();
    ASSERT_TRUE(settle());
    QStringList saved;
    const QList<QSlider*> sliders = {ui()->contrastSlider,   ui()->highlightsSlider, ui()->midtonesSlider,
                                     ui()->shadowsSlider,    ui()->vibrancySlider,   ui()->temperatureSlider,
                                     ui()->tine_slider,      ui()->localShadowsSlider, ui()->strengthSlider_2,
                                     ui()->blockSlider_3};
    int names = 0;
    QString actions;
    for (int round = 0; round < 60; ++round) {
        // The panel is disabled while a render runs: a user waits, or does
        // nothing this round.
        if (!panel()->isEnabled()) {
            if (random() % 2)
                ASSERT_TRUE(uitest::settleAdjustments(panel()));
            else
                continue;
        }
        const int action = int(random() % 11);
        actions += QString::number(action) + " ";
        switch (action) {
        case 0:
        case 1: {
            QSlider* slider = sliders[int(random() % sliders.size())];
            if (!slider->isEnabled())
                break;
            actions += slider->objectName() + " ";
            release(slider, slider->minimum() + int(random() % unsigned(slider->maximum() - slider->minimum() + 1)));
            break;
        }
        case 2:
            (random() % 2 ? ui()->bwPushButton : ui()->colorPushButton)->click();
            break;
        case 3:
            ui()->naturalDetail_com->setCurrentIndex(int(random() % 2));
            break;
        case 4:
            if (panel()->isEnabled())
                ui()->resetPushButton->click();
            break;
        case 5:
            ui()->previewResultsCheckBox->click();
            break;
        case 6: {
            const QList<PresetThumbnailItem*> tiles = presets()->providedItems() + presets()->userItems();
            if (!tiles.isEmpty())
                tiles[int(random() % tiles.size())]->setSelected(true);
            break;
        }
        case 7:
            if (!presets()->isLoading()) {
                const QString name = QStringLiteral("run%1").arg(names++);
                presets()->savePreset(name);
                saved << name + ".hdrParams";
            }
            break;
        case 8:
            if (!presets()->isLoading() && !presets()->userItems().isEmpty()) {
                PresetThumbnailItem* tile = presets()->userItems()[int(random() % presets()->userItems().size())];
                tile->setFocus();
                saved.removeOne(QFileInfo(tile->entity()->path()).fileName());
                presets()->deleteFocusedPreset();
            }
            break;
        case 9:
            // Process, then Back, as the navigator calls them.
            if (ui()->previewResultsCheckBox->isChecked()) {
                step->forwardTransfer(fineTune);
                const QRect rect = panel()->optimizationRect();
                panel()->setOptimizationRect(QRect());
                EXPECT_TRUE(uitest::samePixels(fineTune->finePivot()->current(), expectedPreview(true)))
                    << "round " << round;
                panel()->setOptimizationRect(rect);
                step->beforeForwardNavigateOut();
                step->afterBackwardNavigateIn();
            }
            break;
        case 10:
            if (ui()->autoPushButton->isEnabled())
                ui()->autoPushButton->click();
            else
                ui()->droperPushButton->click();
            break;
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(panel()->isEnabled(), !panel()->hasPendingTask()) << "round " << round;
        if (random() % 3 == 0) {
            ASSERT_TRUE(settle()) << "round " << round;
            if (!ui()->previewResultsCheckBox->isChecked())
                ui()->previewResultsCheckBox->click();
            ASSERT_TRUE(settle()) << "round " << round;
            EXPECT_TRUE(uitest::samePixels(step->phasePivot()->current(), expectedPreview()))
                << "round " << round << " after " << actions.toStdString();
            actions.clear();
            const qreal H = presets()->userItems().isEmpty() ? 0 : presets()->userItems()[0]->boundingRect().height();
            const qreal userTop = presets()->providedArea().isEmpty() ? 0 : presets()->providedArea().bottom() + 20;
            for (int i = 0; i < presets()->userItems().size(); ++i)
                EXPECT_EQ(presets()->userItems()[i]->pos(), QPointF(118 * (i % 2), userTop + H * (i / 2)))
                    << "round " << round;
            QStringList files = QDir(presets()->userFolder()).entryList({"*.hdrParams"}, QDir::Files, QDir::Name);
            QStringList expected = saved;
            expected.sort();
            EXPECT_EQ(files, expected) << "round " << round;
        }
    }
    ASSERT_TRUE(settle());
}

} // namespace

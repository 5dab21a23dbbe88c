// The fine-tune step as the application builds it: its window and left
// dock, the close question, and the step's entry, exit and quit, with the
// real core, panel and tool controllers.
#include "../UITestSupport.h"
#include "../support/FineTuneRig.h"

#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"
#include "app/base/UndoCommand.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/panels/FineTuneControlPanel.h"
#include "ui/panels/FineTuneControlPanelForm.h"
#include "ui/steps/FineTuneCore.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/FineTuneWindow.h"
#include "ui/widgets/dialogs/CloseDialog.h"
#include "ui/widgets/controls/StatusBar.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

using uitest::finePicture;
using uitest::samplesOf;

namespace {

// Enters the step as step 2 hands over: one initial record, then entry.
void enterWith(FineTuneNavigateItem& step, HDRImage const& image)
{
    FineTuneHDRImageScenePivot* pivot = step.finePivot();
    pivot->setProperty("ColorFormat", "RGB");
    pivot->clear();
    pivot->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), image);
    step.afterForwardNavigateIn();
}

bool stepIdle(FineTuneNavigateItem& step)
{
    return uitest::waitFor([&] { return !step.core()->queue()->isWorking(); });
}

void releaseAt(QSlider* slider, int value)
{
    if (slider->value() == value)
        emit slider->valueChanged(value);
    else
        slider->setValue(value);
}

} // namespace

TEST(FineTuneWindowTest, ButtonsStackOnlyWhenSaveAndCloseDoesNotFit)
{
    const struct
    {
        char const* text;
        bool stacked;
    } cases[] = {{"Save", false}, {"Speichern und das Programm danach schließen", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        FineTuneLeftDockWidget dock;
        dock.saveCloseButton()->setText(QString::fromUtf8(c.text));
        dock.resize(300, 800);
        dock.show();
        QCoreApplication::processEvents();
        QPushButton* back = dock.backButton();
        QPushButton* save = dock.saveCloseButton();
        auto* row = qobject_cast<QBoxLayout*>(save->parentWidget()->layout());
        ASSERT_TRUE(row);
        if (c.stacked) {
            EXPECT_EQ(row->direction(), QBoxLayout::TopToBottom);
            EXPECT_EQ(row->spacing(), 12);
            // The fixed 55-pixel row squeezes the 12 pixels a little.
            EXPECT_GE(save->y() - (back->y() + back->height()), 9);
            EXPECT_EQ(save->maximumWidth(), save->parentWidget()->width());
            EXPECT_EQ(save->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        } else {
            EXPECT_EQ(row->direction(), QBoxLayout::LeftToRight);
            EXPECT_EQ(back->y(), save->y());
            EXPECT_GT(save->x(), back->x());
        }
        EXPECT_EQ(dock.width(), 300);
        EXPECT_FALSE(dock.features() & QDockWidget::DockWidgetClosable);
    }
}

// Built with the program's German translation installed first, as the
// start-up does: the panel, the dock, the close dialog and the questions.
TEST(FineTuneWindowTest, GermanTexts)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/resources/translations/locale/hdr_de.qm")));
    QCoreApplication::installTranslator(&german);
    {
        FineTuneNavigateItem step;
        FineTuneControlPanel* panel = step.window().controlPanel();
        Ui_FineTuneControlPanel& ui = *panel->form();
        EXPECT_EQ(ui.label->text(), "Schritt 3: Feinabstimmung");
        EXPECT_EQ(ui.whiteBalancePushButton->text(), QString::fromUtf8("Weißabgleich"));
        EXPECT_EQ(ui.label_8->text(), QString::fromUtf8("Tönung:"));
        EXPECT_EQ(ui.blendMode_com_2->itemText(2), "Weiches Licht");
        EXPECT_EQ(ui.cropPushButton->toolTip(), "Zuschneidewerkzeug (R)");
        // The tool shortcuts stay the letters the tips name.
        EXPECT_EQ(ui.cropPushButton->shortcut(), QKeySequence("R"));
        FineTuneLeftDockWidget* dock = step.window().leftDock();
        EXPECT_EQ(dock->backButton()->text(), QString::fromUtf8("Zurück"));
        EXPECT_EQ(dock->saveCloseButton()->text(), QString::fromUtf8("Speichern und schließen"));
        CloseDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Alle Dateien schließen"));
        EXPECT_EQ(dialog.button("savePushButton")->text(), "Markierte speichern");

        // The depth question of a save, declined.
        enterWith(step, finePicture(45, 31, Format8Bit));
        ASSERT_TRUE(stepIdle(step));
        uitest::AnsweringPrompt prompt;
        prompt.answer = false;
        const FineTuneControlPanel::DialogRunner savedRunner = FineTuneControlPanel::dialogRunner();
        FineTuneControlPanel::dialogRunner() = [](QFileDialog* d) {
            d->selectFile(QDir::temp().filePath("never.tif"));
            return int(QDialog::Accepted);
        };
        EXPECT_EQ(panel->saveDialog()->windowTitle(), "Speichern unter");
        EXPECT_THROW(panel->saveAndClose(), CancellationException);
        FineTuneControlPanel::dialogRunner() = savedRunner;
        ASSERT_EQ(prompt.questions.size(), 1);
        EXPECT_TRUE(prompt.questions[0].startsWith("Wegen der Anforderungen")) << prompt.questions[0].toStdString();

        step.window().mainWindow()->resize(1000, 760);
        step.window().mainWindow()->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(uitest::saveShot(step.window().mainWindow(), "hdr-fine-tune-window-de.png"));
        ui.brushClonePushButton->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(uitest::saveShot(step.window().mainWindow(), "hdr-fine-tune-clone-de.png"));
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(&step, &quit);
    }
    QCoreApplication::removeTranslator(&german);
}

TEST(FineTuneWindowTest, UndoActionsAndTheBusyStateFollowTheRecords)
{
    FineTuneNavigateItem step;
    FineTuneWindow const& window = step.window();
    EXPECT_EQ(step.itemWidget(), window.mainWindow());
    EXPECT_EQ(window.mainWindow()->centralWidget(), window.viewer());
    EXPECT_EQ(window.viewer()->fitMargin(), 3);
    EXPECT_EQ(window.bottomDock()->height(), 38);
    EXPECT_EQ(window.statusBarNotifier()->statusBar(), window.statusBar());
    ImageManipulateToolBarActions& manip = const_cast<ColoredImageManipulateToolBar*>(window.manipulateToolBar())->actions;
    EXPECT_FALSE(manip.undoAction->isEnabled());

    UndoRecords* records = step.core()->undoRecords();
    emit records->workingEnableChanged(true);
    EXPECT_FALSE(window.leftDock()->isEnabled());
    EXPECT_FALSE(window.manipulateToolBar()->isEnabled());
    EXPECT_FALSE(window.viewingToolBar()->isEnabled());
    emit records->workingEnableChanged(false);
    EXPECT_TRUE(window.leftDock()->isEnabled());
    EXPECT_TRUE(window.viewingToolBar()->isEnabled());

    // The turn buttons and Undo reach the picture.
    enterWith(step, finePicture(45, 31, Format8Bit));
    window.mainWindow()->resize(1000, 760);
    window.mainWindow()->show();
    const std::vector<int> initial = samplesOf(step.finePivot()->current());
    manip.rotateRightAction->trigger();
    ASSERT_TRUE(stepIdle(step));
    EXPECT_EQ(step.finePivot()->current().width(), 31);
    ASSERT_TRUE(uitest::waitFor([&] { return manip.undoAction->isEnabled(); }));
    EXPECT_FALSE(manip.redoAction->isEnabled());
    manip.undoAction->trigger();
    ASSERT_TRUE(stepIdle(step));
    EXPECT_EQ(samplesOf(step.finePivot()->current()), initial);
    ASSERT_TRUE(uitest::waitFor([&] { return manip.redoAction->isEnabled(); }));
    EXPECT_TRUE(window.statusBar()->imageInfoLabel()->text().contains("45 x 31"));
    EXPECT_TRUE(uitest::saveShot(window.mainWindow(), "hdr-fine-tune-window.png"));
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(&step, &quit);
}

TEST(FineTuneWindowTest, CloseRequestAnswers)
{
    FineTuneNavigateItem step;
    FineTuneLeftDockWidget* dock = step.window().leftDock();
    ASSERT_NE(CloseEvent, QEvent::None);

    int saves = 0;
    const FineTuneControlPanel::DialogRunner savedRunner = FineTuneControlPanel::dialogRunner();
    // Every save is asked for and then cancelled, so nothing is written.
    FineTuneControlPanel::dialogRunner() = [&](QFileDialog*) {
        ++saves;
        return int(QDialog::Rejected);
    };
    const struct
    {
        char const* button; // empty: the dialog is rejected (Escape)
        bool imageChecked;
        int questionAnswer; // 0: no question expected
        bool closes;
        int saves;
    } cases[] = {
        // The save answers no: the saving task closes once the file is written.
        {"savePushButton", true, 0, false, 1},
        {"savePushButton", false, 0, true, 0},
        {"closePushButton", true, 0, true, 0},
        {"cancelPushButton", true, QMessageBox::Yes, false, 1},
        {"cancelPushButton", true, QMessageBox::No, true, 0},
        {"cancelPushButton", true, QMessageBox::Cancel, false, 0},
        {"", true, QMessageBox::Cancel, false, 0},
        {"", true, QMessageBox::No, true, 0},
    };
    QStringList questions;
    int answer = 0;
    const auto closeRunner = FineTuneLeftDockWidget::closeDialogRunner();
    const auto questionRunner = FineTuneLeftDockWidget::questionRunner();
    FineTuneLeftDockWidget::questionRunner() = [&](QString const& title, QString const& text) {
        questions << title + "|" + text;
        return answer;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.questionAnswer));
        saves = 0;
        questions.clear();
        answer = c.questionAnswer;
        QString imageName;
        FineTuneLeftDockWidget::closeDialogRunner() = [&](CloseDialog* dialog) {
            imageName = dialog->getImageName();
            dialog->imageCheckBox()->setChecked(c.imageChecked);
            if (*c.button)
                dialog->button(c.button)->click();
            else
                dialog->reject();
            return dialog->result();
        };
        QEvent ask(CloseEvent);
        EXPECT_EQ(QCoreApplication::sendEvent(dock, &ask), c.closes);
        EXPECT_EQ(saves, c.saves);
        if (c.questionAnswer) {
            ASSERT_EQ(questions.size(), 1);
            EXPECT_EQ(questions[0], "Zandrel HDR|Save changes to " + imageName + "?\n");
        } else {
            EXPECT_TRUE(questions.isEmpty());
        }
    }
    EXPECT_FALSE(dock->savePending());

    // "Save and close" with a cancelled dialog leaves the step as it is.
    saves = 0;
    dock->saveCloseButton()->click();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(dock->saveCloseButton()->isEnabled());

    // A queued save: further requests answer no without a dialog. A failed
    // write keeps the image open and lets the user close again; a written
    // file leaves the close to the saving task.
    enterWith(step, finePicture(45, 31, Format8Bit));
    ASSERT_TRUE(stepIdle(step));
    uitest::AnsweringPrompt prompt;
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/afile");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    int dialogs = 0;
    FineTuneControlPanel::dialogRunner() = [&](QFileDialog*) { return int(QDialog::Accepted); };
    FineTuneLeftDockWidget::closeDialogRunner() = [&](CloseDialog* dialog) {
        ++dialogs;
        dialog->button("savePushButton")->click();
        return dialog->result();
    };
    auto closeRequest = [&] {
        QEvent ask(CloseEvent);
        return QCoreApplication::sendEvent(dock, &ask);
    };
    step.window().controlPanel()->saveDialog()->selectFile(dir.path() + "/afile/x.tif");
    EXPECT_FALSE(closeRequest());
    ASSERT_TRUE(uitest::waitFor([&] { return !dock->savePending(); }));
    EXPECT_EQ(prompt.messages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/afile/x.tif"));

    step.window().controlPanel()->saveDialog()->selectFile(dir.path() + "/written.tif");
    EXPECT_FALSE(closeRequest());
    EXPECT_TRUE(dock->savePending());
    EXPECT_FALSE(closeRequest());
    EXPECT_EQ(dialogs, 2);
    ASSERT_TRUE(uitest::waitFor([&] { return QFileInfo(dir.path() + "/written.tif").size() > 0; }));
    EXPECT_FALSE(closeRequest());
    EXPECT_EQ(dialogs, 2);
    FineTuneLeftDockWidget::closeDialogRunner() = closeRunner;
    FineTuneLeftDockWidget::questionRunner() = questionRunner;
    FineTuneControlPanel::dialogRunner() = savedRunner;
}

TEST(FineTuneStepTest, EnterBackAndEnterAgain)
{
    FineTuneNavigateItem step;
    FineTuneControlPanel* panel = step.window().controlPanel();
    ImageManipulateToolBarActions& manip =
        const_cast<ColoredImageManipulateToolBar*>(step.window().manipulateToolBar())->actions;
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        enterWith(step, finePicture(45, 31, Format16Bit));
        // Entry resets the panel and opens the Brivora group.
        EXPECT_EQ(panel->visibleWidget(), panel->form()->brivoraWidget);
        EXPECT_EQ(panel->form()->temperatureSpinBox->value(), 6500);
        EXPECT_EQ(step.finePivot()->history().size(), 1u);
        EXPECT_FALSE(manip.undoAction->isEnabled());
        const std::vector<int> before = samplesOf(step.finePivot()->current());
        // The worker runs: a change completes and makes undo available.
        releaseAt(panel->form()->brightnessSlider_2, 40 + visit);
        ASSERT_TRUE(stepIdle(step));
        EXPECT_NE(samplesOf(step.finePivot()->current()), before);
        EXPECT_EQ(step.finePivot()->history().size(), 2u);
        ASSERT_TRUE(uitest::waitFor([&] { return manip.undoAction->isEnabled(); }));
        step.beforeBackwardNavigateOut();
        EXPECT_TRUE(step.finePivot()->history().empty());
        // The callbacks that hand nothing on change nothing.
        step.beforeForwardNavigateOut();
        step.forwardTransfer(nullptr);
        step.afterBackwardNavigateIn();
        step.backwardTransfer(nullptr);
        EXPECT_TRUE(step.finePivot()->history().empty());
    }
}

TEST(FineTuneStepTest, QuitWaitsForTheRunningTaskAndIsAtOnceWhenNeverEntered)
{
    {
        FineTuneNavigateItem never;
        QEvent quit(QEvent::Quit);
        quit.ignore();
        EXPECT_TRUE(QCoreApplication::sendEvent(&never, &quit));
        EXPECT_TRUE(quit.isAccepted());
    }
    FineTuneNavigateItem step;
    enterWith(step, finePicture(601, 401, Format16Bit));
    const std::vector<int> before = samplesOf(step.finePivot()->current());
    FineTuneControlPanel* panel = step.window().controlPanel();
    panel->form()->digitalNoisePushButton->click();
    panel->form()->detailDoubleSpinBox->setValue(80.0);
    EXPECT_TRUE(step.core()->queue()->isWorking());
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(&step, &quit));
    // The task ran to its end before the quit returned: its result only
    // waits for delivery.
    ASSERT_TRUE(stepIdle(step));
    EXPECT_NE(samplesOf(step.finePivot()->current()), before);
}

// The frame asks the current step's main window through the page stack, as
// its close control does: the dock's answer decides.
TEST(FineTuneStepTest, ThePageStackPassesTheDocksAnswerOn)
{
    FineTuneNavigateItem step;
    HDRStackedWidget stack;
    stack.addWidget(step.itemWidget());
    stack.setCurrentWidget(step.itemWidget());
    const auto closeRunner = FineTuneLeftDockWidget::closeDialogRunner();
    const auto questionRunner = FineTuneLeftDockWidget::questionRunner();
    FineTuneLeftDockWidget::questionRunner() = [](QString const&, QString const&) { return int(QMessageBox::Cancel); };
    for (auto const& [button, closes] : {std::pair<char const*, bool>{"closePushButton", true},
                                         std::pair<char const*, bool>{"cancelPushButton", false}}) {
        SCOPED_TRACE(button);
        FineTuneLeftDockWidget::closeDialogRunner() = [&, name = button](CloseDialog* dialog) {
            dialog->button(name)->click();
            return dialog->result();
        };
        QEvent ask(CloseEvent);
        EXPECT_EQ(QCoreApplication::sendEvent(&stack, &ask), closes);
    }
    FineTuneLeftDockWidget::closeDialogRunner() = closeRunner;
    FineTuneLeftDockWidget::questionRunner() = questionRunner;
}

// Whichever goes first, the page stack or the step, the window is deleted once.
TEST(FineTuneStepTest, ThePageStackMayDeleteTheWindowFirst)
{
    auto step = std::make_unique<FineTuneNavigateItem>();
    auto stack = std::make_unique<HDRStackedWidget>();
    stack->addWidget(step->itemWidget());
    stack.reset();
    EXPECT_EQ(step->itemWidget(), nullptr);
    step.reset();
}

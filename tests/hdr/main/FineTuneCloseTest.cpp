// "Save and close" in the real application: the save queued behind a change
// writes the whole file and only then ends the program; a save that fails is
// shown and the program goes on.
#include "AppTestSupport.h"
#include "FineTuneRig.h"

#include "app/adjust/FineTuneRunningTraits.h"
#include "app/HDRFrame.h"
#include "app/base/HDRStackedWidget.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "core/state/UserPrompt.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QCloseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace hdrmain;

namespace {

class RecordingPrompt : public UserPrompt
{
public:
    RecordingPrompt() { install(this); }
    ~RecordingPrompt() override { install(nullptr); }
    void inform(Severity, QString const& title, QString const& text) override { messages << title + ": " + text; }
    bool confirm(QString const&, QString const&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

TEST(FineTuneCloseTest, SaveAndCloseEndsTheProgramOnceTheFileIsWhole)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    CommandLine line({});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    QTemporaryDir folder;
    const QString path = folder.filePath("turned.tif");
    const HDRImage start = uitest::finePicture(45, 31, Format16Bit);
    std::unique_ptr<uitest::FineTuneRig> rig;
    QTimer::singleShot(0, app.get(), [&] {
        rig = std::make_unique<uitest::FineTuneRig>(uitest::deepCopy(start));
        rig->controller()->asyncQueueRotate(90);
        rig->controller()->asyncQueueSaveHDRFile(path);
    });
    EXPECT_EQ(app->run(), 0);
    ASSERT_TRUE(rig);
    EXPECT_TRUE(rig->queue()->isWorking()) << "the program ended with the save as the working task";
    int width = 0, height = 0;
    EXPECT_EQ(uitest::tiffSamples(path, &width, &height),
              uitest::previewSamples(Private::RotateRunningTrait::rotate(start, 90, nullptr)));
    EXPECT_EQ(width, 31);
    EXPECT_EQ(height, 45);
    rig.reset();
}

TEST(FineTuneCloseTest, AFailedSaveIsShownAndTheProgramGoesOn)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    CommandLine line({});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    RecordingPrompt prompt;
    QTemporaryDir folder;
    QFile blocker(folder.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<uitest::FineTuneRig> rig;
    bool runningAfterFailure = false;
    QTimer::singleShot(0, app.get(), [&] {
        rig = std::make_unique<uitest::FineTuneRig>(uitest::finePicture(45, 31, Format8Bit));
        rig->controller()->asyncQueueSaveHDRFile(blocker.fileName() + "/x.tif");
        const bool idle = rig->idle();
        // Whatever the queue did, the program is still up: a close it had
        // posted would be waiting now.
        QCoreApplication::sendPostedEvents();
        runningAfterFailure = idle && app->mainFrame()->isVisible() && !app->isBroadcastCancelled();
        rig->controller()->asyncQueueRotate(90);
        rig->idle();
        app->mainFrame()->close();
    });
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(runningAfterFailure);
    EXPECT_EQ(prompt.messages.size(), 1);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->pivot()->current().width(), 31) << "the step still works after the failure";
    rig.reset();
}

// The shown step as the fine-tune step answers while a save is queued: it
// refuses every close request, counting them.
class RefusingStep : public QWidget
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != CloseEvent)
            return QWidget::event(e);
        ++asked;
        return false;
    }
    int asked = 0;
};

class RefusingStepApplication : public HDRApplication
{
public:
    RefusingStepApplication(int& argc, char** argv) : HDRApplication(argc, argv) {}
    RefusingStep* step = nullptr;

protected:
    QWidget* onInitMainWidget() override { return step = new RefusingStep; }
};

// Qt closes the windows for the application's close request the way the
// window system does: the save's request must end the program all the same,
// while a close from the window system still asks the step.
TEST(FineTuneCloseTest, TheSavesCloseRequestIsNotAskedAgain)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    CommandLine line({});
    RefusingStepApplication app(line.argc(), line.argv());
    bool windowCloseRefused = false;
    int askedBeforeTheSave = -1;
    QTimer::singleShot(0, &app, [&] {
        windowCloseRefused = !app.mainFrame()->windowHandle()->close();
        askedBeforeTheSave = app.step->asked;
        // As the saving task posts it from its worker once the file is whole.
        QCoreApplication::postEvent(&app, new QCloseEvent);
    });
    bool hung = false;
    QTimer::singleShot(20000, &app, [&] {
        hung = true;
        app.exit(1);
    });
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(hung) << "the program stayed open after the save's close request";
    EXPECT_TRUE(windowCloseRefused);
    EXPECT_EQ(askedBeforeTheSave, 1);
    EXPECT_EQ(app.step->asked, 1) << "the save's request asked the step again";
}

} // namespace

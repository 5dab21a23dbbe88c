// The program's start in its three modes and languages, its close, and the
// application-wide event hook.
#include "AppTestSupport.h"

#include "app/base/AppEntryEvent.h"
#include "app/base/EventNotifier.h"
#include "app/base/HDRException.h"
#include "app/HDRFrame.h"
#include "app/base/HDRStackedWidget.h"
#include "app/base/I18nSelector.h"
#include "app/scene/sources/Navigator.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/TaskNotifieeEvent.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/batch/BatchImageLoaderController.h"
#include "app/scene/sources/GroupEngine.h"
#include "ui/BatchProcessCore.h"
#include "ui/BatchProcessWindow.h"
#include "ui/panels/BatchProcessControlPanel.h"
#include "ui/panels/PresetsAccordion.h"
#include "ui/widgets/thumbs/PresetsScene.h"
#include "ui/widgets/thumbs/ThumbnailGroupView.h"
#include "ui/panels/MergeControlPanel.h"
#include "ui/panels/MergeControlPanelForm.h"
#include "ui/steps/MergeStep.h"
#include "ui/steps/SplitStep.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "app/scene/sources/SlideScene.h"
#include "app/scene/sources/SlideThumbnailItem.h"
#include "ui/WelcomeDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QWebView>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QLabel>
#include <QRunnable>
#include <QSettings>
#include <QThreadPool>
#include <QToolButton>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <atomic>

using namespace hdrmain;

namespace {

// The files of the first step's slides, left to right.
QStringList slidePaths(ThumbnailSlideBar* bar)
{
    QStringList paths;
    for (SlideThumbnailItem* slide : bar->slideView()->slideScene()->slides())
        paths << slide->entity()->image().getFilePath();
    return paths;
}

QStringList receivedPaths(HDRApplication* app)
{
    // The first step's images arrive through the event loop.
    QCoreApplication::sendPostedEvents();
    if (auto* merge = dynamic_cast<MergeApplication*>(app))
        return slidePaths(merge->firstStep()->slideWidget());
    if (auto* single = dynamic_cast<SingleRawApplication*>(app))
        return slidePaths(single->firstStep()->slideWidget());
    // Batch photos are read on the pool and land in the tray one by one.
    QStringList paths;
    auto* tray = static_cast<BatchProcessApplication*>(app)->batchWindow()->groupEngine();
    for (QList<HDRThumbnailImage> const& set : tray->groupThumbnails())
        for (HDRThumbnailImage const& photo : set)
            paths << photo.sharedAttributes()->m_filePath;
    return paths;
}

// Closes the frame as the close button does, once the main loop runs: the
// first step's images are delivered there, after any start-up dialog, and
// the slides they make arrive one by one after that.
class CloseWhenLoaded : public QObject
{
public:
    CloseWhenLoaded(HDRApplication* app, int slides) : QObject(app), m_app(app), m_slides(slides)
    {
        app->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == AppEntryEvent::LoadImage && !m_done) {
            m_done = true;
            m_clock.start();
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [this, poll] {
                if (receivedPaths(m_app).size() < m_slides && m_clock.elapsed() < 10000)
                    return;
                poll->stop();
                m_app->mainFrame()->systemMenu()->button("m_close")->click();
            });
            poll->start(10);
        }
        return false;
    }

private:
    HDRApplication* m_app;
    int m_slides;
    bool m_done = false;
    QElapsedTimer m_clock;
};

// Closes once `slides` slides have arrived (or after ten seconds).
void closeSoon(HDRApplication* app, int slides = 0)
{
    new CloseWhenLoaded(app, slides);
}

TEST(StartTest, ModesFilesAndLanguagesFromTheCommandLine)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    QTemporaryDir dir;
    const QString a = writeJpeg(dir.filePath("a.jpg")), b = writeJpeg(dir.filePath("b.jpg"));
    const QString system = Private::TranslationSelectionHelper::getHelper().mapToTrFilePath(QLocale::system().language());
    const QString en = ":/resources/translations/locale/hdr_en.qm";
    auto qm = [](const char* code) { return QString(":/resources/translations/locale/hdr_%1.qm").arg(code); };
    auto folder = [](const char* code) { return QString("./GettingStartedPage/%1").arg(code); };

    struct Case
    {
        QStringList args;
        int mode; // 1 merge, 2 single RAW, 3 batch
        QStringList files;
        QString translation;
        QString pageFolder;
    };
    const std::vector<Case> cases{
        {{}, 1, {}, system, folder("EN")},
        {{"-b", a, b}, 3, {a, b}, system, folder("EN")},
        {{a}, 1, {a}, system, folder("EN")},
        {{"-lang", "DE"}, 1, {}, qm("de"), folder("DE")},
        {{"-h", a, b, "-lang", "DE"}, 1, {a, b}, qm("de"), folder("DE")},
        {{"-h", a, b, "-lang", "es"}, 1, {a, b}, en, folder("EN")},
        {{"-h", a, b, "-lang"}, 1, {a, b}, en, folder("EN")},
        {{"-h", a, "de"}, 1, {a}, qm("de"), folder("DE")},
        {{"-h", a, "-lang", "FR", "-ZDP2", "0123456789012345678901234567"}, 1, {a}, qm("fr"), folder("FR")},
        {{"-a", a, "-lang", "jp"}, 2, {a}, qm("jp"), folder("JP")},
        {{"-x", "Nl"}, 1, {}, qm("nl"), folder("NL")},
        {{"-h", dir.filePath("missing.jpg"), "-lang", "it"}, 1, {}, en, folder("EN")},
        {{"-b", "-lang", "it", a}, 3, {a}, system, folder("EN")}, // the code is not behind the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CommandLine line(c.args);
        EXPECT_EQ(ParameterParser::parseLaunchMode(line.argc(), line.argv()), c.mode);
        std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
        ASSERT_NE(app, nullptr);
        const bool typeMatches = (c.mode == 1 && dynamic_cast<MergeApplication*>(app.get())) ||
                                 (c.mode == 2 && dynamic_cast<SingleRawApplication*>(app.get())) ||
                                 (c.mode == 3 && dynamic_cast<BatchProcessApplication*>(app.get()));
        EXPECT_TRUE(typeMatches);
        closeSoon(app.get(), int(c.files.size()));
        EXPECT_EQ(app->run(), 0);
        EXPECT_EQ(app->fileList(), c.files);
        EXPECT_EQ(app->translator()->filePath(), c.translation);
        EXPECT_EQ(app->gettingStartedFolder(), c.pageFolder);
        EXPECT_EQ(receivedPaths(app.get()), c.files);
        EXPECT_EQ(AppUtils::retrieveNavigator() == nullptr, c.mode == 3);
    }
}

TEST(StartTest, RelativePathsMeanTheCallersFolder)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    QTemporaryDir dir;
    writeJpeg(dir.filePath("near.jpg"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    CommandLine line({"-h", "near.jpg", "-lang", "de"});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    closeSoon(app.get());
    app->run();
    EXPECT_EQ(QDir::currentPath(), dir.path()); // never changed by the program
    QDir::setCurrent(before);
    EXPECT_EQ(app->fileList(), QStringList({dir.filePath("near.jpg")}));
    EXPECT_EQ(app->gettingStartedFolder(), "./GettingStartedPage/DE");
}

TEST(StartTest, ShellTextsAreReallyTranslated)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    CommandLine line({"-lang", "de"});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    QString tip, title;
    QTimer::singleShot(0, app.get(), [&] {
        tip = app->mainFrame()->systemMenu()->button("m_close")->toolTip();
        title = static_cast<MergeApplication*>(app.get())->firstStep()->window().controlPanel()->form()->label->text();
        app->mainFrame()->systemMenu()->button("m_close")->click();
    });
    app->run();
    EXPECT_EQ(tip, QString::fromUtf8("Schließen"));
    EXPECT_EQ(title, QString::fromUtf8("Schritt 1: Zusammenführen"));
}

TEST(StartTest, WelcomePageUnlessDisabled)
{
    useSourceSupportFiles();
    struct Case
    {
        QStringList args;
        QString stored;
        QString page; // empty: no dialog
    };
    const QString pages = QString(ZANDREL_SOURCE_RESOURCES) + "/GettingStartedPage/";
    const std::vector<Case> cases{
        {{}, "", pages + "EN/GettingStarted/HDR.html"},
        {{"-lang", "de"}, "", pages + "DE/GettingStarted/HDR.html"},
        {{"-lang", "it"}, "", pages + "EN/GettingStarted/HDR.html"}, // no Italian page: English
        {{"-a"}, "shown", pages + "EN/GettingStarted/SingleRAWPhoto.html"},
        {{}, "disabled", ""},
        {{"-b"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        setWelcome(c.stored);
        CommandLine line(c.args);
        std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
        QString shown;
        ModalWatcher watcher([&](QWidget* modal) {
            if (auto* welcome = qobject_cast<WelcomeDialog*>(modal)) {
                shown = welcome->webView()->url().toLocalFile();
                welcome->checkBox()->setChecked(true);
                welcome->closeButton()->click();
            }
        });
        closeSoon(app.get());
        EXPECT_EQ(app->run(), 0);
        EXPECT_EQ(shown, c.page);
        const QSettings settings(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
        EXPECT_EQ(settings.value("welcome").toString(), c.page.isEmpty() ? c.stored : QString("disabled"));
    }
}

TEST(StartTest, BatchModeHandsTheCoreToTheWindow)
{
    useSourceSupportFiles();
    QTemporaryDir dir;
    const QString a = writeJpeg(dir.filePath("a.jpg"));
    CommandLine line({"-b", a});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    auto* batch = static_cast<BatchProcessApplication*>(app.get());
    closeSoon(app.get());
    app->run();
    BatchProcessWindow* window = batch->batchWindow();
    BatchProcessCore* core = batch->batchCore();
    EXPECT_EQ(app->mainFrame()->mainWidget(), window);
    EXPECT_EQ(window->thumbnailToolBar()->batchImageLoaderController(), core->loadController());
    EXPECT_EQ(window->controlPanel()->batchGroupEngineController(), core->batchGroupEngineController());
    EXPECT_EQ(window->controlPanel()->batchProcessController(), core->batchProcessController());
    // The presets render through the core's controller on its preview photo
    // (3:2), and the panel's reset loaded the provided presets.
    PresetsScene* presets = window->controlPanel()->presetsAccordion()->presetsView()->presetsScene();
    ASSERT_NE(presets->proxy(), nullptr);
    const HDRImage preview = presets->proxy()->apply(ExternalOptimizationParams(), QSize(120, 120));
    EXPECT_EQ(preview.imageSize(), QSize(120, 80));
    EXPECT_FALSE(presets->providedItems().isEmpty());
    QCoreApplication::sendPostedEvents();
    // The command line's photo reached the real loader as a run of one file.
    EXPECT_EQ(core->batchImageLoadNotifiee()->sequenceCount(), 1u);
}

// Records the quit events each step receives, in order.
class QuitRecorder : public QObject
{
public:
    explicit QuitRecorder(QStringList* log) : m_log(log) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit)
            *m_log << watched->metaObject()->className();
        return false;
    }

private:
    QStringList* m_log;
};

TEST(HookTest, ClosingCancelsWaitsAndQuitsTheStepsInOrder)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    CommandLine line({});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    auto* merge = static_cast<MergeApplication*>(app.get());
    QStringList quits;
    QuitRecorder recorder(&quits);

    std::atomic<bool> sawCancel{false}, running{false};
    struct Task : QRunnable
    {
        std::atomic<bool>* saw;
        std::atomic<bool>* running;
        void run() override
        {
            running->store(true);
            QElapsedTimer timer;
            timer.start();
            // As a task's progress delegate asks.
            while (!qApp->property("broadcastCancelled").toBool() && timer.elapsed() < 10000)
                QThread::msleep(2);
            saw->store(qApp->property("broadcastCancelled").toBool());
        }
    };
    // Sees every event delivered to the frame.
    struct CloseSpy : QObject
    {
        int closes = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            closes += e->type() == QEvent::Close;
            return false;
        }
    } frameSpy;
    QTimer::singleShot(0, app.get(), [&] {
        app->mainFrame()->installEventFilter(&frameSpy);
        for (NavigateItem* item : merge->navigator()->items())
            item->installEventFilter(&recorder);
        auto* task = new Task;
        task->saw = &sawCancel;
        task->running = &running;
        QThreadPool::globalInstance()->start(task);
        while (!running.load())
            QThread::msleep(1);
        EXPECT_FALSE(app->isBroadcastCancelled());
        app->mainFrame()->systemMenu()->button("m_close")->click();
    });
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_TRUE(app->isBroadcastCancelled());
    EXPECT_EQ(frameSpy.closes, 0); // the close is the application's, not the frame's
    EXPECT_EQ(quits, QStringList({"MergeNavigateItem", "AdjustmentsNavigateItem", "FineTuneNavigateItem"}));

    // The cancellation is process-wide: the next program in this process
    // starts with its tasks free to run.
    app.reset();
    std::unique_ptr<HDRApplication> next(AppEntry::acquire(line.argc(), line.argv()));
    EXPECT_FALSE(isBroadcastCancelled());
}

TEST(HookTest, AStepRefusingTheCloseKeepsTheProgramRunning)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    CommandLine line({});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    auto* merge = static_cast<MergeApplication*>(app.get());
    struct Refuser : QObject
    {
        bool refuse = true;
        bool event(QEvent* e) override { return e->type() == CloseEvent ? !refuse : QObject::event(e); }
    };
    Refuser* refuser = nullptr;
    bool stillRunning = false;
    QTimer::singleShot(0, app.get(), [&] {
        refuser = new Refuser;
        refuser->setParent(merge->firstStep()->itemWidget());
        app->mainFrame()->systemMenu()->button("m_close")->click();
        stillRunning = app->mainFrame()->isVisible() && !app->isBroadcastCancelled();
        refuser->refuse = false;
        app->mainFrame()->systemMenu()->button("m_close")->click();
    });
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(stillRunning);
}

// Records the types of the events it receives and throws on request.
class Receiver : public QObject
{
public:
    QList<int> types;
    std::function<void()> thrower;
    bool event(QEvent* e) override
    {
        types << e->type();
        if (thrower)
            thrower();
        return true;
    }
};

TEST(HookTest, FailuresOfTasksAndHandlers)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    CommandLine line({});
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
    Receiver receiver;
    EXPECT_FALSE(app->handleNotificationEvent("out of memory", QVariant())); // no notifier yet
    app->onInitEnv();
    app->onInitAppFrame();

    int boxes = 0;
    ModalWatcher watcher([&](QWidget* modal) {
        if (qobject_cast<NotificationMessageBox*>(modal)) {
            ++boxes;
            static_cast<QDialog*>(modal)->done(0);
        }
    });
    auto failure = [&](QEvent::Type type, const char* text) {
        TaskExceptionOccurredNotifieeEvent event(type, text);
        const bool handled = app->notify(&receiver, &event);
        return handled;
    };

    // Out of memory, twice in a row: the notifiee sees cancellations, one box.
    EXPECT_TRUE(failure(TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType, "out of memory"));
    EXPECT_TRUE(failure(TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType, "out of memory"));
    EXPECT_EQ(receiver.types, QList<int>({TaskNotifieeEvent::CancelledType, TaskNotifieeEvent::CancelledType}));
    QElapsedTimer timer;
    timer.start();
    while (boxes == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, 1);

    // Other failures reach the notifiee as they are, without a box.
    receiver.types.clear();
    failure(TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType, "disk full");
    EXPECT_EQ(receiver.types, QList<int>({TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType}));

    // Exceptions escaping a handler make notify answer false; only running
    // out of memory is shown.
    struct Case
    {
        const char* name;
        std::function<void()> thrower;
        int boxes;
    };
    const std::vector<Case> cases{
        {"OutOfMemoryException", [] { throw OutOfMemoryException(); }, 1},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 1},
        {"runtime_error", [] { throw std::runtime_error("x"); }, 0},
        {"HDRException", [] { throw IOException("read failed"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes = 0;
        receiver.thrower = c.thrower;
        QEvent plain(QEvent::User);
        EXPECT_FALSE(app->notify(&receiver, &plain));
        timer.restart();
        while (boxes < c.boxes && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, c.boxes);
    }
}

TEST(StartTest, Screenshots)
{
    useSourceSupportFiles();
    setWelcome("disabled");
    QTemporaryDir dir;
    const QString a = writeJpeg(dir.filePath("IMG_0001.jpg")), b = writeJpeg(dir.filePath("IMG_0002.jpg"));
    for (const char* mode : {"-h", "-b"}) {
        CommandLine line({mode, a, b});
        std::unique_ptr<HDRApplication> app(AppEntry::acquire(line.argc(), line.argv()));
        QTimer::singleShot(50, app.get(), [&] {
            const QString name = QString("hdr-program%1").arg(mode);
            EXPECT_TRUE(app->mainFrame()->grab().save(QString(ZANDREL_SCREENSHOT_DIR) + "/" + name + "-maximised.png"));
            app->mainFrame()->restoreWnd();
            QCoreApplication::processEvents();
            EXPECT_TRUE(app->mainFrame()->grab().save(QString(ZANDREL_SCREENSHOT_DIR) + "/" + name + "-restored.png"));
            app->mainFrame()->systemMenu()->button("m_close")->click();
        });
        EXPECT_EQ(app->run(), 0);
    }
}

} // namespace

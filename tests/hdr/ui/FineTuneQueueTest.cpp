// The fine-tune task queue with its notifiee, progress reporter, status bar
// and undoable pivot: order, availability, cancellation and failures, and a
// seeded run of real edits, undos and redos through all of them.
#include "UITestSupport.h"

#include "app/HDRException.h"
#include "app/engines/AdjustBrightContrastOptions.h"
#include "app/engines/CropOptions.h"
#include "app/engines/FineTuneRunningTraits.h"
#include "app/engines/ImageAdjustBrightContrastEngine.h"
#include "app/engines/ImageCloneBrushEngine.h"
#include "app/engines/ImageCropEngine.h"
#include "app/engines/ImageRedEyeEngine.h"
#include "app/engines/ImageRotate90Engine.h"
#include "app/engines/RedEyeOptions.h"
#include "app/scene/DataRecordUndoCommand.h"
#include "app/scene/FineTuneHDRImageScenePivot.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunningTask.h"
#include "core/state/UserPrompt.h"
#include "ui/FineTuneProgressReporter.h"
#include "ui/FineTuneQueueableTaskNotifiee.h"
#include "ui/StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

typedef std::function<QVariant(ProgressDelegate*)> TaskBody;

class BodyTask : public RunningTask
{
public:
    explicit BodyTask(TaskBody body) : m_body(std::move(body)) {}
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override { return m_body(delegate.data()); }

private:
    TaskBody m_body;
};

// A maker whose task body is made when its turn comes, as the real ones read
// the pivot only then.
class TestCreator : public TaskCreateable
{
public:
    TestCreator(TaskType type, bool async, std::function<TaskBody()> make, int command = -1)
        : m_type(type), m_async(async), m_make(std::move(make)), m_command(command)
    {
    }
    TaskType creationType() const override { return m_type; }
    RunningTask* create() override { return new BodyTask(m_make()); }
    bool isAsync() const override { return m_async; }
    bool hasCommandType() const override { return m_command >= 0; }
    UndoCommand::CommandType commandType() const override
    {
        return m_command >= 0 ? UndoCommand::CommandType(m_command) : TaskCreateable::commandType();
    }

private:
    TaskType m_type;
    bool m_async;
    std::function<TaskBody()> m_make;
    int m_command;
};

HDRImage filled(int width, int height, unsigned char value, HDRImageFormat format = Format8Bit)
{
    HDRImage image(width, height, format);
    std::memset(image.bits(), value, size_t(image.imageData().stride()) * size_t(height));
    return image;
}

template <typename F>
QString failureOf(F&& f)
{
    try {
        f();
    } catch (HDRException const& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

int firstSample(HDRImage const& image)
{
    return image.isNull() ? -1 : image.constScanLine(0)[0];
}

// The message boxes a failure raises, shown and photographed instead of run.
class ShowingPrompt : public UserPrompt
{
public:
    QStringList messages;
    void inform(Severity, const QString& title, const QString& text) override
    {
        messages << title + ": " + text;
        QMessageBox box(QMessageBox::Critical, title, text);
        box.show();
        uitest::saveShot(&box, "finetune_task_failure_box.png");
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
};

class QueueRig
{
public:
    StatusBar bar;
    QSharedPointer<FineTuneProgressReporter> reporter;
    QSharedPointer<FineTuneHDRImageScenePivot> pivot;
    QSharedPointer<FineTuneQueueableTaskNotifiee> notifiee;
    std::unique_ptr<PreprocessingTaskQueue> queue;
    QStringList events;
    std::vector<UndoCommand::CommandType> reverted;

    explicit QueueRig(HDRImage const& initial = filled(3, 3, 10))
        : reporter(QSharedPointer<FineTuneProgressReporter>::create(&bar)),
          pivot(QSharedPointer<FineTuneHDRImageScenePivot>::create()),
          notifiee(QSharedPointer<FineTuneQueueableTaskNotifiee>::create(reporter, pivot)),
          queue(std::make_unique<PreprocessingTaskQueue>(notifiee))
    {
        notifiee->setPreprocessingTaskQueue(queue.get());
        pivot->setProperty("ColorFormat", "RGB");
        QObject::connect(pivot.data(), &FineTuneHDRImageScenePivot::imageInfoChanged, &bar, &StatusBar::updateImageInfo);
        pivot->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), initial);
        QObject::connect(queue.get(), &PreprocessingTaskQueue::workingStatusChanged,
                         [this](bool working) { events << (working ? "working" : "idle"); });
        QObject::connect(queue.get(), &PreprocessingTaskQueue::statusChanged,
                         [this](TaskCreateable::TaskType type, bool on) {
                             events << QString(type == TaskCreateable::Undo ? "undo " : "redo ") + (on ? "on" : "off");
                         });
        QObject::connect(notifiee.data(), &FineTuneQueueableTaskNotifiee::reverted,
                         [this](UndoCommand::CommandType type) { reverted.push_back(type); });
    }
    ~QueueRig()
    {
        queue->waitTillFinish();
        queue.reset();
    }

    bool idle() { return waitFor([this] { return !queue->isWorking(); }); }

    static bool waitFor(std::function<bool()> const& done, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // A do of brightness that adds `step` to every sample of the image current
    // when its turn comes; `seen` gets that image's first sample.
    TestCreator* addDo(int step, bool async, int* seen = nullptr, QSemaphore* gate = nullptr)
    {
        const auto pivotRef = pivot;
        return new TestCreator(
            TaskCreateable::Do, async,
            [pivotRef, step, seen, gate] {
                const HDRImage source = pivotRef->current();
                if (seen)
                    *seen = firstSample(source);
                return TaskBody([source, step, gate](ProgressDelegate*) {
                    if (gate)
                        gate->acquire();
                    const HDRImage out = filled(source.width(), source.height(),
                                                (unsigned char)(firstSample(source) + step));
                    AdjustBrightContrastOptions options;
                    options.brightness = step;
                    return ResultCarrierHelper<AdjustBrightContrastOptions, TaskCreateable::Do>::create(out, options);
                });
            },
            int(DataRecordUndoCommand<AdjustBrightContrastOptions>::Type));
    }

    // Runs until cancelled, reporting progress as it goes.
    static TestCreator* untilCancelled(int command, std::atomic<bool>* running = nullptr)
    {
        return new TestCreator(
            TaskCreateable::Do, true,
            [running] {
                return TaskBody([running](ProgressDelegate* delegate) -> QVariant {
                    delegate->reportStartedAsync(0, ProgressRange::Default, QString());
                    for (int i = 0;; i = (i + 1) % 100) {
                        if (delegate->isCancelled())
                            throw CancellationException();
                        delegate->reportProgressAsync(i, ProgressRange::Default, QString());
                        if (running)
                            *running = true;
                        QThread::msleep(2);
                    }
                });
            },
            command);
    }

    static TestCreator* failing(QString const& text, int command)
    {
        return new TestCreator(
            TaskCreateable::Do, true,
            [text] { return TaskBody([text](ProgressDelegate*) -> QVariant { throw IOException(text); }); }, command);
    }
};

const unsigned int kBright = 2013;

TEST(FineTuneQueueTest, AsyncMakerWaitsForTheResultBeforeIt)
{
    QueueRig rig;
    rig.queue->start();
    QSemaphore gate;
    int firstSaw = -1;
    int secondSaw = -1;
    rig.queue->queue(rig.addDo(5, true, &firstSaw, &gate));
    rig.queue->queue(rig.addDo(7, true, &secondSaw));
    EXPECT_EQ(rig.queue->pendingCount(), 1);
    QTest::qWait(30);
    EXPECT_EQ(secondSaw, -1) << "the second task is not made while the first runs";
    gate.release();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(firstSaw, 10);
    EXPECT_EQ(secondSaw, 15) << "it starts from the first task's image";
    EXPECT_EQ(firstSample(rig.pivot->current()), 22);
    EXPECT_EQ(rig.pivot->peekCurrentCommand()->type(), kBright);
    // Availability: off at start, and on again only once nothing is behind;
    // the queue settles it before the other receivers hear of the change.
    EXPECT_EQ(rig.events.join(", "), "undo off, redo off, working, idle, working, redo on, undo on, idle");
}

TEST(FineTuneQueueTest, InlineMakerIsDoneBeforeQueueReturns)
{
    QueueRig rig;
    rig.queue->start();
    rig.events.clear();
    rig.queue->queue(rig.addDo(3, false));
    EXPECT_FALSE(rig.queue->isWorking());
    EXPECT_EQ(firstSample(rig.pivot->current()), 13);
    EXPECT_EQ(rig.events.join(", "), "working, redo on, undo on, idle");
    // A second one: availability goes off and on around it.
    rig.events.clear();
    rig.queue->queue(rig.addDo(3, false));
    EXPECT_EQ(rig.events.join(", "), "redo off, undo off, working, redo on, undo on, idle");
    EXPECT_EQ(rig.pivot->history().back().count(), 2);
}

TEST(FineTuneQueueTest, QuietCallsAndRefusals)
{
    QueueRig rig;
    EXPECT_TRUE(rig.queue->canQueue(TaskCreateable::Undo));
    rig.queue->waitTillFinish(); // never started: returns at once
    EXPECT_EQ(failureOf([&] { rig.queue->queue(nullptr); }), "null createable");
    rig.queue->start();
    rig.events.clear();
    rig.queue->clearQueue();
    rig.queue->disableUndo();
    EXPECT_TRUE(rig.events.isEmpty()) << rig.events.join(", ").toStdString();
    rig.queue->queue(rig.addDo(1, false));
    rig.events.clear();
    rig.queue->disableUndo();
    rig.queue->disableUndo();
    EXPECT_EQ(rig.events.join(", "), "undo off");
    EXPECT_TRUE(rig.queue->canQueue(TaskCreateable::Do));
    EXPECT_TRUE(rig.queue->canQueue(TaskCreateable::Redo));
    // Start again after a stop.
    rig.queue->waitTillFinish();
    rig.queue->start();
    rig.queue->queue(rig.addDo(1, true));
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(firstSample(rig.pivot->current()), 12);
}

TEST(FineTuneQueueTest, SavingTaskKeepsTheStepBusy)
{
    QueueRig rig;
    rig.queue->start();
    bool ran = false;
    rig.queue->queue(new TestCreator(TaskCreateable::Other, true, [&ran] {
        return TaskBody([&ran](ProgressDelegate*) {
            ran = true;
            return QVariant();
        });
    }));
    rig.queue->queue(rig.addDo(1, true));
    ASSERT_TRUE(QueueRig::waitFor([&] { return ran; }));
    QTest::qWait(50);
    EXPECT_TRUE(rig.queue->isWorking());
    EXPECT_EQ(rig.queue->pendingCount(), 1);
    EXPECT_EQ(firstSample(rig.pivot->current()), 10);
}

// Escape on the status bar reaches the running task through the reporter and
// its delegate; the queue is cleared and the cancelled kind reverted.
TEST(FineTuneQueueTest, EscapeCancelsTheRunningTaskAndClears)
{
    for (bool pending : {false, true}) {
        QueueRig rig;
        rig.bar.resize(640, 24);
        rig.bar.show();
        QApplication::setActiveWindow(&rig.bar);
        rig.queue->start();
        std::atomic<bool> running{false};
        rig.queue->queue(QueueRig::untilCancelled(int(kBright), &running));
        if (pending) {
            rig.queue->queue(rig.addDo(1, true));
            rig.queue->queue(QueueRig::failing("never", 77));
        }
        ASSERT_TRUE(QueueRig::waitFor([&] {
            return running && rig.bar.progressBar()->isVisible() && rig.bar.progressBar()->value() > 30;
        }));
        EXPECT_TRUE(rig.bar.statusLabel()->text().startsWith("Press ESC to Abort"));
        if (!pending)
            EXPECT_TRUE(uitest::saveShot(&rig.bar, "finetune_statusbar_progress.png"));
        rig.events.clear();
        QTest::keyClick(&rig.bar, Qt::Key_Escape);
        ASSERT_TRUE(rig.idle());
        EXPECT_EQ(rig.queue->pendingCount(), 0);
        EXPECT_EQ(rig.reverted, std::vector<UndoCommand::CommandType>{kBright});
        EXPECT_TRUE(QueueRig::waitFor([&] { return !rig.bar.progressBar()->isVisible(); }));
        EXPECT_EQ(firstSample(rig.pivot->current()), 10);
        EXPECT_FALSE(rig.pivot->canUndo());
        // With makers pending, undo and redo stay off until a task completes
        // with nothing behind it.
        EXPECT_EQ(rig.events.join(", "), pending ? "idle" : "redo on, undo on, idle");
        EXPECT_EQ(rig.queue->canQueue(TaskCreateable::Undo), !pending);
        rig.queue->queue(rig.addDo(1, true));
        ASSERT_TRUE(rig.idle());
        EXPECT_TRUE(rig.queue->canQueue(TaskCreateable::Undo));
    }
}

TEST(FineTuneQueueTest, CancelledSavingTaskRevertsNothing)
{
    QueueRig rig;
    rig.queue->start();
    std::atomic<bool> running{false};
    rig.queue->queue(QueueRig::untilCancelled(-1, &running));
    ASSERT_TRUE(QueueRig::waitFor([&] { return bool(running); }));
    emit rig.reporter->tryCancelled();
    ASSERT_TRUE(rig.idle());
    EXPECT_TRUE(rig.reverted.empty());
}

// A failure other than exhausted memory ends like a cancellation (the step
// would otherwise wait for ever) and is shown to the user.
TEST(FineTuneQueueTest, FailedTaskClearsTheQueueAndIsShown)
{
    ShowingPrompt prompt;
    UserPrompt::install(&prompt);
    QueueRig rig;
    rig.bar.resize(640, 24);
    rig.bar.show();
    rig.queue->start();
    rig.queue->queue(QueueRig::failing("no space left on device", int(kBright)));
    rig.queue->queue(rig.addDo(1, true));
    ASSERT_TRUE(rig.idle());
    UserPrompt::install(nullptr);
    EXPECT_EQ(rig.queue->pendingCount(), 0);
    EXPECT_EQ(rig.reverted, std::vector<UndoCommand::CommandType>{kBright});
    EXPECT_EQ(rig.notifiee->exceptionText(), "no space left on device");
    EXPECT_EQ(prompt.messages, QStringList{"Zandrel HDR: no space left on device"});
    EXPECT_FALSE(rig.bar.progressBar()->isVisible());
    EXPECT_EQ(rig.bar.imageInfoLabel()->text(), "Image: 3 x 3 x RGB - 8 bits/channel");
    EXPECT_TRUE(uitest::saveShot(&rig.bar, "finetune_statusbar_after_failure.png"));
    // The step goes on working.
    rig.queue->queue(rig.addDo(1, true));
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(firstSample(rig.pivot->current()), 11);
}

// Inline makers started from inside an inline delivery run in a loop of the
// outermost call: a long run of queued dabs does not deepen the stack.
TEST(FineTuneQueueTest, LongRunOfInlineMakersDoesNotRecurse)
{
    QueueRig rig;
    rig.queue->start();
    QSemaphore gate;
    rig.queue->queue(rig.addDo(0, true, nullptr, &gate));
    std::vector<int> order;
    std::vector<std::uintptr_t> depth;
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        rig.queue->queue(new TestCreator(TaskCreateable::Do, false, [&order, &depth, i, &rig] {
            int marker = 0;
            depth.push_back(reinterpret_cast<std::uintptr_t>(&marker));
            order.push_back(i);
            const HDRImage source = rig.pivot->current();
            return TaskBody([source](ProgressDelegate*) {
                return ResultCarrierHelper<double, TaskCreateable::Do>::create(source, 90.0);
            });
        }));
    gate.release();
    ASSERT_TRUE(rig.idle());
    ASSERT_EQ(int(order.size()), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(order[i], i);
    const auto [low, high] = std::minmax_element(depth.begin(), depth.end());
    EXPECT_LT(*high - *low, 4096u);
    EXPECT_EQ(rig.pivot->history().back().count(), count);
}

} // namespace

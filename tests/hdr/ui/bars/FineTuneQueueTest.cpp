// The fine-tune task queue with its notifiee, progress reporter, status bar
// and undoable pivot: order, availability, cancellation and failures, and a
// seeded run of real edits, undos and redos through all of them.
#include "SwapFolder.h"
#include "../UITestSupport.h"

#include "app/base/HDRException.h"
#include "app/options/AdjustBrightContrastOptions.h"
#include "app/options/CropOptions.h"
#include "app/adjust/FineTuneRunningTraits.h"
#include "app/options/NoiseRemovalOptions.h"
#include "app/adjust/ImageAdjustBrightContrastEngine.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/adjust/ImageCropEngine.h"
#include "app/adjust/ImageNoiseRemovalEngine.h"
#include "app/adjust/ImageRedEyeEngine.h"
#include "app/adjust/ImageRotate90Engine.h"
#include "app/options/RedEyeOptions.h"
#include "app/scene/DataRecordUndoCommand.h"
#include "app/scene/FineTuneHDRImageScenePivot.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunningTask.h"
#include "core/state/UserPrompt.h"
#include "ui/bars/FineTuneProgressReporter.h"
#include "ui/bars/FineTuneQueueableTaskNotifiee.h"
#include "ui/widgets/StatusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QStringList>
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

using hdrtest::SwapFolder;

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
    try {
        rig.queue->queue(nullptr);
        ADD_FAILURE() << "a null maker was taken";
    } catch (InvalidArgumentException const& e) {
        EXPECT_EQ(e.message(), "null createable");
    }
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
    std::atomic<bool> ran{false};
    rig.queue->queue(new TestCreator(TaskCreateable::Other, true, [&ran] {
        return TaskBody([&ran](ProgressDelegate*) {
            ran = true;
            return QVariant();
        });
    }));
    rig.queue->queue(rig.addDo(1, true));
    ASSERT_TRUE(QueueRig::waitFor([&] { return bool(ran); }));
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
        if (!pending) {
            EXPECT_TRUE(uitest::saveShot(&rig.bar, "finetune_statusbar_progress.png"));
        }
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

// The same road to a real engine: the noise removal stops at its next check.
TEST(FineTuneQueueTest, EscapeStopsARunningEngine)
{
    QueueRig rig(filled(1200, 800, 90, Format16Bit));
    rig.bar.show();
    QApplication::setActiveWindow(&rig.bar);
    rig.queue->start();
    const auto pivot = rig.pivot;
    rig.queue->queue(new TestCreator(
        TaskCreateable::Do, true,
        [pivot] {
            const HDRImage source = pivot->current();
            return TaskBody([source](ProgressDelegate* delegate) {
                const NoiseRemovalOptions options;
                return ResultCarrierHelper<NoiseRemovalOptions, TaskCreateable::Do>::create(
                    ImageNoiseRemovalEngine().adjust(source, options, delegate), options);
            });
        },
        int(DataRecordUndoCommand<NoiseRemovalOptions>::Type)));
    ASSERT_TRUE(QueueRig::waitFor([&] { return rig.bar.progressBar()->isVisible(); }));
    QTest::keyClick(&rig.bar, Qt::Key_Escape);
    ASSERT_TRUE(QueueRig::waitFor([&] { return !rig.queue->isWorking(); }, 60000));
    EXPECT_EQ(rig.reverted, std::vector<UndoCommand::CommandType>{DataRecordUndoCommand<NoiseRemovalOptions>::Type});
    EXPECT_FALSE(rig.pivot->canUndo());
    EXPECT_EQ(rig.pivot->peekCurrentCommand()->type(), UndoCommand::InitType);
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

// A seeded run of edits, undos and redos through the real queue, notifiee
// and pivot, with makers on the running traits as the program's will be:
// pixel tools undo by exchanging their block in place; adjustments are
// computed again from the images the history keeps. After every batch the
// shown picture equals the one replayed from the initial picture by the undo
// side's records, the history holds exactly the model's records, and every
// swap file belongs to a record still held.
class HistoryRun
{
public:
    enum Kind { Bright, RedEye, Suntan, Clone, Crop, Turn };
    struct Entry
    {
        Kind kind;
        AdjustBrightContrastOptions bright;
        RedEyeOptions redEye;
        SuntanBrushOptions suntan;
        std::vector<CloneBrushOptions> dabs;
        CropOptions crop;
        double angle = 0;
        UndoCommand* record = nullptr;
    };

    HistoryRun(HDRImageFormat format, quint32 seed)
        : m_random(seed), m_pristine(picture(45, 31, format)), m_rig(picture(45, 31, format))
    {
        m_rig.queue->start();
    }

    void run(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            const int what = int(m_random.bounded(10));
            m_size = m_rig.pivot->current().imageSize();
            QString done;
            if (what < 2 && m_cursor > 0) {
                queueUndo();
                --m_cursor;
                done = "undo";
            } else if (what < 4 && m_cursor + 1 < m_model.size()) {
                queueRedo();
                ++m_cursor;
                done = "redo";
            } else {
                // Several changes in a row, queued while the first still runs.
                const int count = 1 + int(m_random.bounded(3));
                for (int i = 0; i < count; ++i) {
                    const Entry entry = queueDo();
                    m_model.resize(m_cursor + 1);
                    m_model.push_back(entry);
                    m_cursor = m_model.size() - 1;
                    done += QString::number(int(entry.kind)) + " ";
                }
            }
            ASSERT_TRUE(m_rig.idle());
            check(QStringLiteral("step %1 (%2)").arg(step).arg(done));
            if (::testing::Test::HasFailure())
                return;
        }
        m_rig.pivot->clear();
        m_model.clear();
        EXPECT_EQ(m_swaps.files(), 0);
    }

private:
    // Every sample a function of its place; a reddish spot for the red eye.
    static HDRImage picture(int width, int height, HDRImageFormat format)
    {
        HDRImage image(width, height, format);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool spot = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 16;
                const int rgb[3] = {spot ? 220 : 60 + (x * 7 + y * 3) % 150, spot ? 30 : (x * 5 + y * 11) % 200,
                                    spot ? 40 : (x * 13 + y * 2) % 180};
                for (int c = 0; c < 3; ++c) {
                    if (format == Format16Bit)
                        reinterpret_cast<unsigned short*>(image.scanLine(y))[x * 3 + c] =
                            (unsigned short)(rgb[c] * 257 + (x + c) % 5);
                    else
                        image.scanLine(y)[x * 3 + c] = (unsigned char)(rgb[c]);
                }
            }
        return image;
    }

    static HDRImage deepCopy(HDRImage const& image)
    {
        HDRImage copy(image.width(), image.height(), HDRImageFormat(image.format()));
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(image.imageRawSize().width()));
        return copy;
    }

    static std::vector<int> samples(HDRImage const& image)
    {
        std::vector<int> out;
        for (int y = 0; y < image.height(); ++y)
            for (int i = 0; i < image.width() * 3; ++i)
                out.push_back(image.isHDRImage() ? reinterpret_cast<unsigned short const*>(image.constScanLine(y))[i]
                                                 : image.constScanLine(y)[i]);
        out.push_back(image.width());
        return out;
    }

    // A place on the picture as it will be when the change's turn comes.
    QPoint somewhere()
    {
        return QPoint(int(m_random.bounded(m_size.width())), int(m_random.bounded(m_size.height())));
    }

    template <typename Options>
    static UndoPixelOptionsWrapper<Options> wrapperOf(UndoCommand* record)
    {
        return dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<Options> >&>(*record).options();
    }

    static HDRPixels const* savedBlock(Entry const& entry)
    {
        auto block = [&](auto* typed) -> HDRPixels const* { return typed ? &typed->options().pixels() : nullptr; };
        switch (entry.kind) {
        case RedEye:
            return block(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> >*>(entry.record));
        case Suntan:
            return block(
                dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<SuntanBrushOptions> >*>(entry.record));
        case Clone:
            return block(
                dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<CloneBrushOptions> >*>(entry.record));
        case Crop:
            return block(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<CropOptions> >*>(entry.record));
        default:
            return nullptr;
        }
    }

    void queueMaker(TaskCreateable::TaskType type, bool async, std::function<TaskBody()> make)
    {
        m_rig.queue->queue(new TestCreator(type, async, std::move(make)));
    }

    // Red eye and crop: on a copy of the picture current at the turn.
    template <typename Trait, typename Options, typename Engine>
    void queueAsyncPixelDo(Options const& options, Engine* engine)
    {
        FineTuneHDRImageScenePivot* pivot = m_rig.pivot.data();
        queueMaker(TaskCreateable::Do, true, [pivot, options, engine] {
            const HDRImage source = pivot->current();
            return TaskBody([source, options, engine](ProgressDelegate* delegate) {
                UndoPixelOptionsWrapper<Options> wrapper(options);
                const HDRImage result = Trait::process(source, engine, wrapper, delegate);
                return ResultCarrierHelper<UndoPixelOptionsWrapper<Options>, TaskCreateable::Do>::create(result,
                                                                                                          wrapper);
            });
        });
    }

    // A quarter turn is undone by the turn the other way.
    template <TaskCreateable::TaskType Type>
    void queueTurn(double angle)
    {
        FineTuneHDRImageScenePivot* pivot = m_rig.pivot.data();
        queueMaker(Type, true, [pivot, angle] {
            const HDRImage source = pivot->current();
            return TaskBody([source, angle](ProgressDelegate* delegate) {
                return ResultCarrierHelper<double, Type>::create(
                    Private::RotateRunningTrait::process(source, (ImageRotate90Engine*)nullptr, angle, delegate),
                    angle);
            });
        });
    }

    Entry queueDo()
    {
        Entry entry;
        entry.kind = Kind(m_random.bounded(6));
        FineTuneHDRImageScenePivot* pivot = m_rig.pivot.data();
        switch (entry.kind) {
        case Bright: {
            entry.bright.brightness = int(m_random.bounded(61)) - 30;
            entry.bright.contrast = int(m_random.bounded(41)) - 20;
            const AdjustBrightContrastOptions options = entry.bright;
            queueMaker(TaskCreateable::Do, true, [this, pivot, options] {
                // A run of one adjustment is computed on the run's image.
                const bool inRun = pivot->peekCurrentCommand()->type() ==
                                   DataRecordUndoCommand<AdjustBrightContrastOptions>::Type;
                const HDRImage base = inRun ? pivot->peekCurrentImage() : pivot->current();
                return TaskBody([this, base, options](ProgressDelegate* delegate) {
                    return ResultCarrierHelper<AdjustBrightContrastOptions, TaskCreateable::Do>::create(
                        m_bright.adjust(base, options, delegate), options);
                });
            });
            break;
        }
        case RedEye: {
            const QPoint spot(20, 15);
            const bool onSpot = m_random.bounded(2) && QRect(QPoint(), m_size).contains(spot);
            entry.redEye = RedEyeOptions(onSpot ? spot : somewhere(), 2 + m_random.bounded(4));
            queueAsyncPixelDo<Private::UndoPixelOptionsRunningTrait<TaskCreateable::Do> >(entry.redEye, &m_redEye);
            break;
        }
        case Suntan: {
            entry.suntan = SuntanBrushOptions(20 + int(m_random.bounded(80)), 2 + int(m_random.bounded(6)));
            entry.suntan.setPoint(somewhere());
            const SuntanBrushOptions options = entry.suntan;
            queueMaker(TaskCreateable::Do, false, [this, pivot, options] {
                return TaskBody([this, pivot, options](ProgressDelegate*) {
                    UndoPixelOptionsWrapper<SuntanBrushOptions> wrapper(options);
                    const HDRImage result = Private::UndoPixelOptionsRunningTrait<TaskCreateable::Do>::process(
                        pivot->currentRef(), &m_clone, wrapper, nullptr);
                    return ResultCarrierHelper<UndoPixelOptionsWrapper<SuntanBrushOptions>, TaskCreateable::Do>::create(
                        result, wrapper);
                });
            });
            break;
        }
        case Clone: {
            // The controller's wrapper: a copy of it per dab, cleared at the end.
            CloneBrushStrokeWrapper controller;
            const int dabs = 2 + int(m_random.bounded(3));
            const QPoint offset(int(m_random.bounded(11)) - 5, int(m_random.bounded(11)) - 5);
            for (int i = 0; i < dabs; ++i) {
                CloneBrushOptions options;
                const int size = 4 + int(m_random.bounded(6));
                const QPoint destination = somewhere();
                options.setSize(size).setHardness(100).setPoint(destination + offset, destination);
                options.setMaskSize(ImageCloneBrushEngine::getMaskSize(0, size, 100, 100, 0));
                entry.dabs.push_back(options);
                controller.setState(i == 0           ? ContinuousOptionsWrapperNS::Pressed
                                    : i == dabs - 1 ? ContinuousOptionsWrapperNS::Released
                                                    : ContinuousOptionsWrapperNS::Moved);
                controller.setRecord(UndoPixelOptionsWrapper<CloneBrushOptions>(options));
                const CloneBrushStrokeWrapper dab = controller;
                queueMaker(TaskCreateable::Do, false, [this, pivot, dab] {
                    return TaskBody([this, pivot, dab](ProgressDelegate*) {
                        CloneBrushStrokeWrapper own = dab;
                        const HDRImage result =
                            Private::CloneBrushRunningTrait<TaskCreateable::Do>::process(pivot->currentRef(), &m_clone,
                                                                                         own, nullptr);
                        return ResultCarrierHelper<CloneBrushStrokeWrapper, TaskCreateable::Do>::create(result, own);
                    });
                });
            }
            controller.clear();
            break;
        }
        case Crop: {
            const int width = qMin(m_size.width(), 6 + int(m_random.bounded(qMax(1, m_size.width() - 6))));
            const int height = qMin(m_size.height(), 6 + int(m_random.bounded(qMax(1, m_size.height() - 6))));
            entry.crop = CropOptions(QRect(int(m_random.bounded(qMax(1, m_size.width() - width + 1))),
                                           int(m_random.bounded(qMax(1, m_size.height() - height + 1))), width,
                                           height),
                                     0.0);
            m_size = QSize(width, height);
            queueAsyncPixelDo<Private::CropUndoPixelOptionsRunningTrait<TaskCreateable::Do> >(entry.crop, &m_crop);
            break;
        }
        case Turn: {
            entry.angle = m_random.bounded(2) ? 90.0 : -90.0;
            m_size.transpose();
            const double angle = entry.angle;
            queueTurn<TaskCreateable::Do>(angle);
            break;
        }
        }
        return entry;
    }

    // Undo and redo of a pixel record: the one exchange, inline, in place.
    template <typename Options, typename Trait, TaskCreateable::TaskType Type>
    void queueExchange(UndoCommand* record)
    {
        FineTuneHDRImageScenePivot* pivot = m_rig.pivot.data();
        const UndoPixelOptionsWrapper<Options> saved = wrapperOf<Options>(record);
        queueMaker(Type, false, [pivot, saved] {
            return TaskBody([pivot, saved](ProgressDelegate*) {
                UndoPixelOptionsWrapper<Options> wrapper = saved;
                const HDRImage result = Trait::process(pivot->currentRef(), (ImageRedEyeEngine*)nullptr, wrapper, nullptr);
                return ResultCarrierHelper<UndoPixelOptionsWrapper<Options>, Type>::create(result, wrapper);
            });
        });
    }

    template <TaskCreateable::TaskType Type>
    void queueCloneExchange(UndoCommand* record)
    {
        FineTuneHDRImageScenePivot* pivot = m_rig.pivot.data();
        const CloneBrushStrokeWrapper saved(wrapperOf<CloneBrushOptions>(record));
        queueMaker(Type, false, [this, pivot, saved] {
            return TaskBody([this, pivot, saved](ProgressDelegate*) {
                CloneBrushStrokeWrapper wrapper = saved;
                const HDRImage result =
                    Private::CloneBrushRunningTrait<Type>::process(pivot->currentRef(), &m_clone, wrapper, nullptr);
                return ResultCarrierHelper<CloneBrushStrokeWrapper, Type>::create(result, wrapper);
            });
        });
    }

    template <TaskCreateable::TaskType Type>
    void queueExchangeOf(Entry const& entry)
    {
        switch (entry.kind) {
        case RedEye:
            queueExchange<RedEyeOptions, Private::UndoPixelOptionsRunningTrait<Type>, Type>(entry.record);
            break;
        case Suntan:
            queueExchange<SuntanBrushOptions, Private::UndoPixelOptionsRunningTrait<Type>, Type>(entry.record);
            break;
        case Crop:
            queueExchange<CropOptions, Private::CropUndoPixelOptionsRunningTrait<Type>, Type>(entry.record);
            break;
        case Clone:
            queueCloneExchange<Type>(entry.record);
            break;
        default:
            break;
        }
    }

    void queueUndo()
    {
        ASSERT_TRUE(m_rig.queue->canQueue(TaskCreateable::Undo));
        ASSERT_TRUE(m_rig.pivot->canUndo());
        Entry const& entry = m_model[m_cursor];
        FineTuneHDRImageScenePivot* pivot = m_rig.pivot.data();
        if (entry.kind == Bright) {
            queueMaker(TaskCreateable::Undo, true, [this, pivot] {
                // Within a run the record before is computed again on the
                // run's image; the run's first record gives the run's image back.
                UndoCommand* restored = pivot->peekUndoCommand();
                const HDRImage base = pivot->peekUndoImage();
                const bool inRun = restored->type() == pivot->peekCurrentCommand()->type();
                const AdjustBrightContrastOptions options =
                    inRun ? dynamic_cast<DataRecordUndoCommand<AdjustBrightContrastOptions>&>(*restored).options()
                          : AdjustBrightContrastOptions();
                return TaskBody([this, base, inRun, options](ProgressDelegate* delegate) {
                    const HDRImage image = inRun ? m_bright.adjust(base, options, delegate) : base;
                    return ResultCarrierHelper<AdjustBrightContrastOptions, TaskCreateable::Undo>::create(image,
                                                                                                           options);
                });
            });
        } else if (entry.kind == Turn) {
            const double angle = -entry.angle;
            queueTurn<TaskCreateable::Undo>(angle);
        } else {
            queueExchangeOf<TaskCreateable::Undo>(entry);
        }
    }

    void queueRedo()
    {
        ASSERT_TRUE(m_rig.pivot->canRedo());
        Entry const& entry = m_model[m_cursor + 1];
        ASSERT_EQ(m_rig.pivot->peekRedoCommand(), entry.record);
        FineTuneHDRImageScenePivot* pivot = m_rig.pivot.data();
        if (entry.kind == Bright) {
            const AdjustBrightContrastOptions options = entry.bright;
            queueMaker(TaskCreateable::Redo, true, [this, pivot, options] {
                const bool inRun = pivot->peekRedoCommand()->type() == pivot->peekCurrentCommand()->type();
                const HDRImage base = inRun ? pivot->peekCurrentImage() : pivot->current();
                return TaskBody([this, base, options](ProgressDelegate* delegate) {
                    return ResultCarrierHelper<AdjustBrightContrastOptions, TaskCreateable::Redo>::create(
                        m_bright.adjust(base, options, delegate), options);
                });
            });
        } else if (entry.kind == Turn) {
            const double angle = entry.angle;
            queueTurn<TaskCreateable::Redo>(angle);
        } else {
            queueExchangeOf<TaskCreateable::Redo>(entry);
        }
    }

    // The picture the undo side's records make of the initial picture.
    HDRImage replayed()
    {
        HDRImage image = deepCopy(m_pristine);
        HDRImage runBase;
        int previous = -1;
        for (size_t k = 1; k <= m_cursor; ++k) {
            Entry const& entry = m_model[k];
            switch (entry.kind) {
            case Bright:
                if (previous != Bright)
                    runBase = image;
                image = m_bright.adjust(runBase, entry.bright, nullptr);
                break;
            case RedEye:
                image = m_redEye.apply(image, entry.redEye, nullptr);
                break;
            case Suntan:
                image = deepCopy(image);
                m_clone.apply(image, entry.suntan, nullptr);
                break;
            case Clone:
                image = deepCopy(image);
                for (CloneBrushOptions const& dab : entry.dabs)
                    m_clone.apply(image, dab, nullptr);
                break;
            case Crop:
                image = m_crop.adjust(image, entry.crop, nullptr);
                break;
            case Turn:
                image = Private::RotateRunningTrait::rotate(image, entry.angle, nullptr);
                break;
            }
            previous = entry.kind;
        }
        return image;
    }

    void check(QString const& where)
    {
        const std::string at = where.toStdString();
        std::vector<UndoCommand*> flat;
        for (auto const& category : m_rig.pivot->history())
            for (UndoCommand* record : category.commands())
                flat.push_back(record);
        ASSERT_EQ(flat.size(), m_model.size()) << at;
        // Records of dos queued in a row are known only once they are filed.
        for (size_t k = 1; k < m_model.size(); ++k) {
            if (!m_model[k].record)
                m_model[k].record = flat[k];
            ASSERT_EQ(flat[k], m_model[k].record) << at;
        }
        ASSERT_EQ(m_rig.pivot->peekCurrentCommand(), flat[m_cursor]) << at;
        EXPECT_TRUE(m_rig.queue->canQueue(TaskCreateable::Undo)) << at;
        EXPECT_EQ(samples(m_rig.pivot->current()), samples(replayed())) << at;
        int filed = 0;
        for (Entry const& entry : m_model)
            if (HDRPixels const* block = savedBlock(entry))
                filed += block->hasStoredToFileSystem() ? 1 : 0;
        EXPECT_EQ(m_swaps.files(), filed) << at;
    }

    QRandomGenerator m_random;
    SwapFolder m_swaps;
    HDRImage m_pristine;
    QueueRig m_rig;
    ImageAdjustBrightContrastEngine m_bright;
    ImageRedEyeEngine m_redEye;
    ImageCloneBrushEngine m_clone;
    ImageCropEngine m_crop;
    std::vector<Entry> m_model = std::vector<Entry>(1);
    QSize m_size;
    size_t m_cursor = 0;
};

TEST(FineTuneHistoryRunTest, ShownPictureIsTheUndoSideReplayed)
{
    for (HDRImageFormat format : {Format8Bit, Format16Bit})
        for (quint32 seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "format " << format << " seed " << seed);
            HistoryRun run(format, seed);
            run.run(40);
            if (HasFailure())
                return;
        }
}

} // namespace

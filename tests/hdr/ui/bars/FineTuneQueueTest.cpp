// The fine-tune task queue with its notifiee, progress reporter, status bar
// and undoable pivot: order, availability, cancellation and failures, and a
// seeded run of real edits, undos and redos through the step's controller,
// undo records and all of them.
#include "FineTuneRig.h"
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
#include "app/controllers/finetune/FineTuneAdjustmentController.h"
#include "app/scene/history/UndoRecords.h"
#include "app/options/BlemishFixerOptions.h"
#include "app/options/HighPassOptions.h"
#include "app/options/LocalToneMappingOptions.h"
#include "app/options/SmartAdjustOptions.h"
#include "app/options/StraightenOptions.h"
#include "app/options/ThinifyOptions.h"
#include "app/options/ToothbrushOptions.h"
#include "app/options/WhiteBalanceOptions.h"
#include "app/adjust/ImageAdjustFillLightClarityEngine.h"
#include "app/adjust/ImageBlemishFixerEngine.h"
#include "app/adjust/ImageHighPassEngine.h"
#include "app/adjust/ImageLocalToneMappingEngine.h"
#include "app/adjust/ImageSmartAdjustEngine.h"
#include "app/adjust/ImageStraightenEngine.h"
#include "app/adjust/ImageThinifyEngine.h"
#include "app/adjust/ImageToothBrushEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/options/RedEyeOptions.h"
#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunningTask.h"
#include "core/state/UserPrompt.h"
#include "ui/bars/FineTuneProgressReporter.h"
#include "ui/bars/FineTuneQueueableTaskNotifiee.h"
#include "ui/widgets/controls/StatusBar.h"
#include "common/EventWaits.h"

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
        return testsupport::processEventsUntil(done, timeoutMs);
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

// A seeded run through the step's own door: changes of all seventeen kinds
// queued on the core's adjustment controller (several in a row, later ones
// while the first still runs), clone strokes, cancelled adjustments, and undo
// and redo through the undo records, whose records the replay queues again on
// the controller's undo and redo sides. After every batch the shown picture
// equals the model's replay of the undo side from the initial picture (a run
// of one adjustment is its last record on the run's picture, pixel records in
// order, turns adding up), a redo shows exactly what its do showed, a cancel
// hands back the options of its kind's last record, the history holds exactly
// the model's records, and every swap file belongs to a record still held.
class HistoryRun
{
public:
    enum Kind {
        Smart, Noise, Bright, Fill, Balance, HighPass, Tone, Turn,
        Thinify, Blemish, Tooth, EyeDrop, Crop, RedEye, Straighten, Clone, Suntan, KindCount
    };
    struct Entry
    {
        Kind kind = Smart;
        // For the adjustments the run's picture, for the others the picture
        // before: what the record makes of it.
        std::function<HDRImage(HDRImage const&)> apply;
        QString options; // the adjustments' values, as a revert shows them
        UndoCommand* record = nullptr;
        std::vector<int> shownAfterDo;
    };

    HistoryRun(HDRImageFormat format, quint32 seed)
        : m_random(seed), m_pristine(uitest::finePicture(45, 31, format)),
          m_rig(std::make_unique<uitest::FineTuneRig>(uitest::deepCopy(m_pristine)))
    {
        UndoRecords* records = m_rig->records();
        QObject::connect(records, &UndoRecords::brightContrastOptionsReverted,
                         [this](AdjustBrightContrastOptions const& o) { m_reverted = textOf(o); });
        QObject::connect(records, &UndoRecords::fillLightClarityOptionsReverted,
                         [this](AdjustFillLightClarityOptions const& o) { m_reverted = textOf(o); });
        QObject::connect(records, &UndoRecords::highPassOptionsReverted,
                         [this](HighPassOptions const& o) { m_reverted = textOf(o); });
        QObject::connect(records, &UndoRecords::localToneMappingOptionsReverted,
                         [this](LocalToneMappingOptions const& o) { m_reverted = textOf(o); });
    }

    ~HistoryRun()
    {
        m_rig.reset();
        // A render's last reference that a worker held is let go on this
        // thread, by a call queued to it.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(m_swaps.files(), 0) << "a swap file outlived the history";
    }

    void run(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            const int what = int(m_random.bounded(12));
            m_size = pivot()->current().imageSize();
            QString done;
            if (what < 2 && m_cursor > 0) {
                ASSERT_TRUE(m_rig->records()->canUndo());
                m_rig->records()->onUndoTriggered();
                --m_cursor;
                done = "undo";
            } else if (what < 4 && m_cursor + 1 < m_model.size()) {
                ASSERT_TRUE(m_rig->records()->canRedo());
                m_rig->records()->onRedoTriggered();
                ++m_cursor;
                done = "redo";
            } else if (what < 5) {
                done = "cancel " + cancelOne();
            } else {
                const int count = 1 + int(m_random.bounded(3));
                for (int i = 0; i < count; ++i) {
                    Entry entry = queueDo();
                    done += QString::number(int(entry.kind)) + " ";
                    const bool sizeUnknown = entry.kind == Straighten;
                    m_model.resize(m_cursor + 1);
                    m_prefix.resize(std::min(m_prefix.size(), m_cursor + 1));
                    m_model.push_back(std::move(entry));
                    m_cursor = m_model.size() - 1;
                    // Where the next click may land is known only once the
                    // turned picture is there.
                    if (sizeUnknown)
                        break;
                }
            }
            ASSERT_TRUE(m_rig->idle());
            check(QStringLiteral("step %1 (%2)").arg(step).arg(done), done.startsWith("redo"));
            if (::testing::Test::HasFailure())
                return;
        }
    }

private:
    FineTuneHDRImageScenePivot* pivot() const { return m_rig->pivot(); }
    FineTuneAsyncAdjustmentDoingController* controller() const { return m_rig->controller(); }
    AdjustmentEngines const& engines() const { return m_rig->engines(); }
    ToolsEngines const& tools() const { return m_rig->tools(); }

    static QString textOf(AdjustBrightContrastOptions const& o)
    {
        return QString("bright %1 %2").arg(o.brightness).arg(o.contrast);
    }
    static QString textOf(AdjustFillLightClarityOptions const& o)
    {
        return QString("fill %1 %2").arg(o.fillLight).arg(o.clarity);
    }
    static QString textOf(HighPassOptions const& o)
    {
        return QString("high pass %1 %2 %3").arg(o.radius).arg(o.strength).arg(o.modeIndex);
    }
    static QString textOf(LocalToneMappingOptions const& o)
    {
        return QString("tone %1 %2").arg(o.strength()).arg(o.blockSize());
    }

    static bool isAdjustment(Kind kind) { return kind <= Tone; }

    QPoint somewhere(int margin = 0)
    {
        return QPoint(margin + int(m_random.bounded(qMax(1, m_size.width() - 2 * margin))),
                      margin + int(m_random.bounded(qMax(1, m_size.height() - 2 * margin))));
    }

    template <typename Options>
    static UndoPixelOptionsWrapper<Options> wrap(Options const& options)
    {
        return UndoPixelOptionsWrapper<Options>(options);
    }

    // One adjustment of the four plain kinds with random values; `queue`
    // false makes the options only.
    Entry adjustment(Kind kind)
    {
        Entry entry;
        entry.kind = kind;
        switch (kind) {
        case Bright: {
            AdjustBrightContrastOptions o;
            o.brightness = int(m_random.bounded(121)) - 60;
            o.contrast = int(m_random.bounded(61)) - 30;
            entry.options = textOf(o);
            entry.apply = [this, o](HDRImage const& base) { return engines().brightContrast->adjust(base, o, nullptr); };
            controller()->asyncQueueBrightContrastAdjustment(o.brightness, o.contrast);
            break;
        }
        case Fill: {
            AdjustFillLightClarityOptions o;
            o.fillLight = int(m_random.bounded(60));
            o.clarity = int(m_random.bounded(81)) - 40;
            entry.options = textOf(o);
            entry.apply = [this, o](HDRImage const& base) {
                return engines().fillLightClarity->adjust(base, o, nullptr);
            };
            controller()->asyncQueueFillLightClarityAdjustment(o.fillLight, o.clarity);
            break;
        }
        case HighPass: {
            const HighPassOptions o{1.0 + m_random.bounded(4), 20 + int(m_random.bounded(60)),
                                    int(m_random.bounded(3))};
            entry.options = textOf(o);
            entry.apply = [this, o](HDRImage const& base) { return engines().highPass->apply(base, o, nullptr); };
            controller()->asyncQueueApplyHighPass(o);
            break;
        }
        default: {
            const LocalToneMappingOptions o(0.1 * (1 + int(m_random.bounded(8))), 1 + int(m_random.bounded(3)));
            entry.options = textOf(o);
            entry.apply = [this, o](HDRImage const& base) {
                return engines().localToneMapping->adjust(base, o, nullptr);
            };
            controller()->asyncQueueAdjustLocalToneMapping(o);
            break;
        }
        }
        return entry;
    }

    Entry queueDo()
    {
        // Turns come often enough to form runs, whose undo is a case of its own.
        const int drawn = int(m_random.bounded(int(KindCount) + 4));
        Kind kind = drawn < int(KindCount) ? Kind(drawn) : Turn;
        // Geometry on a picture already cut small would leave nothing to
        // paint on.
        if ((kind == Crop || kind == Straighten) && (m_size.width() < 16 || m_size.height() < 16))
            kind = Turn;
        Entry entry;
        entry.kind = kind;
        switch (kind) {
        case Bright:
        case Fill:
        case HighPass:
        case Tone:
            return adjustment(kind);
        case Smart: {
            SmartAdjustOptions o;
            o.setBrightness(int(m_random.bounded(41)) - 20);
            o.setSaturation(int(m_random.bounded(41)) - 20);
            o.setWhitePoint(90 + int(m_random.bounded(11)));
            entry.apply = [this, o](HDRImage const& base) { return engines().smartAdjust->adjust(base, o, nullptr); };
            controller()->asyncQueueSmartAdjustment(o);
            break;
        }
        case Noise: {
            const NoiseRemovalOptions o =
                NoiseRemovalOptions().setDetail(10 + m_random.bounded(80)).setBlending(50 + m_random.bounded(50));
            entry.apply = [this, o](HDRImage const& base) {
                return engines().noiseRemoval->adjust(base, o, nullptr);
            };
            controller()->asyncQueueNoiseRemoval(o);
            break;
        }
        case Balance: {
            WhiteBalanceOptions o;
            o.setTemperature(3000 + int(m_random.bounded(7000)));
            o.setTint(int(m_random.bounded(41)) - 20);
            entry.apply = [this, o](HDRImage const& base) { return engines().whiteBalance->apply(base, o, nullptr); };
            controller()->asyncQueueApplyWhiteBalance(o);
            break;
        }
        case Turn: {
            const double angle = m_random.bounded(2) ? 90.0 : -90.0;
            m_size.transpose();
            entry.apply = [angle](HDRImage const& image) {
                return Private::RotateRunningTrait::rotate(image, angle, nullptr);
            };
            controller()->asyncQueueRotate(angle);
            break;
        }
        case Thinify: {
            const ThinifyOptions o(0.1 + 0.1 * int(m_random.bounded(4)), 20 + int(m_random.bounded(60)));
            entry.apply = [this, o](HDRImage const& image) { return tools().thinify->apply(image, o, nullptr); };
            controller()->asyncQueueThinifyAdjustment(wrap(o));
            break;
        }
        case Blemish: {
            const BlemishFixerOptions o(50 + int(m_random.bounded(51)), 4 + int(m_random.bounded(6)), somewhere());
            entry.apply = [this, o](HDRImage const& image) { return tools().blemishFixer->apply(image, o, nullptr); };
            controller()->asyncQueueBlemishAdjustment(wrap(o));
            break;
        }
        case Tooth: {
            const QPoint at = somewhere();
            const ToothbrushOptions o(20 + int(m_random.bounded(80)), at.x(), at.y());
            entry.apply = [this, o](HDRImage const& image) { return tools().toothBrush->apply(image, o, nullptr); };
            controller()->asyncQueueToothAdjustment(wrap(o));
            break;
        }
        case EyeDrop: {
            const QPoint at = somewhere();
            const EyeDropOptions o(20 + int(m_random.bounded(80)), at.x(), at.y());
            entry.apply = [this, o](HDRImage const& image) { return tools().toothBrush->apply(image, o, nullptr); };
            controller()->asyncQueueEyeDropAdjustment(wrap(o));
            break;
        }
        case RedEye: {
            const QPoint spot(20, 15);
            const bool onSpot = m_random.bounded(2) && QRect(QPoint(), m_size).contains(spot);
            const RedEyeOptions o(onSpot ? spot : somewhere(), 2 + m_random.bounded(4));
            entry.apply = [this, o](HDRImage const& image) { return tools().redEye->apply(image, o, nullptr); };
            controller()->asyncQueueRedEyeAdjustment(wrap(o));
            break;
        }
        case Crop: {
            const int width = qMin(m_size.width(), 6 + int(m_random.bounded(qMax(1, m_size.width() - 6))));
            const int height = qMin(m_size.height(), 6 + int(m_random.bounded(qMax(1, m_size.height() - 6))));
            const CropOptions o(QRect(int(m_random.bounded(qMax(1, m_size.width() - width + 1))),
                                      int(m_random.bounded(qMax(1, m_size.height() - height + 1))), width, height),
                                0.0);
            m_size = QSize(width, height);
            entry.apply = [this, o](HDRImage const& image) { return engines().crop->adjust(image, o, nullptr); };
            controller()->asyncQueueCropping(wrap(o));
            break;
        }
        case Straighten: {
            StraightenOptions o;
            const QPointF from = somewhere();
            o.setLine(QLineF(from, from + QPointF(20, 1 + int(m_random.bounded(4)))));
            o.setCropImage(m_random.bounded(2));
            entry.apply = [this, o](HDRImage const& image) { return engines().straighten->adjust(image, o, nullptr); };
            controller()->asyncQueueStraighten(wrap(o));
            break;
        }
        case Suntan: {
            SuntanBrushOptions o(20 + int(m_random.bounded(80)), 2 + int(m_random.bounded(6)));
            o.setPoint(somewhere());
            entry.apply = [this, o](HDRImage const& image) {
                HDRImage out = uitest::deepCopy(image);
                tools().cloneBrush->apply(out, o, nullptr);
                return out;
            };
            controller()->appySuntanBrushAdjustment(wrap(o));
            break;
        }
        case Clone:
        case KindCount: {
            // The clone tool's own wrapper: a copy of it per dab, cleared at
            // the end of the stroke. A click is a press and a release.
            CloneBrushStrokeWrapper tool;
            const int dabs = 1 + int(m_random.bounded(5));
            const int reach = qMax(1, qMin(5, qMin(m_size.width(), m_size.height()) / 2 - 1));
            const QPoint offset(int(m_random.bounded(2 * reach + 1)) - reach,
                                int(m_random.bounded(2 * reach + 1)) - reach);
            std::vector<CloneBrushOptions> painted;
            for (int i = 0; i <= qMax(1, dabs - 1); ++i) {
                CloneBrushOptions o;
                const int size = 4 + int(m_random.bounded(6));
                const QPoint destination = somewhere();
                o.setSize(size).setHardness(100).setPoint(destination + offset, destination);
                o.setMaskSize(ImageCloneBrushEngine::getMaskSize(0, size, 100, 100, 0));
                painted.push_back(o);
                tool.setState(i == 0 ? ContinuousOptionsWrapperNS::Pressed
                              : i == qMax(1, dabs - 1) ? ContinuousOptionsWrapperNS::Released
                                                       : ContinuousOptionsWrapperNS::Moved);
                tool.setRecord(UndoPixelOptionsWrapper<CloneBrushOptions>(o));
                controller()->appyCloneBrushAdjustment(tool);
            }
            tool.clear();
            entry.apply = [this, painted](HDRImage const& image) {
                HDRImage out = uitest::deepCopy(image);
                for (CloneBrushOptions const& dab : painted)
                    tools().cloneBrush->apply(out, dab, nullptr);
                return out;
            };
            break;
        }
        }
        return entry;
    }

    // An adjustment stopped by the user: nothing changes but the controls,
    // which go back to the kind's last record on the undo side.
    QString cancelOne()
    {
        const Kind kinds[] = {Bright, Fill, HighPass, Tone};
        const Kind kind = kinds[m_random.bounded(4)];
        m_reverted.clear();
        setBroadcastCancelled(true);
        const Entry entry = adjustment(kind);
        EXPECT_TRUE(m_rig->idle());
        setBroadcastCancelled(false);
        QString expected;
        for (size_t k = m_cursor; k > 0 && expected.isEmpty(); --k)
            if (m_model[k].kind == kind)
                expected = m_model[k].options;
        if (expected.isEmpty()) {
            if (kind == Bright)
                expected = textOf(AdjustBrightContrastOptions());
            else if (kind == Fill)
                expected = textOf(AdjustFillLightClarityOptions());
            else if (kind == HighPass)
                expected = textOf(HighPassOptions());
            else
                expected = textOf(LocalToneMappingOptions());
        }
        EXPECT_EQ(m_reverted, expected) << "cancelled " << entry.options.toStdString();
        return entry.options;
    }

    // The picture the undo side's records make of the initial picture. What
    // the records before the cursor make is kept: they never change.
    HDRImage replayed()
    {
        m_prefix.resize(std::min(m_prefix.size(), m_cursor + 1));
        if (m_prefix.empty())
            m_prefix.push_back({uitest::deepCopy(m_pristine), HDRImage()});
        for (size_t k = m_prefix.size(); k <= m_cursor; ++k) {
            Entry const& entry = m_model[k];
            Replayed next = m_prefix[k - 1];
            if (isAdjustment(entry.kind)) {
                if (k == 1 || m_model[k - 1].kind != entry.kind)
                    next.runBase = next.image;
                next.image = entry.apply(next.runBase);
            } else {
                next.image = entry.apply(next.image);
            }
            m_prefix.push_back(next);
        }
        return m_prefix[m_cursor].image;
    }

    void check(QString const& where, bool redone)
    {
        const std::string at = where.toStdString();
        std::vector<UndoCommand*> flat;
        for (auto const& category : pivot()->history())
            for (UndoCommand* record : category.commands())
                flat.push_back(record);
        ASSERT_EQ(flat.size(), m_model.size()) << at;
        for (size_t k = 1; k < m_model.size(); ++k) {
            if (!m_model[k].record)
                m_model[k].record = flat[k];
            ASSERT_EQ(flat[k], m_model[k].record) << at;
        }
        ASSERT_EQ(pivot()->peekCurrentCommand(), flat[m_cursor]) << at;
        const std::vector<int> shown = uitest::samplesOf(pivot()->current());
        EXPECT_EQ(shown, uitest::samplesOf(replayed())) << at;
        Entry& current = m_model[m_cursor];
        if (m_cursor > 0 && current.shownAfterDo.empty()) {
            current.shownAfterDo = shown;
        } else if (redone) {
            EXPECT_EQ(shown, current.shownAfterDo) << at << ": the redo differs from its do";
        }
        int filed = 0;
        for (Entry const& entry : m_model)
            if (entry.record && entry.record->category() == 1)
                filed += storedBlocks(entry.record);
        EXPECT_EQ(m_swaps.files(), filed) << at;
    }

    static int storedBlocks(UndoCommand* record)
    {
        auto stored = [record](auto* typed) { return typed && typed->options().pixels().hasStoredToFileSystem(); };
        return stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<SuntanBrushOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<CloneBrushOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<CropOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<StraightenOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<ThinifyOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<BlemishFixerOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<ToothbrushOptions> >*>(record)) ||
               stored(dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<EyeDropOptions> >*>(record));
    }

    QRandomGenerator m_random;
    SwapFolder m_swaps;
    HDRImage m_pristine;
    std::unique_ptr<uitest::FineTuneRig> m_rig;
    std::vector<Entry> m_model = std::vector<Entry>(1);
    QSize m_size;
    size_t m_cursor = 0;
    QString m_reverted;
    struct Replayed
    {
        HDRImage image;
        HDRImage runBase;
    };
    std::vector<Replayed> m_prefix;
};

TEST(FineTuneHistoryRunTest, ShownPictureIsTheUndoSideReplayed)
{
    for (HDRImageFormat format : {Format8Bit, Format16Bit})
        for (quint32 seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "format " << format << " seed " << seed);
            {
                HistoryRun run(format, seed);
                run.run(40);
            }
            if (HasFailure())
                return;
        }
}

} // namespace

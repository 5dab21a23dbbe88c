// The fine-tune core with its makers, running tasks and adjustment
// controller: where each change starts from, which kind of maker each
// operation queues, the in-place work, the save, and the chart that reads the
// pixels beside them.
#include "FineTuneRig.h"
#include "../UITestSupport.h"

#include "app/adjust/ImageAdjustBrightContrastEngine.h"
#include "app/adjust/ImageCloneBrushEngine.h"
#include "app/adjust/ImageNoiseRemovalEngine.h"
#include "app/adjust/ImageRedEyeEngine.h"
#include "app/adjust/ImageSmartAdjustEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"
#include "app/controllers/finetune/FineTuneTaskCreators.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/tasks/TaskNotifiee.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include <jpeglib.h>

namespace {

using uitest::FineTuneRig;
using uitest::finePicture;
using uitest::samplesOf;

AdjustBrightContrastOptions brightness(int b, int c = 0)
{
    AdjustBrightContrastOptions options;
    options.brightness = b;
    options.contrast = c;
    return options;
}

// Counts (and swallows) the close the save posts to the application.
class CloseCounter : public QObject
{
public:
    CloseCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~CloseCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != QCoreApplication::instance())
            return false;
        // The save posts it from the worker thread.
        receiveHandedOffEvent(event);
        if (event->type() == QEvent::Close) {
            ++closes;
            return true;
        }
        return false;
    }
    int closes = 0;
};

// Each change of the table, queued on the controller of a started core in a
// row (the later ones while the first still runs), and the picture the
// history must show once all are done.
TEST(FineTuneCreatorsTest, WhereEachChangeStartsFrom)
{
    struct Case
    {
        const char* name;
        std::function<void(FineTuneRig&)> queue;
        std::function<HDRImage(FineTuneRig&, HDRImage const&)> expected;
    };
    const std::vector<Case> cases{
        {"brightness three times shows the last value alone",
         [](FineTuneRig& r) {
             r.controller()->asyncQueueBrightContrastAdjustment(40, 5);
             r.controller()->asyncQueueBrightContrastAdjustment(-30, 0);
             r.controller()->asyncQueueBrightContrastAdjustment(20, 10);
         },
         [](FineTuneRig& r, HDRImage const& start) {
             return r.engines().brightContrast->adjust(start, brightness(20, 10), nullptr);
         }},
        {"brightness, then white balance on it",
         [](FineTuneRig& r) {
             r.controller()->asyncQueueBrightContrastAdjustment(40, 5);
             WhiteBalanceOptions balance;
             balance.setTemperature(4200);
             r.controller()->asyncQueueApplyWhiteBalance(balance);
         },
         [](FineTuneRig& r, HDRImage const& start) {
             WhiteBalanceOptions balance;
             balance.setTemperature(4200);
             return r.engines().whiteBalance->apply(
                 r.engines().brightContrast->adjust(start, brightness(40, 5), nullptr), balance, nullptr);
         }},
        {"two turns the same way make a half turn",
         [](FineTuneRig& r) {
             r.controller()->asyncQueueRotate(90);
             r.controller()->asyncQueueRotate(90);
         },
         [](FineTuneRig&, HDRImage const& start) {
             return Private::RotateRunningTrait::rotate(Private::RotateRunningTrait::rotate(start, 90, nullptr), 90,
                                                        nullptr);
         }},
        {"a red-eye click behind a noise removal works on the denoised picture",
         [](FineTuneRig& r) {
             r.controller()->asyncQueueNoiseRemoval(NoiseRemovalOptions().setDetail(30));
             r.controller()->asyncQueueRedEyeAdjustment(
                 UndoPixelOptionsWrapper<RedEyeOptions>(RedEyeOptions(QPoint(20, 15), 4)));
             EXPECT_EQ(r.queue()->pendingCount(), 1) << "the click waits for the running task";
         },
         [](FineTuneRig& r, HDRImage const& start) {
             return r.tools().redEye->apply(
                 r.engines().noiseRemoval->adjust(start, NoiseRemovalOptions().setDetail(30), nullptr),
                 RedEyeOptions(QPoint(20, 15), 4), nullptr);
         }},
    };
    for (HDRImageFormat format : {Format8Bit, Format16Bit})
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", format " << format);
            const HDRImage start = finePicture(45, 31, format);
            FineTuneRig rig(uitest::deepCopy(start));
            c.queue(rig);
            ASSERT_TRUE(rig.idle());
            EXPECT_EQ(samplesOf(rig.pivot()->current()), samplesOf(c.expected(rig, start)));
        }
}

TEST(FineTuneCreatorsTest, PixelUndoRunsInlineBeforeTheCallReturns)
{
    const HDRImage start = finePicture(45, 31, Format16Bit);
    FineTuneRig rig(uitest::deepCopy(start));
    rig.controller()->asyncQueueRedEyeAdjustment(
        UndoPixelOptionsWrapper<RedEyeOptions>(RedEyeOptions(QPoint(20, 15), 4)));
    EXPECT_TRUE(rig.queue()->isWorking()) << "the click's do runs on the worker";
    ASSERT_TRUE(rig.idle());
    ASSERT_NE(samplesOf(rig.pivot()->current()), samplesOf(start));
    rig.records()->onUndoTriggered();
    EXPECT_FALSE(rig.queue()->isWorking());
    EXPECT_EQ(samplesOf(rig.pivot()->current()), samplesOf(start));
    EXPECT_EQ(rig.pivot()->peekCurrentCommand()->type(), UndoCommand::InitType);
}

TEST(FineTuneCreatorsTest, RefusedMakingLeavesTheMakerAsItWas)
{
    FineTuneHDRImageScenePivot pivot;
    pivot.setImageUndoCommand(new UndoCommand(UndoCommand::InitType), finePicture(9, 7, Format8Bit));
    ImageAdjustBrightContrastEngine engine;
    typedef FineTuneTaskCreator<ImageAdjustBrightContrastEngine, AdjustBrightContrastOptions, AdjustmentRunningTrait,
                                TaskCreateable::Do, true>
        Maker;
    auto refusal = [](Maker& maker) {
        try {
            delete maker.create();
        } catch (LogicException const& e) {
            return e.message();
        }
        return QString("made");
    };
    Maker orphan(nullptr, &engine, brightness(5, 6));
    EXPECT_EQ(refusal(orphan), "pivot is null");

    Maker maker(&pivot, &engine, brightness(5, 6));
    QString fromWorker;
    // A thread the sanitizers see joined (Qt's own wait is hidden from them).
    std::thread worker([&] { fromWorker = refusal(maker); });
    worker.join();
    EXPECT_EQ(fromWorker, "calling thread must be same to pivot living thread");
    EXPECT_EQ(maker.options().brightness, 5);
    EXPECT_EQ(maker.options().contrast, 6);
    EXPECT_EQ(refusal(maker), "made");
    EXPECT_TRUE(maker.hasCommandType());
    EXPECT_EQ(maker.commandType(), DataRecordUndoCommand<AdjustBrightContrastOptions>::Type);
}

class RecordingDelegate : public ProgressDelegate
{
public:
    explicit RecordingDelegate(QStringList* log) : m_log(log) {}
    void reportStartedAsync(int value, ProgressRange const&, QString const&) override
    {
        *m_log << QString("started %1").arg(value);
    }
    void reportProgressAsync(int, ProgressRange const&, QString const&) override {}
    void reportFinishedAsync(int value, ProgressRange const&, QString const&) override
    {
        *m_log << QString("finished %1").arg(value);
    }
    void commitCancelledAsync(int, ProgressRange const&, QString const&) override { *m_log << "cancelled"; }
    bool testCancelled() const override { return false; }

private:
    QStringList* m_log;
};

TEST(FineTuneCreatorsTest, SavingTaskWritesThenAsksToClose)
{
    QTemporaryDir folder;
    for (bool withDelegate : {true, false}) {
        SCOPED_TRACE(withDelegate);
        CloseCounter closes;
        QStringList log;
        const QString path = folder.filePath(withDelegate ? "with.tif" : "without.tif");
        Private::SavingRunningTask task(path, finePicture(13, 9, Format16Bit));
        {
            QScopedPointer<ProgressDelegate> delegate(withDelegate ? new RecordingDelegate(&log) : nullptr);
            EXPECT_FALSE(task.onRunning(delegate).isValid());
        }
        EXPECT_EQ(log.join(", "), withDelegate ? "started 0, finished 100" : "");
        EXPECT_TRUE(QFile::exists(path));
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Close);
        EXPECT_EQ(closes.closes, 1);
    }
}

// The queue that keeps each maker it is given working, so the maker can be
// looked at: nothing runs, nothing is reported.
class KeepingNotifiee : public TaskNotifiee
{
public:
    void onRanToCompletion(QVariant const&) override {}
};

TEST(FineTuneControllerTest, EachOperationQueuesItsKindOfMaker)
{
    typedef FineTuneQueueableToolsAdjustmentBaseController Side;
    struct Operation
    {
        const char* name;
        std::function<void(Side*)> call;
        UndoCommand::CommandType command;
        bool asyncDo;
        bool asyncBack; // undo and redo
    };
    const auto wrapped = [](auto options) { return UndoPixelOptionsWrapper<decltype(options)>(options); };
    const std::vector<Operation> operations{
        {"smart adjust", [](Side* s) { s->asyncQueueSmartAdjustment(SmartAdjustOptions()); },
         DataRecordUndoCommand<SmartAdjustOptions>::Type, true, true},
        {"noise", [](Side* s) { s->asyncQueueNoiseRemoval(NoiseRemovalOptions()); },
         DataRecordUndoCommand<NoiseRemovalOptions>::Type, true, true},
        {"bright", [](Side* s) { s->asyncQueueBrightContrastAdjustment(3, 4); },
         DataRecordUndoCommand<AdjustBrightContrastOptions>::Type, true, true},
        {"fill", [](Side* s) { s->asyncQueueFillLightClarityAdjustment(3, 4); },
         DataRecordUndoCommand<AdjustFillLightClarityOptions>::Type, true, true},
        {"balance", [](Side* s) { s->asyncQueueApplyWhiteBalance(WhiteBalanceOptions()); },
         DataRecordUndoCommand<WhiteBalanceOptions>::Type, true, true},
        {"high pass", [](Side* s) { s->asyncQueueApplyHighPass(HighPassOptions()); },
         DataRecordUndoCommand<HighPassOptions>::Type, true, true},
        {"tone", [](Side* s) { s->asyncQueueAdjustLocalToneMapping(LocalToneMappingOptions()); },
         DataRecordUndoCommand<LocalToneMappingOptions>::Type, true, true},
        {"turn", [](Side* s) { s->asyncQueueRotate(-90); }, DataRecordUndoCommand<double>::Type, true, true},
        {"thinify", [&](Side* s) { s->asyncQueueThinifyAdjustment(wrapped(ThinifyOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<ThinifyOptions> >::Type, true, false},
        {"blemish", [&](Side* s) { s->asyncQueueBlemishAdjustment(wrapped(BlemishFixerOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<BlemishFixerOptions> >::Type, true, false},
        {"tooth", [&](Side* s) { s->asyncQueueToothAdjustment(wrapped(ToothbrushOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<ToothbrushOptions> >::Type, true, false},
        {"eye drop", [&](Side* s) { s->asyncQueueEyeDropAdjustment(wrapped(EyeDropOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<EyeDropOptions> >::Type, true, false},
        {"crop", [&](Side* s) { s->asyncQueueCropping(wrapped(CropOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<CropOptions> >::Type, true, false},
        {"red eye", [&](Side* s) { s->asyncQueueRedEyeAdjustment(wrapped(RedEyeOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> >::Type, true, false},
        {"straighten", [&](Side* s) { s->asyncQueueStraighten(wrapped(StraightenOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<StraightenOptions> >::Type, true, false},
        {"clone", [](Side* s) { s->appyCloneBrushAdjustment(CloneBrushStrokeWrapper()); },
         DataRecordUndoCommand<CloneBrushStrokeWrapper>::Type, false, false},
        {"suntan", [&](Side* s) { s->appySuntanBrushAdjustment(wrapped(SuntanBrushOptions())); },
         DataRecordUndoCommand<UndoPixelOptionsWrapper<SuntanBrushOptions> >::Type, false, false},
    };
    FineTuneRig rig(finePicture(9, 7, Format8Bit), false);
    PreprocessingTaskQueue queue(QSharedPointer<KeepingNotifiee>::create());
    FineTuneAsyncAdjustmentDoingController controller(&queue, rig.pivot(), rig.engines(), rig.tools());
    const std::pair<TaskCreateable::TaskType, Side*> sides[] = {{TaskCreateable::Do, &controller},
                                                                 {TaskCreateable::Undo, controller.getUndoController()},
                                                                 {TaskCreateable::Redo, controller.getRedoController()}};
    std::set<UndoCommand::CommandType> commands;
    for (Operation const& operation : operations) {
        commands.insert(operation.command);
        for (auto const& [kind, side] : sides) {
            SCOPED_TRACE(testing::Message() << operation.name << " kind " << kind);
            operation.call(side);
            TaskCreateable* maker = queue.workingCreator();
            ASSERT_NE(maker, nullptr);
            EXPECT_EQ(maker->creationType(), kind);
            EXPECT_EQ(maker->isAsync(), kind == TaskCreateable::Do ? operation.asyncDo : operation.asyncBack);
            ASSERT_TRUE(maker->hasCommandType());
            EXPECT_EQ(maker->commandType(), operation.command);
            queue.clearQueue();
        }
    }
    EXPECT_EQ(commands.size(), operations.size());

    // While the queue works, undo and redo are not taken; a do is.
    queue.queue(new Private::SavingRunningTaskCreateable(rig.pivot(), "x.tif"));
    controller.getUndoController()->asyncQueueRotate(90);
    controller.getRedoController()->asyncQueueBrightContrastAdjustment(1, 1);
    EXPECT_EQ(queue.pendingCount(), 0);
    controller.asyncQueueRotate(90);
    EXPECT_EQ(queue.pendingCount(), 1);
    // The save is taken in every state; an empty path is not.
    controller.asyncQueueSaveHDRFile(QString());
    EXPECT_EQ(queue.pendingCount(), 1);
    controller.asyncQueueSaveHDRFile("y.tif");
    EXPECT_EQ(queue.pendingCount(), 2);
    queue.clearQueue();

    Private::DefaultFineTuneAsyncAdjustment<TaskCreateable::Undo> orphan(nullptr, rig.pivot(), rig.engines(),
                                                                         rig.tools());
    try {
        orphan.asyncQueueRotate(90);
        ADD_FAILURE() << "queued without a queue";
    } catch (LogicException const& e) {
        EXPECT_EQ(e.message(), "null queue");
    }
}

TEST(FineTuneControllerTest, BrushDabsAreAppliedBeforeTheCallReturns)
{
    const HDRImage start = finePicture(45, 31, Format16Bit);
    FineTuneRig rig(uitest::deepCopy(start));
    SuntanBrushOptions dab(60, 6);
    dab.setPoint(QPoint(10, 10));
    rig.controller()->appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions>(dab));
    EXPECT_FALSE(rig.queue()->isWorking());
    EXPECT_EQ(rig.pivot()->peekCurrentCommand()->type(),
              DataRecordUndoCommand<UndoPixelOptionsWrapper<SuntanBrushOptions> >::Type);
    HDRImage expected = uitest::deepCopy(start);
    rig.tools().cloneBrush->apply(expected, dab, nullptr);
    EXPECT_EQ(samplesOf(rig.pivot()->current()), samplesOf(expected));
}

// The one-click suggestion is worked out on the picture a one-click do would
// start from: right after a brightness change, the picture shown.
TEST(FineTuneControllerTest, SuggestionReadsThePictureADoStartsFrom)
{
    const HDRImage start = finePicture(45, 31, Format8Bit);
    FineTuneRig rig(uitest::deepCopy(start));
    auto values = [](SmartAdjustOptions const& o) {
        return std::vector<int>{o.blackPoint(), o.whitePoint(), o.brightness(), o.shadow(), o.highlight(),
                                o.saturation()};
    };
    rig.controller()->asyncQueueBrightContrastAdjustment(-120, 40);
    ASSERT_TRUE(rig.idle());
    const auto shown = values(ImageSmartAdjustEngine::getSuggestedOptions(rig.pivot()->current()));
    ASSERT_NE(shown, values(ImageSmartAdjustEngine::getSuggestedOptions(start)));
    SmartAdjustOptions suggested;
    rig.controller()->getSuggestedSmartAdjustOptions(suggested);
    EXPECT_EQ(values(suggested), shown);
    EXPECT_EQ(rig.pivot()->history().size(), 2u) << "nothing queued, nothing recorded";

    // On top of a one-click record, its run's picture.
    rig.controller()->asyncQueueSmartAdjustment(suggested);
    ASSERT_TRUE(rig.idle());
    rig.controller()->getSuggestedSmartAdjustOptions(suggested);
    EXPECT_EQ(values(suggested), shown);
}

// A chart computing on the pool reads the current pixels; a dab waits for it
// before it paints them, and the core waits for it before it goes.
TEST(FineTuneCoreTest, ChartAndInPlaceWorkTakeTurns)
{
    for (int round = 0; round < 3; ++round) {
        FineTuneRig rig(finePicture(1201, 801, Format16Bit));
        rig.core().chartWrapper()->asyncUpdateChartView();
        SuntanBrushOptions dab(80, 20);
        dab.setPoint(QPoint(600, 400));
        rig.controller()->appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions>(dab));
        EXPECT_EQ(rig.pivot()->pixelReaders().count(), 0);
        // Again, and the core goes at once.
        rig.core().chartWrapper()->asyncUpdateChartView();
    }
}

// A chart still waiting for a pool thread when the core goes: the core waits
// for its ticket, and the late chart finds its receiver gone and lets go
// without touching the engine or the pixels.
TEST(FineTuneCoreTest, CoreGoesOnlyAfterItsChart)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore gate;
    for (int i = 0; i < threads; ++i)
        pool->start([&gate] { gate.acquire(); });
    std::thread opener;
    {
        FineTuneRig rig(finePicture(301, 201, Format8Bit));
        rig.core().chartWrapper()->asyncUpdateChartView();
        EXPECT_EQ(rig.pivot()->pixelReaders().count(), 1);
        opener = std::thread([&gate, threads] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.release(threads);
        });
    }
    opener.join();
    pool->waitForDone();
}

TEST(FineTuneCoreTest, BuiltIdleWithEngineOfEachKind)
{
    FineTuneRig rig(finePicture(9, 7, Format8Bit), false);
    // The worker starts with the step; until then undo and redo are taken.
    EXPECT_TRUE(rig.queue()->canQueue(TaskCreateable::Undo));
    EXPECT_TRUE(rig.queue()->canQueue(TaskCreateable::Redo));
    AdjustmentEngines const& a = rig.engines();
    ToolsEngines const& t = rig.tools();
    const std::set<void const*> engines{a.smartAdjust,    a.noiseRemoval, a.brightContrast, a.fillLightClarity,
                                        a.whiteBalance,   a.highPass,     a.localToneMapping, a.straighten,
                                        a.crop,           t.blemishFixer, t.thinify,        t.toothBrush,
                                        t.redEye,         t.cloneBrush,   rig.core().chartEngine()};
    EXPECT_EQ(engines.size(), 15u);
    EXPECT_EQ(engines.count(nullptr), 0u);
}

// Escape on the status bar stops a running adjustment made through the
// controller; the undo records hand back that kind's last values (here its
// defaults) and nothing is recorded.
TEST(FineTuneCoreTest, EscapeRevertsTheCancelledKind)
{
    FineTuneRig rig(finePicture(1201, 801, Format16Bit));
    rig.bar.show();
    QApplication::setActiveWindow(&rig.bar);
    rig.controller()->asyncQueueRotate(90);
    ASSERT_TRUE(rig.idle(60000));
    QStringList reverted;
    QObject::connect(rig.records(), &UndoRecords::noiseRemovalOptionsReverted, [&](NoiseRemovalOptions const& o) {
        reverted << QString("%1 %2 %3").arg(o.detail()).arg(o.blending()).arg(o.sharpening());
    });
    UndoCommand* before = rig.pivot()->peekCurrentCommand();
    rig.controller()->asyncQueueNoiseRemoval(NoiseRemovalOptions().setDetail(20).setBlending(95));
    ASSERT_TRUE(uitest::waitFor([&] { return rig.bar.progressBar()->isVisible(); }));
    QTest::keyClick(&rig.bar, Qt::Key_Escape);
    ASSERT_TRUE(rig.idle(60000));
    EXPECT_EQ(reverted, QStringList{"50 70 0"});
    EXPECT_EQ(rig.pivot()->peekCurrentCommand(), before);
    EXPECT_EQ(rig.pivot()->current().width(), 801);
}

// --- Saving -----------------------------------------------------------------

std::vector<int> qtSamples(QString const& path)
{
    const QImage rgb = QImage(path).convertToFormat(QImage::Format_RGB888);
    std::vector<int> out;
    for (int y = 0; y < rgb.height(); ++y)
        out.insert(out.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
    return out;
}

struct JpegCheck
{
    jpeg_error_mgr base;
    std::jmp_buf failed;
    int warnings = 0;
};

// libjpeg's own reading: the size and the number of warnings it raised.
bool readJpeg(QString const& path, int* width, int* height, int* warnings)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info;
    JpegCheck check;
    info.err = jpeg_std_error(&check.base);
    check.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegCheck*>(c->err)->failed, 1); };
    check.base.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)
            ++reinterpret_cast<JpegCheck*>(c->err)->warnings;
    };
    jpeg_create_decompress(&info);
    if (setjmp(check.failed)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(size_t(info.output_width * info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    *width = int(info.output_width);
    *height = int(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    *warnings = check.warnings;
    return true;
}

// A save behind pending changes writes the picture they make, turned; the
// program is then asked to close. Read back by libtiff, libjpeg and Qt.
TEST(FineTuneSaveTest, SaveBehindChangesWritesTheirResult)
{
    QTemporaryDir folder;
    for (HDRImageFormat format : {Format8Bit, Format16Bit})
        for (const char* suffix : {".tif", ".jpg", ".png"}) {
            SCOPED_TRACE(testing::Message() << suffix << " format " << format);
            CloseCounter closes;
            const HDRImage start = finePicture(45, 31, format);
            FineTuneRig rig(uitest::deepCopy(start));
            const QString path = folder.filePath(QString("saved%1%2").arg(int(format)).arg(suffix));
            rig.controller()->asyncQueueBrightContrastAdjustment(30, 10);
            rig.controller()->asyncQueueRotate(90);
            rig.controller()->asyncQueueSaveHDRFile(path);
            ASSERT_TRUE(uitest::waitFor([&] { return closes.closes == 1; }));
            const HDRImage expected = Private::RotateRunningTrait::rotate(
                rig.engines().brightContrast->adjust(start, brightness(30, 10), nullptr), 90, nullptr);
            int width = 0, height = 0;
            if (QString(suffix) == ".tif") {
                EXPECT_EQ(uitest::tiffSamples(path, &width, &height), uitest::previewSamples(expected));
                EXPECT_EQ(QSize(width, height), QSize(31, 45));
            } else if (QString(suffix) == ".jpg") {
                int warnings = -1;
                ASSERT_TRUE(readJpeg(path, &width, &height, &warnings));
                EXPECT_EQ(QSize(width, height), QSize(31, 45));
                EXPECT_EQ(warnings, 0);
            } else {
                EXPECT_EQ(qtSamples(path), uitest::previewSamples(expected));
            }
            EXPECT_TRUE(rig.queue()->isWorking()) << "the finished save stays the working maker";
        }
}

// A failing or cancelled save keeps the program open, an existing file as it
// was, and the step working; only the failure is shown.
TEST(FineTuneSaveTest, FailedOrCancelledSaveKeepsEverything)
{
    QTemporaryDir folder;
    QFile blocker(folder.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile old(folder.filePath("old.tif"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old picture");
    old.close();
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        uitest::AnsweringPrompt prompt;
        CloseCounter closes;
        FineTuneRig rig(finePicture(301, 201, Format16Bit));
        if (cancel)
            setBroadcastCancelled(true);
        rig.controller()->asyncQueueSaveHDRFile(cancel ? old.fileName() : blocker.fileName() + "/x.tif");
        ASSERT_TRUE(rig.idle());
        setBroadcastCancelled(false);
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Close);
        EXPECT_EQ(closes.closes, 0);
        EXPECT_EQ(prompt.messages.size(), cancel ? 0 : 1) << prompt.messages.join("; ").toStdString();
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old picture"));
        old.close();
        rig.controller()->asyncQueueRotate(90);
        ASSERT_TRUE(rig.idle());
        EXPECT_EQ(rig.pivot()->current().width(), 201);
    }
}

} // namespace

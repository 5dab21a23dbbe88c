// A batch run over real brackets through the real engines, called as the
// pool calls it: progress per set and per step, sets that fail and the run
// going on, Stop, the output names (never over a photo of the run or a file
// the run wrote), and what a preset switches on.
#include "../UITestSupport.h"
#include "BatchOutputs.h"
#include "BracketFiles.h"

#include "app/base/HDRException.h"
#include "app/controllers/batch/BatchProcessController.h"
#include "app/controllers/batch/BatchProcessResult.h"
#include "app/merge/ImageAlignEngine.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/tasks/DefaultProgressDelegate.h"
#include "app/tasks/ProgressEvent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// What the reporter would see.
class ProgressRecorder : public QObject
{
    Q_OBJECT
public:
    struct Seen
    {
        QEvent::Type type;
        int value;
        QString text;
        unsigned index;
    };
    bool event(QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (isRegisteredEventType(t, SequenceProgressEvent::PieceStartedType) ||
            isRegisteredEventType(t, SequenceProgressEvent::PieceFinishedType)) {
            auto* p = static_cast<SequenceProgressEvent*>(e);
            seen.push_back({t, p->value(), p->text(), p->index()});
            return true;
        }
        if (isRegisteredEventType(t, ProgressEvent::ChangedType) || isRegisteredEventType(t, ProgressEvent::FinishedType) ||
            isRegisteredEventType(t, ProgressEvent::CancelledType)) {
            auto* p = static_cast<ProgressEvent*>(e);
            seen.push_back({t, p->value(), p->text(), 0});
            return true;
        }
        return QObject::event(e);
    }
    std::vector<Seen> of(QEvent::Type type) const
    {
        std::vector<Seen> out;
        for (Seen const& s : seen)
            if (s.type == type)
                out.push_back(s);
        return out;
    }
    std::vector<Seen> seen;

signals:
    void tryCancelled();
};

// The run's delegate, pressing Stop once `stopAfter` sets have ended.
class StoppingDelegate : public SequenceProgressDelegate
{
public:
    StoppingDelegate(unsigned sets, QSharedPointer<ProgressRecorder> const& receiver, int stopAfter)
        : SequenceProgressDelegate(sets, receiver, ProgressRange(0, 100)), m_receiver(receiver.data()),
          m_stopAfter(stopAfter)
    {
    }
    void reportFinishedAsync(int value, ProgressRange const& range, QString const& text) override
    {
        SequenceProgressDelegate::reportFinishedAsync(value, range, text);
        if (++m_ended == m_stopAfter)
            emit m_receiver->tryCancelled();
    }

private:
    ProgressRecorder* m_receiver;
    int m_stopAfter;
    int m_ended = 0;
};

class CountingAlignEngine : public ImageAlignEngine
{
public:
    QList<HDRImage> align(QList<HDRImage> const& images, AlignMethod method, bool autoCrop,
                          ProgressDelegate* delegate) override
    {
        ++calls;
        return ImageAlignEngine::align(images, method, autoCrop, delegate);
    }
    std::atomic<int> calls{0};
};

HDRThumbnailImage photoAt(QString const& path)
{
    HDRThumbnailImage t = HDRThumbnailImage::withNewRecord();
    t.sharedAttributes()->m_filePath = path;
    return t;
}

QList<HDRThumbnailImage> setOf(QStringList const& paths)
{
    QList<HDRThumbnailImage> set;
    for (QString const& p : paths)
        set << photoAt(p);
    return set;
}

// A bracket of three in `folder`, renamed "<stem>_1.jpg" ... darkest first.
QStringList bracketNamed(QString const& folder, QString const& stem, int width = 120, int height = 80)
{
    QTemporaryDir scratch;
    QStringList out;
    int n = 1;
    for (QString const& frame : brackettest::writeBracket(scratch.path(), {-2, 0, 2}, width, height)) {
        const QString target = QDir(folder).filePath(QStringLiteral("%1_%2.jpg").arg(stem).arg(n++));
        QFile::remove(target);
        QFile::copy(frame, target);
        out << target;
    }
    return out;
}

struct Engines
{
    CountingAlignEngine align;
    ImageComposeEngine compose;
    ImageOptimizeEngine optimize;
    ImageWhiteBalanceEngine whiteBalance;
    ImageVibrancyEngine vibrancy;
};

struct RunOutcome
{
    BatchProcessResult result;
    QSharedPointer<ProgressRecorder> recorder{new ProgressRecorder};
};

RunOutcome runTask(Private::BatchProcessTask& task, unsigned sets, int stopAfter = -1)
{
    RunOutcome run;
    QScopedPointer<ProgressDelegate> delegate(new StoppingDelegate(sets, run.recorder, stopAfter));
    run.result = BatchProcessResult::unboxed(task.onRunning(delegate));
    QCoreApplication::sendPostedEvents(run.recorder.data());
    return run;
}

TEST(BatchProcessTask, ThreeSetsOfSixStepsAndAMismatchedSetSkipped)
{
    QTemporaryDir photos, out;
    const QStringList a = bracketNamed(photos.path(), "a"), b = bracketNamed(photos.path(), "b");
    QStringList c = bracketNamed(photos.path(), "c");
    // The second frame of set c is of another size.
    c[1] = bracketNamed(photos.path(), "odd", 100, 80)[1];
    Engines engines;
    BatchProcessSaveInfo info;
    info.saveStyle = 1;
    info.directory = out.path();
    Private::BatchProcessTask task({setOf(a), setOf(c), setOf(b)}, info, &engines.compose, ComposeOptions(),
                                   &engines.optimize, OptimizationOptions());
    task.enableAlignEngine(&engines.align, ImageAlignEngine::FeatureBased, true);
    WhiteBalanceOptions warm;
    warm.setTemperature(4800);
    task.enableWhiteBalanceEngine(&engines.whiteBalance, warm);
    EXPECT_EQ(task.stepCount(), 6);
    EXPECT_EQ(task.alignMode(), (1 << 1) | 1);

    const RunOutcome run = runTask(task, 3);
    EXPECT_EQ(run.result.totalCount, 3u);
    EXPECT_EQ(run.result.processedCount, 2u);
    EXPECT_EQ(run.result.directory, out.path());
    EXPECT_EQ(task.remainingSets(), 0);

    // One piece per set, 33 bar units each, carrying the set's first photo.
    const auto started = run.recorder->of(SequenceProgressEvent::PieceStartedType);
    const auto finished = run.recorder->of(SequenceProgressEvent::PieceFinishedType);
    ASSERT_EQ(started.size(), 3u);
    ASSERT_EQ(finished.size(), 3u);
    const QStringList firsts{a.first(), c.first(), b.first()};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(started[k].value, 33 * k) << k;
        EXPECT_EQ(started[k].text, QFileInfo(firsts[k]).absoluteFilePath()) << k;
        EXPECT_EQ(finished[k].value, 33 * (k + 1)) << k;
        EXPECT_EQ(finished[k].index, unsigned(k + 1));
    }
    EXPECT_EQ(finished[0].text, QFileInfo(a.first()).absoluteFilePath());
    EXPECT_EQ(run.recorder->of(ProgressEvent::FinishedType).size(), 1u);
    for (auto const& change : run.recorder->of(ProgressEvent::ChangedType)) {
        EXPECT_GE(change.value, 0);
        EXPECT_LE(change.value, 99);
    }
    EXPECT_EQ(engines.align.calls, 2);

    EXPECT_TRUE(QFileInfo::exists(out.filePath("a_1.tiff")));
    EXPECT_TRUE(QFileInfo::exists(out.filePath("b_1.tiff")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath("c_1.tiff")));
    const batchtest::TiffFile tiff = batchtest::readTiff(out.filePath("a_1.tiff"));
    ASSERT_TRUE(tiff.read);
    EXPECT_EQ(tiff.bits, 8);
    EXPECT_EQ(tiff.samples, 3);
    // Auto crop keeps at most the frames' size.
    EXPECT_LE(tiff.width, 120u);
    EXPECT_LE(tiff.height, 80u);
    EXPECT_GT(tiff.width, 100u);
}

TEST(BatchProcessTask, ALonePhotoIsNotAlignedAndStopEndsTheRun)
{
    QTemporaryDir photos, out;
    const QStringList a = bracketNamed(photos.path(), "a");
    Engines engines;
    BatchProcessSaveInfo info;
    info.directory = out.path();
    info.jpegQuality = 90;
    {
        Private::BatchProcessTask task({setOf({a[1]})}, info, &engines.compose, ComposeOptions(), &engines.optimize,
                                       OptimizationOptions());
        task.enableAlignEngine(&engines.align, ImageAlignEngine::EdgeBased, false);
        const RunOutcome run = runTask(task, 1);
        EXPECT_EQ(run.result.processedCount, 1u);
        EXPECT_EQ(engines.align.calls, 0);
        // Its five steps still end exactly at the piece's end.
        ASSERT_EQ(run.recorder->of(SequenceProgressEvent::PieceFinishedType).size(), 1u);
        EXPECT_EQ(run.recorder->of(SequenceProgressEvent::PieceFinishedType)[0].value, 100);
        const batchtest::JpegFile jpeg = batchtest::readJpeg(out.filePath("a_2.jpg"));
        ASSERT_TRUE(jpeg.read);
        EXPECT_EQ(jpeg.warnings, 0);
        EXPECT_EQ(QSize(jpeg.width, jpeg.height), QSize(120, 80));
    }

    // Stop pressed while the second of four sets is under way.
    const QStringList b = bracketNamed(photos.path(), "b"), c = bracketNamed(photos.path(), "c"),
                      d = bracketNamed(photos.path(), "d");
    Private::BatchProcessTask task({setOf(a), setOf(b), setOf(c), setOf(d)}, info, &engines.compose,
                                   ComposeOptions(), &engines.optimize, OptimizationOptions());
    const RunOutcome run = runTask(task, 4, 1);
    EXPECT_EQ(run.result.totalCount, 4u);
    EXPECT_EQ(run.result.processedCount, 1u);
    EXPECT_EQ(run.result.toString(), "Results:\nFiles processed:1\nFiles not processed:3");
    EXPECT_EQ(run.recorder->of(ProgressEvent::CancelledType).size(), 1u);
    EXPECT_TRUE(run.recorder->of(ProgressEvent::FinishedType).empty());
    EXPECT_TRUE(QFileInfo::exists(out.filePath("a_1.jpg")));
    for (char const* name : {"b_1.jpg", "c_1.jpg", "d_1.jpg"})
        EXPECT_FALSE(QFileInfo::exists(out.filePath(name))) << name;
}

TEST(BatchProcessTask, OutputNamesNeverReplaceAPhotoOrAFileOfTheRun)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath("one"));
    QDir().mkpath(root.filePath("two"));
    QDir().mkpath(root.filePath("out"));
    const QString one = root.filePath("one"), two = root.filePath("two"), outDir = root.filePath("out");
    // IMG_1 twice, in two folders, with extensions of other cases; and a
    // set whose first photo has a dotted name.
    QStringList first = bracketNamed(one, "IMG");
    QStringList second = bracketNamed(two, "IMG");
    QFile::rename(first[0], one + "/IMG_1.jpeg");
    first[0] = one + "/IMG_1.jpeg";
    QFile::rename(second[0], two + "/IMG_1.JPG");
    second[0] = two + "/IMG_1.JPG";
    QStringList dotted = bracketNamed(one, "x");
    QFile::rename(dotted[0], one + "/a.b.tif.jpg");
    dotted[0] = one + "/a.b.tif.jpg";
    // A file of an earlier run in the output folder is replaced.
    {
        QFile earlier(QDir(outDir).filePath("a.jpg"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("old");
    }
    // The photos' own folder as output: IMG_2.jpg lies there and is an input.
    QStringList third = bracketNamed(one, "IMG");
    third.removeFirst();
    struct Case
    {
        QString directory;
        QList<QList<HDRThumbnailImage>> sets;
        bool radiance;
        int style;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {outDir, {setOf(first), setOf(second), setOf(dotted)}, true, 0,
         {"IMG_1.jpg", "IMG_1.hdr", "IMG_1-2.jpg", "IMG_1-2.hdr", "a.jpg", "a.hdr"}},
        {outDir, {setOf(dotted)}, false, 2, {"a.tiff"}},
        {one, {setOf(third)}, false, 0, {"IMG_2-2.jpg"}},
    };
    Engines engines;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expected.join(' ').toStdString());
        QStringList inputs;
        std::vector<QByteArray> sums;
        for (auto const& set : c.sets)
            for (HDRThumbnailImage const& p : set) {
                inputs << p.getFilePath();
                sums.push_back(batchtest::fileChecksum(p.getFilePath()));
            }
        BatchProcessSaveInfo info;
        info.directory = c.directory;
        info.isSaveFile = c.radiance;
        info.saveStyle = c.style;
        Private::BatchProcessTask task(c.sets, info, &engines.compose, ComposeOptions(), &engines.optimize,
                                       OptimizationOptions());
        const RunOutcome run = runTask(task, unsigned(c.sets.size()));
        EXPECT_EQ(run.result.processedCount, unsigned(c.sets.size()));
        for (QString const& name : c.expected)
            EXPECT_TRUE(QFileInfo::exists(QDir(c.directory).filePath(name))) << name.toStdString();
        for (int i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(batchtest::fileChecksum(inputs[i]), sums[size_t(i)]) << inputs[i].toStdString();
    }
    EXPECT_TRUE(batchtest::readJpeg(QDir(outDir).filePath("a.jpg")).read);
    const batchtest::TiffFile tiff = batchtest::readTiff(QDir(outDir).filePath("a.tiff"));
    ASSERT_TRUE(tiff.read);
    EXPECT_EQ(tiff.bits, 16);
    for (uint16_t v : tiff.data)
        ASSERT_EQ(v % 256, 0);
}

TEST(BatchProcessControllerImpl, PresetSwitchesStagesAndAStartNeedsSetsAndANotifiee)
{
    Engines engines;
    struct EmptyTray : GroupEngine
    {
        void setGroupBy(GroupBy, QVariant const&) override {}
        void regroupBy(QVariant const&) override {}
        QList<QList<HDRThumbnailImage>> groupThumbnails() override { return sets; }
        QList<QList<HDRThumbnailImage>> sets;
    } tray;
    BatchProcessControllerImpl controller(&tray, &engines.align, &engines.compose, &engines.optimize,
                                          &engines.whiteBalance, &engines.vibrancy);
    struct Case
    {
        int enableWhiteBalance;
        int vibrance;
        bool align;
        int steps;
    };
    const QList<QList<HDRThumbnailImage>> sets{setOf({"/x/a.jpg"})};
    for (Case c : {Case{0, 0, false, 4}, Case{0, 0, true, 5}, Case{1, 0, false, 5}, Case{0, -20, false, 5},
                   Case{1, 30, true, 7}}) {
        ExternalOptimizationParams preset;
        preset.setValue(ExternalOptimizationParams::EnableWhiteBalance, c.enableWhiteBalance);
        preset.setValue(ExternalOptimizationParams::Vibrance, c.vibrance);
        preset.setValue(ExternalOptimizationParams::WBTemperature, 5000);
        std::unique_ptr<Private::BatchProcessTask> task(
            controller.createTask(sets, preset, BatchProcessSaveInfo(), c.align, AlignEngineController::EdgeBased, false));
        EXPECT_EQ(task->stepCount(), c.steps);
        EXPECT_EQ(task->balancesWhite(), c.enableWhiteBalance != 0);
        EXPECT_EQ(task->addsVibrancy(), c.vibrance != 0);
        if (c.vibrance != 0) {
            EXPECT_EQ(task->vibrancy(), c.vibrance);
        }
        if (c.enableWhiteBalance != 0) {
            EXPECT_EQ(task->whiteBalanceOptions().temperature(), 5000);
        }
    }

    try {
        controller.startBatchProcess(ExternalOptimizationParams(), BatchProcessSaveInfo());
        ADD_FAILURE() << "an empty tray started a run";
    } catch (LogicException const& e) {
        EXPECT_EQ(e.message(), "empty images");
    }
    tray.sets = sets;
    try {
        controller.startBatchProcess(ExternalOptimizationParams(), BatchProcessSaveInfo());
        ADD_FAILURE() << "a run started without a notifiee";
    } catch (LogicException const& e) {
        EXPECT_EQ(e.message(), "notifiee null");
    }
    BatchProcessNotifiee notifiee(QWeakPointer<QObject>(), nullptr);
    EXPECT_THROW(notifiee.setSequenceCount(0), InvalidArgumentException);
}

} // namespace

#include "BatchRunTest.moc"

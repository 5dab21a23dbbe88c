// Saving the adjustments step's radiance map as a ".hdr" file through the
// controller the step holds and the engine behind it.
#include "../../HDRAppTestSupport.h"
#include "../../ShellTestSupport.h"

#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/images/ComposedDataSet.h"
#include "app/base/HDRException.h"
#include "app/merge/HDRFileEngine.h"
#include "app/controllers/adjust/HDRFileEngineCallableWrapper.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using hdrtest::failureOf;
using hdrtest::filledImage;
using hdrtest::RecordingDelegate;

QByteArray floatBytes(float value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), int(sizeof value));
}

ComposedDataSet smallDataSet(int width, int height)
{
    auto* radiance = new HDREngine::ComposeData<float>();
    radiance->create(width, height, 3, true);
    for (int i = 0; i < radiance->size(); ++i)
        radiance->data()[i] = float(i % 17) / 4.0f;
    auto* base = new HDREngine::ComposeData<float>();
    base->create(width, height, 1, true);
    for (int i = 0; i < base->size(); ++i)
        base->data()[i] = float(i) * 0.5f;
    return ComposedDataSetAccessor::makeDataSet(radiance, base);
}

// A delegate that asks to stop once the save passed `after` reports.
class CancelAfterDelegate : public RecordingDelegate
{
public:
    explicit CancelAfterDelegate(int after) : m_after(after) {}
    bool testCancelled() const override { return int(calls.size()) >= m_after; }

private:
    int m_after;
};

} // namespace

TEST(HDRFileSave, EngineWritesAndRefuses)
{
    QTemporaryDir dir;
    HDRFileEngine engine;
    const QString path = dir.filePath("map.hdr");
    EXPECT_EQ(failureOf([&] { engine.writeToFile(QString(), smallDataSet(8, 4), nullptr); }),
              "empty path or invalid data set");
    EXPECT_EQ(failureOf([&] { engine.writeToFile(path, ComposedDataSet(), nullptr); }),
              "empty path or invalid data set");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(failureOf([&] { engine.writeToFile(dir.filePath("none/map.hdr"), smallDataSet(8, 4), nullptr); }),
              "IOException: write HDR file failed");

    RecordingDelegate delegate;
    engine.writeToFile(path, smallDataSet(8, 4), &delegate);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("#?RADIANCE\n# WITH THE BASE LAYER\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 8\n"));
    // The base layer's 32 floats end the file.
    EXPECT_EQ(bytes.right(4), floatBytes(15.5f));
    ASSERT_FALSE(delegate.calls.empty());
    EXPECT_EQ(delegate.calls.back().value, 100);
    EXPECT_EQ(delegate.calls.back().max, 100);
}

TEST(HDRFileSave, CancelledSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("map.hdr");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    HDRFileEngine engine;
    CancelAfterDelegate delegate(20);
    bool cancelled = false;
    try {
        engine.writeToFile(path, smallDataSet(16, 64), &delegate);
    } catch (CancellationException const&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("previous"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"map.hdr"});
}

TEST(HDRFileSave, ControllerNeedsThePivotsInitializedImageOnItsThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.hdr");
    HDRFileEngine engine;
    HDRFileEngineCallableWrapper controller(&engine);
    EXPECT_EQ(failureOf([&] { controller.saveToFile(path); }), "pivot is null");

    DefaultPhaseHDRImageScenePivot pivot(new HDRImageScene);
    PhaseHDRImageScenePivot* asPhase = &pivot;
    controller.setScenePivot(asPhase);
    EXPECT_EQ(failureOf([&] { controller.saveToFile(path); }), "no initialized image");

    pivot.setImage(new AdjustmentsInitializedPhaseImage(smallDataSet(10, 3), filledImage(10, 3)));
    QString offThread;
    QThread* worker = QThread::create([&] { offThread = failureOf([&] { controller.saveToFile(path); }); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(offThread, "calling thread must be same to pivot living thread");
    EXPECT_FALSE(QFile::exists(path));

    controller.saveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Header, run-length rows, then the 30 base-layer floats.
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(QByteArray("-Y 3 +X 10\n\x02\x02\x00\x0a", 15)));
    EXPECT_EQ(bytes.right(4), floatBytes(14.5f));
}

// A batch run as a process of its own, so that its time and peak memory can
// be measured beside another program (see compare-batch.sh):
//   bench_hdr_batch run <folder> <sets> <out folder>
//       merges the sets s1 … s<sets>, each of s<k>_1.tif, s<k>_2.tif and
//       s<k>_3.tif in <folder>, through the batch run the Process button
//       starts (the controller's task with the default preset, no
//       alignment), each to a JPEG at quality 92 in <out folder>; the time
//       of each set to standard error
#include "app/adjust/ImageOptimizeEngine.h"
#include "app/adjust/ImageVibrancyEngine.h"
#include "app/adjust/ImageWhiteBalanceEngine.h"
#include "app/controllers/batch/BatchProcessController.h"
#include "app/controllers/batch/BatchProcessResult.h"
#include "app/HDRTypes.h"
#include "app/images/HDRPreviewImage.h"
#include "app/merge/ImageAlignEngine.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/options/ExternalOptimizationParams.h"
#include "app/tasks/DefaultProgressDelegate.h"
#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>

#include <cstdio>
#include <memory>

namespace {

HDRThumbnailImage photoAt(QString const& path)
{
    HDRThumbnailImage t = HDRThumbnailImage::withNewRecord();
    t.sharedAttributes()->m_filePath = path;
    return t;
}

int run(QString const& folder, int sets, QString const& out)
{
    QList<QList<HDRThumbnailImage>> groups;
    for (int k = 1; k <= sets; ++k) {
        QList<HDRThumbnailImage> set;
        for (int i = 1; i <= 3; ++i)
            set << photoAt(QDir(folder).filePath(QStringLiteral("s%1_%2.tif").arg(k).arg(i)));
        groups << set;
    }
    ImageAlignEngine align;
    ImageComposeEngine compose;
    ImageOptimizeEngine optimize;
    ImageWhiteBalanceEngine whiteBalance;
    ImageVibrancyEngine vibrancy;
    BatchProcessControllerImpl controller(nullptr, &align, &compose, &optimize, &whiteBalance, &vibrancy);
    BatchProcessSaveInfo info;
    info.saveStyle = 0;
    info.jpegQuality = 92;
    info.directory = out;
    std::unique_ptr<Private::BatchProcessTask> task(controller.createTask(
        groups, ExternalOptimizationParams(), info, false, AlignEngineController::EdgeBased, false));
    QSharedPointer<QObject> receiver(new QObject);
    QScopedPointer<ProgressDelegate> delegate(
        new SequenceProgressDelegate(unsigned(sets), receiver, ProgressRange(0, 100)));
    QElapsedTimer timer;
    timer.start();
    const BatchProcessResult result = BatchProcessResult::unboxed(task->onRunning(delegate));
    std::fprintf(stderr, "%d sets: %u of %u written in %.0f ms\n", sets, result.processedCount, result.totalCount,
                 double(timer.nsecsElapsed()) / 1e6);
    return result.processedCount == unsigned(sets) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_BENCH_RESOURCES));
    registerHDRTypes();
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("run"))
        return run(args[2], args[3].toInt(), args[4]);
    std::fprintf(stderr, "usage: bench_hdr_batch run <folder> <sets> <out folder>\n");
    return 2;
}

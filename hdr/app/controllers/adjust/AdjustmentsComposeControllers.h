// The adjustments step's own background work: the two-pass compose that
// follows step 1's quick preview (a viewer-sized grid first, so a picture
// shows early, then the full resolution), and the one full-size 16-bit
// render handed to step 3 when the user goes on.
#pragma once

#include "app/images/ComposedDataSet.h"
#include "app/images/HDRImage.h"
#include "app/images/ImageMasks.h"
#include "app/options/ComposeOptions.h"
#include "app/options/OptimizationOptions.h"
#include "app/options/WhiteBalanceOptions.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QSize>

#include <memory>

Q_DECLARE_METATYPE(ComposedDataSet)

class DefaultPhaseHDRImageScenePivot;
class ImageComposeEngine;
class ImageOptimizeEngine;
class ImageVibrancyEngine;
class ImageWhiteBalanceEngine;
class UndoHDRImageScenePivot;

class AsyncComposeOptimizationController
{
public:
    virtual ~AsyncComposeOptimizationController();

    // Starts the compose; keep the notifiee until its finished(). Both
    // passes tone-map with default options: the arguments are the panel's
    // settings, which the preview renders apply afterwards.
    virtual QSharedPointer<QObject> asyncComposeOptimize(OptimizationOptions const& options,
                                                         WhiteBalanceOptions const& whiteBalance, int vibrancy,
                                                         bool applyWhiteBalance) = 0;
};

class FullOptimizationController
{
public:
    virtual ~FullOptimizationController();

    // Blocking, behind the processing dialog; `rect` is not used.
    virtual void optimize(OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrancy,
                          bool applyWhiteBalance, QRect const& rect) = 0;
};

namespace Private {

class AsyncComposeOptimizationControllerImpl : public AsyncComposeOptimizationController
{
public:
    // `dataSet` and `pivot` are borrowed: the step's own.
    AsyncComposeOptimizationControllerImpl(QList<HDRImage> const& images, ComposeOptions const& options,
                                           QList<ImageMasks> const& masks, QRect const& viewerRect,
                                           ComposedDataSet* dataSet, DefaultPhaseHDRImageScenePivot* pivot);

    QSharedPointer<QObject> asyncComposeOptimize(OptimizationOptions const& options,
                                                 WhiteBalanceOptions const& whiteBalance, int vibrancy,
                                                 bool applyWhiteBalance) override;

private:
    QList<HDRImage> m_images;
    ComposeOptions m_options;
    QList<ImageMasks> m_masks;
    QRect m_viewerRect;
    ComposedDataSet* m_dataSet;
    DefaultPhaseHDRImageScenePivot* m_pivot;
};

// Two iterations on one worker. Reads only its own copies.
class ComposeAsyncTask : public RunningTask, public ForIterator
{
public:
    ComposeAsyncTask(QList<HDRImage> const& images, ComposeOptions const& options, QList<ImageMasks> const& masks,
                     QRect const& viewerRect);
    ~ComposeAsyncTask() override;

    // A ComposedPhaseImages* after either pass, or the kept ComposedDataSet
    // when the first pass already ran at full size.
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;
    bool next() override;
    unsigned int iterationCount() override { return 2; }

    // The grid of the first pass: the source fitted into the viewer less
    // 40 pixels. `fullSize` is cleared when the grid is smaller than the
    // source's own; with no usable viewer the source size is kept.
    static QSize calculateBestSize(QSize const& source, QRect const& viewerRect, bool& fullSize);

private:
    QVariant firstPass();
    QVariant secondPass();
    ComposedDataSet composeAt(QSize const& grid);

    QList<HDRImage> m_images;
    ComposeOptions m_options;
    QList<ImageMasks> m_masks;
    QRect m_viewerRect;
    ComposedDataSet m_kept;
    quint32 m_iteration = 0;
    std::unique_ptr<ImageComposeEngine> m_composer;
    std::unique_ptr<ImageOptimizeEngine> m_optimizer;
};

// Installs each pass in the step's pivot and data set (GUI thread).
class AsyncComposeOptimizationNotifiee : public TaskNotifiee
{
    Q_OBJECT
public:
    AsyncComposeOptimizationNotifiee(ComposedDataSet* dataSet, DefaultPhaseHDRImageScenePivot* pivot);

    bool event(QEvent* event) override;
    void onRanToCompletion(QVariant const&) override {}

private:
    ComposedDataSet* m_dataSet;
    // Guarded: a pass that arrives after the step is gone changes nothing.
    QPointer<DefaultPhaseHDRImageScenePivot> m_pivot;
};

class FullOptimizationControllerImpl : public FullOptimizationController
{
public:
    FullOptimizationControllerImpl(UndoHDRImageScenePivot* target, ComposedDataSet const& dataSet,
                                   ImageOptimizeEngine* optimize, ImageVibrancyEngine* vibrancy,
                                   ImageWhiteBalanceEngine* whiteBalance, QSize const& outputSize);

    // The render becomes the target's one initial record. What the task
    // throws passes on with the target unchanged.
    void optimize(OptimizationOptions const& options, WhiteBalanceOptions const& whiteBalance, int vibrancy,
                  bool applyWhiteBalance, QRect const& rect) override;

    QSize const& outputSize() const { return m_outputSize; }

private:
    UndoHDRImageScenePivot* m_target;
    ComposedDataSet m_dataSet;
    ImageOptimizeEngine* m_optimize;
    ImageVibrancyEngine* m_vibrancy;
    ImageWhiteBalanceEngine* m_whiteBalance;
    QSize m_outputSize;
};

} // namespace Private

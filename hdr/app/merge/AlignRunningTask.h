// Runs the alignment engine as a task of the task framework.
#pragma once

#include "app/images/HDRImage.h"
#include "app/merge/ImageAlignEngine.h"
#include "app/tasks/RunningTask.h"

namespace Private {

class AlignRunningTask : public RunningTask
{
public:
    AlignRunningTask(QList<HDRImage> const& images, ImageAlignEngine* engine, ImageAlignEngine::AlignMethod method,
                     bool autoCrop);
    ~AlignRunningTask() override;

    // The aligned frames, as a QVariant of the "HDRImages" type.
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;

private:
    bool m_autoCrop;
    ImageAlignEngine::AlignMethod m_method;
    ImageAlignEngine* m_engine;
    QList<HDRImage> m_images;
};

} // namespace Private

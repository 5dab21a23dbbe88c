#include "app/HDRTypes.h"

#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/batch/BatchProcessResult.h"
#include "app/base/AppEntryEvent.h"
#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"
#include "app/controllers/merge/ComposeEngineController.h"
#include "app/controllers/adjust/PresetThumbnailLoader.h"
#include "app/ComposeEvent.h"
#include "app/base/EventNotifier.h"
#include "app/options/ExternalOptimizationParams.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/base/HDRStackedWidget.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRPreviewImage.h"
#include "app/scene/sources/Navigator.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/images/PhaseImage.h"
#include "app/images/PreviewBrushData.h"
#include "app/tasks/ProgressEvent.h"
#include "app/images/StoreLoadPolicy.h"
#include "app/tasks/TaskNotifieeEvent.h"
#include "app/tasks/QueueableTaskReceiver.h"

#include <mutex>

namespace {
QEvent::Type registered(int preferred)
{
    return QEvent::Type(QEvent::registerEventType(preferred));
}
} // namespace

void registerHDRTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        NotificationEvent::EventType = registered(-1);

        ProgressEvent::StartedType = registered(4000);
        ProgressEvent::ChangedType = registered(4001);
        ProgressEvent::FinishedType = registered(4002);
        ProgressEvent::CancelledType = registered(4003);
        SequenceProgressEvent::PieceStartedType = registered(4100);
        SequenceProgressEvent::PieceChangedType = registered(4101);
        SequenceProgressEvent::PieceFinishedType = registered(4102);

        TaskCompletedNotifieeEvent::PartCompletedType = registered(4012);
        TaskCompletedNotifieeEvent::CompletedType = registered(4013);
        TaskNotifieeEvent::InterruptedType = registered(4014);
        TaskNotifieeEvent::CancelledType = registered(4015);
        TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType = registered(4016);
        TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType = registered(4017);

        Private::QueueableTaskEvent::TaskEvent = registered(4401);
        Private::PixelsFSLoadEvent::LoadedType = registered(-1);
        Private::PixelsFSLoadEvent::UnloadedType = registered(-1);

        // The shell's own: the frame's close question, the command line's
        // paths, navigation requests and the scene's refit request.
        CloseEvent = registered(-1);
        CollectEvent = registered(-1);
        AppEntryEvent::LoadImage = registered(4000);
        ForwardNavigateEvent::Type = registered(2001);
        BackwardNavigateEvent::Type = registered(2002);
        HDRImageScene::ImageSetEvent = registered(-1);
        // Step 1's hand-over to step 2, and the chart's results (4001 is
        // asked for but already belongs to the progress events).
        ComposeEvent::EventType = registered(-1);
        AreaChartPlotEvent::EventType = registered(4001);
        // Presets handed to a panel (4012 is asked for but already belongs
        // to the part-completed event).
        ExternalParamsApplyEvent::EventType = registered(4011);
        ExternalParamsUnapplyEvent::EventType = registered(4012);
        // The preset loader's (2001 and 2002 already belong to navigation).
        PresetThumbnailLoadStartedEvent::EventType = registered(2001);
        PresetThumbnailLoadFailedEvent::EventType = registered(2002);
        PresetThumbnailLoadedEvent::EventType = registered(2003);

        qRegisterMetaType<HDRImage>("HDRImage");
        qRegisterMetaType<HDRImages>("HDRImages");
        qRegisterMetaType<ExternalOptimizationParams>("ExternalOptimizationParams");
        qRegisterMetaType<ComposedPhaseImages*>("ComposedPhaseImages *");
        qRegisterMetaType<PhaseImage*>("PhaseImage *");
        qRegisterMetaType<HDRThumbnailImage>("HDRThumbnailImage");
        qRegisterMetaType<BatchProcessResult>("BatchProcessResult");
        registerPreviewBrushDataList();

        registerHDRPhases();
    });
}

#include "app/scene/history/DataRecordUndoCommand.h"

#include "app/options/AdjustBrightContrastOptions.h"
#include "app/options/AdjustFillLightClarityOptions.h"
#include "app/options/BlemishFixerOptions.h"
#include "app/options/CropOptions.h"
#include "app/options/HighPassOptions.h"
#include "app/options/LocalToneMappingOptions.h"
#include "app/options/NoiseRemovalOptions.h"
#include "app/options/RedEyeOptions.h"
#include "app/options/SmartAdjustOptions.h"
#include "app/options/StraightenOptions.h"
#include "app/options/ThinifyOptions.h"
#include "app/options/ToothbrushOptions.h"
#include "app/options/WhiteBalanceOptions.h"

#include <mutex>

ContinuousOptionsFetch::~ContinuousOptionsFetch() = default;

DataRecordUndoCommand<CloneBrushStrokeWrapper>::DataRecordUndoCommand(CloneBrushStrokeWrapper const& options)
    : UndoCommand(Type), m_options(options)
{
}

DataRecordUndoCommand<CloneBrushStrokeWrapper>::~DataRecordUndoCommand() = default;

int DataRecordUndoCommand<CloneBrushStrokeWrapper>::category() const
{
    return 2;
}

bool DataRecordUndoCommand<CloneBrushStrokeWrapper>::isContinuing()
{
    return m_options.state() == ContinuousOptionsWrapperNS::Pressed ||
           m_options.state() == ContinuousOptionsWrapperNS::Moved;
}

UndoCommand* DataRecordUndoCommand<CloneBrushStrokeWrapper>::unwrap() const
{
    return new DataRecordUndoCommand<UndoPixelOptionsWrapper<CloneBrushOptions> >(m_options.record());
}

namespace {
template <typename Options>
void registerRecordKind(unsigned int base)
{
    DataRecordUndoCommand<Options>::Type = UndoCommand::registerCommand(base);
}
} // namespace

void registerFineTuneCommandTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The order fixes the ids: pixel kinds ask for 2000, data kinds for
        // 1000; a taken id yields one above the greatest.
        registerRecordKind<UndoPixelOptionsWrapper<SuntanBrushOptions> >(2000);
        registerRecordKind<CloneBrushStrokeWrapper>(2000);
        registerRecordKind<UndoPixelOptionsWrapper<RedEyeOptions> >(2000);
        registerRecordKind<UndoPixelOptionsWrapper<StraightenOptions> >(2000);
        registerRecordKind<UndoPixelOptionsWrapper<CropOptions> >(2000);
        registerRecordKind<UndoPixelOptionsWrapper<EyeDropOptions> >(2000);
        registerRecordKind<UndoPixelOptionsWrapper<ToothbrushOptions> >(2000);
        registerRecordKind<UndoPixelOptionsWrapper<BlemishFixerOptions> >(2000);
        registerRecordKind<UndoPixelOptionsWrapper<ThinifyOptions> >(2000);
        registerRecordKind<double>(1000);
        registerRecordKind<LocalToneMappingOptions>(1000);
        registerRecordKind<HighPassOptions>(1000);
        registerRecordKind<WhiteBalanceOptions>(1000);
        registerRecordKind<AdjustFillLightClarityOptions>(1000);
        registerRecordKind<AdjustBrightContrastOptions>(1000);
        registerRecordKind<NoiseRemovalOptions>(1000);
        registerRecordKind<SmartAdjustOptions>(1000);
        registerRecordKind<UndoPixelOptionsWrapper<CloneBrushOptions> >(2000);
    });
}

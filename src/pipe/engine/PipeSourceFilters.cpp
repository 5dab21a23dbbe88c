#include "pipe/engine/PipeSourceFilters.h"

#include "core/base/BError.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/JpegSource.h"
#include "pipe/engine/MipFilter.h"
#include "pipe/engine/TiffSource.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PipeStages.h"
#include "pipe/engine/TileStack.h"

QString VersionStackSrcFilter::name()
{
    return QStringLiteral("VersionStackSrc");
}

bool VersionStackSrcFilter::needsToRun(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool VersionStackSrcFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool VersionStackSrcFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

AssetPtr<TileStack> VersionStackSrcFilter::mainStack(PipeSettings const& pipe)
{
    if (!pipe.version)
        return AssetPtr<TileStack>();
    return AssetPtr<TileStack>(pipe.version->tileStack(pipe.mip, pipe.crop));
}

QSize VersionStackSrcFilter::size(ProcessingSettings const&, PipeSettings const& pipe, QSize)
{
    AssetPtr<TileStack> stack = mainStack(pipe);
    return stack ? stack->size() : QSize(0, 0);
}

QList<BaseAssetPtr> VersionStackSrcFilter::prerequisites(ProcessingSettings const&, PipeSettings const& pipe,
                                                         StackTile& tile)
{
    AssetPtr<TileStack> stack = mainStack(pipe);
    if (!stack)
        THROW_BERROR(QStringLiteral("VersionStackSrc: the version has no tile stack"), BError::eNullStack);
    const int step = stack->pipeline().step(QStringLiteral("WorkingToMonitor"));
    if (step < 1)
        THROW_BERROR(QStringLiteral("VersionStackSrc: no WorkingToMonitor stage"), BError::eGeneric);
    return QList<BaseAssetPtr>{stack->tileAtXY(tile.x(), tile.y(), step - 1)};
}

void VersionStackSrcFilter::run(ProcessingSettings const&, PipeSettings const&, StackTile& tile)
{
    AssetPtr<StackTile> source = tile.prerequisite(0);
    if (!source)
        THROW_BERROR(QStringLiteral("VersionStackSrc: no source tile"), BError::eNullImage);
    AutoUser user;
    StackTile::waitValid(source.get(), user);
    tile.setImage(source->image(), false);
}

QString RedeyeBufFilter::name()
{
    return QStringLiteral("RedeyeBuf");
}

bool RedeyeBufFilter::needsToRun(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool RedeyeBufFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool RedeyeBufFilter::isTempBuffer(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

QSize RedeyeBufFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

void RedeyeBufFilter::run(ProcessingSettings const&, PipeSettings const&, StackTile&) {}

void registerSourceStages()
{
    PipeStages::global().add(QStringLiteral("VersionStackSrc"), [](bool) { return new VersionStackSrcFilter; });
    PipeStages::global().add(QStringLiteral("RedeyeBuf"), [](bool) { return new RedeyeBufFilter; });
    PipeStages::global().add(QStringLiteral("Mip"), [](bool) { return new MipFilter; });
    PipeStages::global().add(QStringLiteral("TiffSrc"), [](bool) { return new TiffSrcFilter; });
    PipeStages::global().add(QStringLiteral("JpegSrc"), [](bool) { return new JpegSrcFilter; });
}

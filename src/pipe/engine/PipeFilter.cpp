#include "pipe/engine/PipeFilter.h"

#include "pipe/engine/TileStack.h"

PipeFilter::~PipeFilter() = default;

bool PipeFilter::needsToRun(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PipeFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PipeFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PipeFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PipeFilter::isOpenCL(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PipeFilter::isTempBuffer(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

StackTile::PixelFormat PipeFilter::pixelFormat(ProcessingSettings const&, PipeSettings const&)
{
    return StackTile::e16BitFormat;
}

quint16 PipeFilter::whitePoint(ProcessingSettings const&, PipeSettings const&)
{
    return 0;
}

QSize PipeFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

QTransform PipeFilter::transform(ProcessingSettings const&, PipeSettings const&, QSize)
{
    return QTransform();
}

QList<BaseAssetPtr> PipeFilter::prerequisites(ProcessingSettings const&, PipeSettings const&, StackTile&)
{
    return {};
}

void PipeFilter::run(ProcessingSettings const&, PipeSettings const&, StackTile&) {}

void PipeFilter::tileTouched(ProcessingSettings const&, PipeSettings const&, StackTile&) {}

Allocator* PipeFilter::tileAllocator(ProcessingSettings const&, PipeSettings const&)
{
    return TileStack::s_tileAllocator;
}

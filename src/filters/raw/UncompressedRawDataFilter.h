// The first stage of the main pipe and the pixel source of every RAW
// version: copies the master's decoded sensor data into the tile's first
// image (a one-channel mosaic with a doubled pad at full size, three
// channels with the plain pad for three-value data and reduced levels) and
// records the mosaic's layout in the tile's properties ("dataFormat", "grx",
// "gry") for the raw noise and demosaic stages. Holds no state.
#pragma once

#include "cameras/base/UnCompressedRawDataAsset.h"
#include "pipe/engine/PipeFilter.h"
#include "tasks/assets/AssetPtr.h"

class UncompressedRawDataFilter : public PipeFilter
{
public:
    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    StackTile::PixelFormat pixelFormat(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    quint16 whitePoint(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Copies three-value sensor data into the tile image.
    void doRgb(AssetPtr<UnCompressedRawDataAsset> const& data, PipeSettings const& pipe, StackTile& tile) const;
};

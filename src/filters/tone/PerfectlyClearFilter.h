// The "PerfectlyClear" stage: automatic exposure and colour correction. For
// every layer whose "pcenabled" option is set, the tile, pad included, is
// handed to the correction kit with the whole image's statistics and the
// parameters of the version's PerfectlyClearAsset, and the corrected pixels
// are written back.
#pragma once

#include "pipe/stages/LayerFilter.h"

#include <QSize>

class BImage;
class TileProcessingRect;
struct PCCallerData_tag;
struct PERFECTLYCLEARIMAGEBLOB;
struct PerfectlyClearImageTransfer;

class PerfectlyClearFilter : public LayerFilter
{
public:
    QString name() override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    bool needsMainLayerCopy() override;
    // True exactly when the layer holds "pcenabled" and it is true.
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    // The layer prerequisites, then the version's statistics asset for the
    // pipe's crop flag.
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // Fills an interleaved blue-green-red blob with the caller data's region
    // of the tiles; 0, or -1 when memory (or a tile) is missing.
    static int copyToPfcImage(PERFECTLYCLEARIMAGEBLOB* blob, PCCallerData_tag const& data);
    // Fills three planes with the padded area of a tile image of active size
    // `size`; 0, or -1 when memory cannot be had (no plane is kept then).
    static int copyToPfcImage(PerfectlyClearImageTransfer* transfer, BImage* image, QSize const& size, int pad);
    // Writes the planes back over the padded area of `image`.
    static void copyFromPfcImage(PerfectlyClearImageTransfer const* transfer, BImage* image);
    // Gives the three planes back and clears them.
    static void freePlanes(PerfectlyClearImageTransfer* transfer);
};

// Registers the stage's creator with the pipes' stage registry.
void registerCorrectionStages();

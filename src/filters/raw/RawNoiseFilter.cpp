#include "filters/raw/RawNoiseFilter.h"

#include "core/base/BError.h"
#include "filters/raw/RawNoiseMath.h"
#include "filters/raw/RawStageSource.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <vector>

QString RawNoiseFilter::name()
{
    return QStringLiteral("RawNoise");
}

SettingsLayer* RawNoiseFilter::baseLayer(ProcessingSettings const& settings)
{
    SettingsLayer* base = settings.layerByID(0);
    if (!base)
        THROW_BERROR(QStringLiteral("Current settings layer is NULL"), BError::eNullLayer);
    if (!base->options)
        THROW_BERROR(QStringLiteral("Current option list is NULL"), BError::eNullOptionList);
    return base;
}

bool RawNoiseFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    bool ok = false;
    const bool enabled = baseLayer(settings)->options->getBool(FactoryOption::rn_enabled, 0, ok);
    return ok && enabled && pipe.mip == 0;
}

bool RawNoiseFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool RawNoiseFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize RawNoiseFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

bool RawNoiseFilter::isMosaic(StackTile& tile)
{
    return tile.property(QStringLiteral("dataFormat")).toInt() == 0;
}

RawNoiseFilter::Parameters RawNoiseFilter::parameters(ProcessingSettings const& settings, PipeSettings const& pipe,
                                                      StackTile& tile)
{
    const OptionList* options = baseLayer(settings)->options;
    Parameters p;
    bool ok = false;
    p.smooth = options->getBool(FactoryOption::rn_smooth_enabled, 0, ok) && ok;
    int exponent = 0;
    bool haveLimit = false;
    int limitOption = 50;
    if (p.smooth) {
        const int t = options->getInt(FactoryOption::rn_threshold, 0, ok);
        exponent = ok ? t : 0;
        limitOption = options->getInt(FactoryOption::rn_limit, 0, haveLimit);
    }
    RawStageSource source;
    const bool found = RawStageSources::find(pipe, source);
    int iso = 0;
    const bool haveExif = found && source.exif;
    if (haveExif) {
        AutoUser user;
        StackTile::waitValid(source.exif.get(), user);
        iso = source.exifIso ? source.exifIso() : 0;
    }
    p.threshold = RawNoiseMath::threshold(haveExif, iso, exponent);
    p.blend = RawNoiseMath::blendPercentage(p.smooth, haveLimit, limitOption);
    p.limit = RawNoiseMath::lowerLimit(p.blend, p.threshold);
    p.grx = tile.property(QStringLiteral("grx")).toInt();
    p.gry = tile.property(QStringLiteral("gry")).toInt();
    return p;
}

void RawNoiseFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    if (!isMosaic(tile))
        return;
    const Parameters p = parameters(settings, pipe, tile);
    BImage* mosaic = tile.image();
    if (!mosaic || mosaic->numChannels != 1 || mosaic->bytesPerChannel != 2)
        THROW_BERROR(QStringLiteral("RawNoise: no 16-bit mosaic"), BError::eNullImage);
    DemosaicMath::Plane plane{reinterpret_cast<quint16*>(mosaic->data8), mosaic->rowBytes / 2,
                              mosaic->width + 2 * mosaic->padColumns, mosaic->height + 2 * mosaic->padRows};
    RawNoiseMath::impulse(plane, p.grx, p.gry);
    if (!p.smooth)
        return;
    std::vector<quint16> copy(size_t(plane.rowStride) * size_t(plane.paddedHeight));
    std::copy(plane.corner, plane.corner + copy.size(), copy.begin());
    const DemosaicMath::Plane copyPlane{copy.data(), plane.rowStride, plane.paddedWidth, plane.paddedHeight};
    RawNoiseMath::smooth(plane, copyPlane, p.threshold, p.limit, p.grx, p.gry);
}

#include "filters/tone/CurvesFilter.h"

#include "filters/base/LayerDestination.h"

#include "filters/tone/CurveTableCache.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <memory>

namespace {

bool curvesOn(OptionList const* options)
{
    bool ok = false;
    return options->contains(FactoryOption::curveson, 0) && options->getBool(FactoryOption::curveson, 0, ok);
}

} // namespace

QString CurvesFilter::name()
{
    return QStringLiteral("Curves");
}

bool CurvesFilter::needsToRunLayer(ProcessingSettings const& settings, PipeSettings const&, SettingsLayer* layer)
{
    SettingsLayer* base = settings.layerByID(0);
    if (!base || !base->options || !layer)
        return false;
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    return curvesOn(layer->options);
}

void CurvesFilter::runLayer(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile,
                            SettingsLayer* layer)
{
    if (!layer || !layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    if (!curvesOn(layer->options))
        return;
    BImage* image = tile.image();
    if (!image)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    const CurveTableCache::Arrays arrays = CurveTableCache::Arrays::read(layer->options);
    BImage* destination = layerDestination(tile, layer);
    auto apply = [&](const quint16* tables) { map(image, destination, tables); };
    if (CurveTableCache* cache = pipe.version ? pipe.version->curveTables() : nullptr) {
        cache->withTables(layer->layerId, arrays, apply);
        return;
    }
    // A version that keeps no tables: this tile builds its own.
    std::unique_ptr<quint16[]> tables(new quint16[size_t(4) * CurveTableCache::kEntries]);
    CurveTableCache::build(arrays, tables.get());
    apply(tables.get());
}

void CurvesFilter::map(BImage const* source, BImage* destination, const quint16* tables)
{
    const int width = source->width + 2 * source->padColumns;
    for (int k = 0; k < 3; ++k) {
        const quint16* channel = tables + size_t(k + 1) * CurveTableCache::kEntries;
        for (int y = -source->padRows; y < source->height + source->padRows; ++y) {
            const auto* in = reinterpret_cast<const quint16*>(source->origin8 + qint64(y) * source->rowBytes
                                                              + qint64(k) * source->planeBytes)
                             - source->padColumns;
            auto* out = reinterpret_cast<quint16*>(destination->origin8 + qint64(y) * destination->rowBytes
                                                   + qint64(k) * destination->planeBytes)
                        - destination->padColumns;
            for (int x = 0; x < width; ++x)
                out[x] = tables[channel[in[x]]];
        }
    }
}

#include "filters/tone/InvertFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

QString InvertFilter::name()
{
    return QStringLiteral("Invert");
}

bool InvertFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool InvertFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize InvertFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

bool InvertFilter::needsToRunLayer(ProcessingSettings const&, PipeSettings const&, SettingsLayer* layer)
{
    if (!layer)
        return false;
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Current option list is NULL"), BError::eNullOptionList);
    bool ok = false;
    return layer->options->contains(FactoryOption::bInvertOn, 0)
           && layer->options->getBool(FactoryOption::bInvertOn, 0, ok);
}

void InvertFilter::runLayer(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile,
                            SettingsLayer* layer)
{
    BImage* image = tile.image();
    if (!image)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    if (!image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad))
        qFatal("Bad tile format");
    BImage* destination = image;
    if (layer && layer->layerId != 0) {
        destination = tile.tempImage();
        if (!destination)
            THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
        tile.setNeedsBlending(true);
    }
    invert(image, destination, tile.activeSize());
}

void InvertFilter::invert(BImage const* source, BImage* destination, QSize active)
{
    const int rows = std::min(active.height() + 2 * source->padRows, source->height + 2 * source->padRows);
    const int columns = std::min(active.width() + 2 * source->padColumns, source->width + 2 * source->padColumns);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < rows; ++y) {
            const qint64 row = qint64(y - source->padRows);
            const auto* in = reinterpret_cast<const quint16*>(source->origin8 + row * source->rowBytes
                                                              + k * source->planeBytes)
                             - source->padColumns;
            auto* out = reinterpret_cast<quint16*>(destination->origin8 + row * destination->rowBytes
                                                   + k * destination->planeBytes)
                        - destination->padColumns;
            for (int x = 0; x < columns; ++x)
                out[x] = quint16(65535 - in[x]);
        }
}

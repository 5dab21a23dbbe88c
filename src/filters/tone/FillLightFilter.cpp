#include "filters/tone/FillLightFilter.h"

#include "filters/base/PlaneSamples.h"
#include "filters/base/LayerDestination.h"

#include "filters/base/CameraReaderSource.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <algorithm>
#include <cmath>

namespace {

double fillAmount(OptionList const* options)
{
    bool ok = false;
    return options->getDouble(FactoryOption::fillamount, 0, ok);
}

} // namespace

QString FillLightFilter::name()
{
    return QStringLiteral("FillLight");
}

float FillLightFilter::effectiveRange(ProcessingSettings const& settings, SettingsLayer const* layer)
{
    OptionList const* options = layer->options;
    if (layer->layerId > 0 && !options->contains(FactoryOption::fillrange, 0)) {
        SettingsLayer* base = settings.layerByID(0);
        if (base && base->options)
            options = base->options;
    }
    bool ok = false;
    const float range = float(options->getDouble(FactoryOption::fillrange, 0, ok));
    // A range that is no number (sidecars are outside data) does not run.
    return std::isfinite(range) ? range : 0.0f;
}

bool FillLightFilter::needsToRunLayer(ProcessingSettings const& settings, PipeSettings const&, SettingsLayer* layer)
{
    if (!layer)
        return false;
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    return float(fillAmount(layer->options)) != 0.0f && effectiveRange(settings, layer) != 0.0f;
}

void FillLightFilter::runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                               SettingsLayer* layer)
{
    BImage* image = tile.image();
    if (!image)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    if (!layer || !layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    if (pipe.cameraReader) {
        AutoUser user;
        StackTile::waitValid(pipe.cameraReader.get(), user);
    }
    if (!CameraReaderSource::of(pipe))
        THROW_BERROR(QStringLiteral("pipeSettings.cameraReader()->cameraReader() is NULL"),
                     BError::eNullCameraReader);
    const double amount = fillAmount(layer->options);
    const float range = effectiveRange(settings, layer);
    if (float(amount) == 0.0f || range == 0.0f || !std::isfinite(amount))
        return;
    BImage* destination = layerDestination(tile, layer);
    apply(image, destination, amount, range, pipe.fileType == PipeSettings::eRawFile ? 16383 : 65535);
}

void FillLightFilter::apply(BImage const* source, BImage* destination, double amount, float range, int white)
{
    const double g = std::exp2(amount);
    const float k = 1.0f / float(white);
    const float top = float(white);
    const int width = source->width + 2 * source->padColumns;
    for (int y = -source->padRows; y < source->height + source->padRows; ++y) {
        const quint16* in[3] = {paddedPlaneRow(source, 0, y), paddedPlaneRow(source, 1, y), paddedPlaneRow(source, 2, y)};
        quint16* out[3] = {paddedPlaneRow(destination, 0, y), paddedPlaneRow(destination, 1, y), paddedPlaneRow(destination, 2, y)};
        for (int x = 0; x < width; ++x) {
            // As bright as the brighter of red and green, unless blue
            // clearly dominates.
            const int m = std::max(in[0][x], in[1][x]);
            const int b8 = int(0.8f * float(in[2][x]));
            const int level = m < b8 ? int((in[2][x] + m) * 0.5f) : m;
            const float r = std::clamp(1.0f - float(level) * k / range, 0.0f, 1.0f);
            const float f = float(std::pow(g, double(r * r)));
            for (int c = 0; c < 3; ++c) {
                const float v = std::trunc(float(in[c][x]) * f);
                out[c][x] = quint16(v > top ? top : v > 0.0f ? v : 0.0f);
            }
        }
    }
}

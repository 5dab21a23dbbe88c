#include "filters/tone/VignetteFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <cmath>

QString VignetteFilter::name()
{
    return m_positive ? QStringLiteral("Positive Vignette") : QStringLiteral("Negative Vignette");
}

bool VignetteFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    SettingsLayer* base = settings.layerByID(0);
    if (!base || !base->options)
        return false;
    if (!m_positive && !pipe.crop)
        return false;
    const OptionList* options = base->options;
    bool ok = false;
    const bool enabled = options->contains(FactoryOption::vignetteon, 0)
                         && options->getBool(FactoryOption::vignetteon, 0, ok);
    const float amount = options->contains(FactoryOption::vignetteamt, 0)
                             ? float(options->getDouble(FactoryOption::vignetteamt, 0, ok))
                             : 0.0f;
    return enabled && (m_positive ? amount > 0.0f : amount < 0.0f);
}

bool VignetteFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool VignetteFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize VignetteFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

void VignetteFilter::run(ProcessingSettings const& settings, PipeSettings const&, StackTile& tile)
{
    SettingsLayer* base = settings.layerByID(0);
    if (!base || !base->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    if (!tile.image())
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    bool ok = false;
    const int radius = base->options->getInt(FactoryOption::vignetterad, 0, ok);
    const float amount = float(base->options->getDouble(FactoryOption::vignetteamt, 0, ok));
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        THROW_BERROR(QStringLiteral("Stack in StackTile is null"), BError::eNullStack);
    const QSize size = stack->steps().stepSizes.value(tile.currentStep());
    apply(tile.image(), QPoint(tile.x(), tile.y()), size, radius, amount);
}

void VignetteFilter::apply(BImage* image, QPoint origin, QSize imageSize, int radius, float amount)
{
    const qint64 w = imageSize.width(), h = imageSize.height();
    const float m = float(std::sqrt(double(w * w + h * h)) * 0.5);
    const float inv = 1.0f / (m * m);
    const float p = float(((100 - radius) * 2 - 50) * 0.01);
    const int pad = image->padRows;
    for (int y = -pad; y < image->height + pad; ++y) {
        const float dy = float(origin.y() + y - int(h / 2));
        for (int x = -image->padColumns; x < image->width + image->padColumns; ++x) {
            const float dx = float(origin.x() + x - int(w / 2));
            const float d = (dx * dx + dy * dy) * inv;
            double g = 1.0;
            if (d != 0.0f) {
                const float e = d * d;
                g = std::pow(double(e), double(p)) * double(e * amount) + 1.0;
                g = g < 0.0 ? 0.0 : g * g;
            }
            for (int k = 0; k < 3; ++k) {
                quint16* s = reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                        + qint64(x) * 2 * image->nextPixel + k * image->planeBytes);
                const float v = float(*s * g);
                *s = v > 65535.0f ? quint16(65535) : v < 0.0f ? quint16(0) : quint16(v);
            }
        }
    }
}

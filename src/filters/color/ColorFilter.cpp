#include "filters/color/ColorFilter.h"

#include "filters/base/PlaneSamples.h"
#include "color/ColorMath.h"
#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <algorithm>
#include <cmath>

namespace {

int intOption(OptionList const* options, int id)
{
    bool ok = false;
    return options->getInt(id, 0, ok);
}

} // namespace

ColorFilter::Amounts ColorFilter::Amounts::read(OptionList const* options)
{
    Amounts a;
    a.red = intOption(options, FactoryOption::red);
    a.green = intOption(options, FactoryOption::green);
    a.blue = intOption(options, FactoryOption::blue);
    a.hue = intOption(options, FactoryOption::hue);
    a.sat = intOption(options, FactoryOption::sat);
    a.vibe = intOption(options, FactoryOption::vibe);
    bool ok = false;
    a.useHSL = options->getBool(FactoryOption::useHSL, 0, ok);
    return a;
}

QString ColorFilter::name()
{
    return QStringLiteral("Color");
}

bool ColorFilter::needsToRunLayer(ProcessingSettings const& settings, PipeSettings const&, SettingsLayer* layer)
{
    SettingsLayer* base = settings.layerByID(0);
    if (!base || !base->options || !layer)
        return false;
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    return Amounts::read(layer->options).any();
}

void ColorFilter::runLayer(ProcessingSettings const&, PipeSettings const&, StackTile& tile, SettingsLayer* layer)
{
    BImage* image = tile.image();
    if (!image)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    if (!layer || !layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    const Amounts amounts = Amounts::read(layer->options);
    if (!amounts.any())
        return;
    BImage const* alpha = nullptr;
    if (layer->layerId != 0) {
        // The stage blends its own result through the mask.
        tile.setNeedsBlending(false);
        alpha = tile.alphaImage(layer->layerPos);
    }
    apply(image, alpha, amounts);
}

void ColorFilter::apply(BImage* image, BImage const* alpha, const Amounts& a)
{
    const float kr = 1.0f + float(a.red) / 100.0f;
    const float kg = 1.0f + float(a.green) / 100.0f;
    const float kb = 1.0f + float(a.blue) / 100.0f;
    const float ks = float(a.sat + 100) / 100.0f;
    const float kv = float(a.vibe) * 0.8f / 100.0f;
    const float inv = float(1.0 / 65535.0);
    const int width = image->width + 2 * image->padColumns;
    for (int y = -image->padRows; y < image->height + image->padRows; ++y) {
        quint16* rows[3] = {paddedPlaneRow(image, 0, y), paddedPlaneRow(image, 1, y), paddedPlaneRow(image, 2, y)};
        const quint16* weights = alpha ? paddedPlaneRow(alpha, 0, y) : nullptr;
        for (int x = 0; x < width; ++x) {
            const quint32 w = weights ? weights[x] : 65535u;
            if (w == 0)
                continue;
            const double r = float(rows[0][x] * kr) * inv;
            const double g = float(rows[1][x] * kg) * inv;
            const double b = float(rows[2][x] * kb) * inv;
            double h = 0, s = 0, v = 0;
            if (a.useHSL)
                RGBtoHSL(r, g, b, &h, &s, &v);
            else
                RGBtoHSV(r, g, b, &h, &s, &v);
            if (a.vibe != 0)
                s = s + double(float(1.0 - s)) * s * kv;
            s = s * ks;
            h = h + a.hue;
            if (h > 360.0)
                h -= 360.0;
            if (h < 0.0)
                h += 360.0;
            s = std::min(s, 1.0);
            v = std::min(v, 1.0);
            double out[3];
            if (a.useHSL)
                HSLtoRGB(&out[0], &out[1], &out[2], h, s, v);
            else
                HSVtoRGB(&out[0], &out[1], &out[2], h, s, v);
            for (int k = 0; k < 3; ++k) {
                // NaN ends at 0.
                const double value = out[k] > 0.0 ? std::min(out[k], 1.0) : 0.0;
                if (w == 65535u)
                    rows[k][x] = quint16(value * 65535.0);
                else
                    rows[k][x] = quint16(
                        qint64(std::trunc(double(rows[k][x]) * (65535u - w) + value * 65535.0 * w)) >> 16);
            }
        }
    }
}

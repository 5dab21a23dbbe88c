#include "filters/raw/HighlightFilter.h"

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

constexpr int kWhite = 16383;

double hueDegrees(double r, double g, double b, double max, double delta)
{
    double h;
    if (r == max)
        h = 60.0 * ((g - b) / delta + 6.0);
    else if (g == max)
        h = 60.0 * ((b - r) / delta + 2.0);
    else
        h = 60.0 * ((r - g) / delta + 4.0);
    h = std::fmod(h, 360.0);
    if (h < 0)
        h += 360.0;
    return h;
}

} // namespace

HighlightFilter::~HighlightFilter() = default;

QString HighlightFilter::name()
{
    return QStringLiteral("Highlights");
}

bool HighlightFilter::needsMainLayerCopy()
{
    return true;
}

bool HighlightFilter::needsToRunLayer(ProcessingSettings const&, PipeSettings const& pipe, SettingsLayer* layer)
{
    return layer && layer->layerId == 0 && pipe.fileType == PipeSettings::eRawFile;
}

double HighlightFilter::strength(int optionValue)
{
    const int v = std::clamp(optionValue, 0, 100);
    return v / 100.0 * 2.4 + 0.6;
}

void HighlightFilter::RGBtoHSV_HR(double r, double g, double b, double k, double& h, double& s, double& v)
{
    const double lift = k * ((r + g + b) / 3.0 - 1.0);
    v = lift * lift + 1.0;
    r = std::min(r, 1.0);
    g = std::min(g, 1.0);
    b = std::min(b, 1.0);
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    h = s = 0.0;
    if (max <= 0.001)
        return;
    const double delta = max - min;
    if (std::fabs(delta) <= 0.001)
        return;
    s = delta / max;
    h = hueDegrees(r, g, b, max, delta);
}

void HighlightFilter::RGBtoHSL_HR(double r, double g, double b, double& h, double& s, double& l)
{
    l = (std::max({r, g, b}) + std::min({r, g, b})) / 2.0;
    r = std::min(r, 1.0);
    g = std::min(g, 1.0);
    b = std::min(b, 1.0);
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    h = s = 0.0;
    if (min > 0.95 || max == min)
        return;
    const double delta = max - min;
    h = hueDegrees(r, g, b, max, delta);
    if (l > 1.0)
        s = 0.0;
    else if (l <= 0.5)
        s = delta / (max + min);
    else
        s = delta / (2.0 - max - min);
}

void HighlightFilter::rebuild(const quint16 in[3], double k, quint16 out[3])
{
    if (in[0] <= kWhite && in[1] <= kWhite && in[2] <= kWhite) {
        std::copy(in, in + 3, out);
        return;
    }
    int excess = 0;
    for (int c = 0; c < 3; ++c)
        excess += std::max(0, int(in[c]) - kWhite);
    double h, s, v;
    RGBtoHSV_HR(in[0] / double(kWhite), in[1] / double(kWhite), in[2] / double(kWhite), k, h, s, v);
    double rgb[3];
    HSVtoRGB(&rgb[0], &rgb[1], &rgb[2], h, s, v);
    for (int c = 0; c < 3; ++c) {
        const double n = std::min(std::floor(rgb[c] * kWhite), 65535.0);
        if (excess > 3999)
            out[c] = quint16(n);
        else
            out[c] = quint16(std::clamp(std::floor(in[c] + (n - in[c]) * excess / 4000.0), 0.0, 65535.0));
    }
}

void HighlightFilter::runLayer(ProcessingSettings const&, PipeSettings const&, StackTile& tile, SettingsLayer* layer)
{
    if (!layer)
        THROW_BERROR(QStringLiteral("Layer is NULL"), BError::eNullLayer);
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Options are NULL"), BError::eNullOptionList);
    bool ok = false;
    const int value = layer->options->getInt(FactoryOption::highlightrecval, 0, ok);
    const double k = strength(ok ? value : 0);

    BImage* source = tile.image();
    BImage* destination = tile.image();
    if (layer->layerId != 0) {
        source = tile.mainLayerImage();
        destination = tile.tempImage();
        tile.setNeedsBlending(true);
    }
    if (!source || !destination || source->numChannels < 3 || source->bytesPerChannel != 2)
        THROW_BERROR(QStringLiteral("Highlights: no 16-bit RGB image"), BError::eNullImage);
    const int rows = source->height + 2 * source->padRows;
    const int cols = source->width + 2 * source->padColumns;
    const qint64 step = source->nextPixel16;
    for (int y = 0; y < rows; ++y) {
        const quint16* in[3];
        quint16* out[3];
        for (int c = 0; c < 3; ++c) {
            in[c] = reinterpret_cast<const quint16*>(source->data8 + qint64(y) * source->rowBytes
                                                     + qint64(c) * source->planeBytes);
            out[c] = reinterpret_cast<quint16*>(destination->data8 + qint64(y) * destination->rowBytes
                                                + qint64(c) * destination->planeBytes);
        }
        for (int x = 0; x < cols; ++x) {
            const qint64 i = x * step;
            const quint16 pixel[3] = {in[0][i], in[1][i], in[2][i]};
            quint16 result[3];
            rebuild(pixel, k, result);
            for (int c = 0; c < 3; ++c)
                out[c][i] = result[c];
        }
    }
}

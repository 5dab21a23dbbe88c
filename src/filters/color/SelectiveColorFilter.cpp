#include "filters/color/SelectiveColorFilter.h"

#include "filters/base/PlaneSamples.h"
#include "filters/base/LayerDestination.h"

#include "color/ColorMath.h"
#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kRoot2 = 1.41421356237;

CSelectiveColorData::Band defaultBand(int index)
{
    CSelectiveColorData::Band band;
    band.deg = index < CSelectiveColorData::kFixedBands ? 60.0 * index : 0.0;
    return band;
}

// Rises from 0 to 1 as t goes from 0 to √2, flat at both ends.
inline double ease(double t)
{
    return t < 0.707106781187 ? t * t : 1.0 - (t - kRoot2) * (t - kRoot2);
}

inline double wrapDegrees(double h)
{
    if (h > 360.0)
        h -= 360.0;
    if (h < 0.0)
        h += 360.0;
    return h;
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

CSelectiveColorData bandsOf(OptionList const* options)
{
    CSelectiveColorData data;
    bool ok = false;
    data.setData(options->getString(FactoryOption::selective_color, 0, ok).toQString());
    return data;
}

} // namespace

bool CSelectiveColorData::Band::operator==(const Band& o) const
{
    return deg == o.deg && hue == o.hue && sat == o.sat && lum == o.lum && window == o.window && dist == o.dist
           && satFalloff == o.satFalloff && valFalloff == o.valFalloff && red == o.red && grn == o.grn
           && blu == o.blu && showMask == o.showMask;
}

CSelectiveColorData::CSelectiveColorData()
{
    initDefaults();
}

CSelectiveColorData::~CSelectiveColorData() = default;

void CSelectiveColorData::initDefaults()
{
    for (int i = 0; i < kBands; ++i)
        bands[i] = defaultBand(i);
}

void CSelectiveColorData::setData(QString const& text)
{
    initDefaults();
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty())
        return;
    const QStringList head = lines.first().split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (head.size() < 3 || head.at(2).toInt() != 1)
        return;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList tokens = lines.at(i).split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (tokens.isEmpty())
            return;
        // Values stand at every fourth token: name, "=", value, ";".
        auto value = [&tokens](int field) {
            const int at = field * 4 + 2;
            return at < tokens.size() ? tokens.at(at).toDouble() : 0.0;
        };
        const double deg = value(0);
        int index = -1;
        for (int k = 0; k < kFixedBands; ++k)
            if (deg == 60.0 * k)
                index = k;
        if (index < 0) {
            for (int k = kFixedBands; k < kBands && index < 0; ++k)
                if (bands[k].deg == 0.0)
                    index = k;
            if (index < 0)
                return;
            bands[index].deg = deg;
        }
        Band& b = bands[index];
        b.hue = value(1);
        b.sat = value(2);
        b.lum = value(3);
        b.window = value(4);
        b.dist = value(5);
        b.satFalloff = value(6);
        b.valFalloff = value(7);
        b.red = int(value(8));
        b.grn = int(value(9));
        b.blu = int(value(10));
        b.showMask = value(11) != 0.0;
    }
}

QString CSelectiveColorData::data() const
{
    QString text;
    for (int i = 0; i < kBands; ++i) {
        Band reference = defaultBand(i);
        if (i < kFixedBands)
            reference.deg = bands[i].deg;
        const Band& b = bands[i];
        if (b == reference)
            continue;
        text += QStringLiteral("Deg = %1 ; Hue = %2 ; Sat = %3 ; Lum = %4 ; Window = %5 ; Dist = %6 ; "
                               "SatFalloff = %7 ; ValFalloff = %8 ; ")
                    .arg(number(b.deg), number(b.hue), number(b.sat), number(b.lum), number(b.window),
                         number(b.dist), number(b.satFalloff), number(b.valFalloff));
        text += QStringLiteral("Red = %1 ; Grn = %2 ; Blu = %3 ; ShowMask = %4 ; \n")
                    .arg(b.red)
                    .arg(b.grn)
                    .arg(b.blu)
                    .arg(b.showMask ? 1 : 0);
    }
    return text.isEmpty() ? text : QStringLiteral("Version = 1\n") + text;
}

int CSelectiveColorData::indexForHue(double hue) const
{
    for (int k = 0; k < kFixedBands; ++k)
        if (hue == 60.0 * k)
            return k;
    for (int k = kFixedBands; k < kBands; ++k)
        if (bands[k].deg == hue)
            return k;
    return -1;
}

void CSelectiveColorData::setColor(int index, const QColor& colour)
{
    if (index < kFixedBands || index >= kBands)
        return;
    Band& band = bands[index];
    band.red = colour.red();
    band.grn = colour.green();
    band.blu = colour.blue();
    double h = 0, s = 0, v = 0;
    RGBtoHSV(band.red / 255.0, band.grn / 255.0, band.blu / 255.0, &h, &s, &v);
    band.deg = h;
}

QString SelectiveColorFilter::name()
{
    return QStringLiteral("SelectiveColor");
}

bool SelectiveColorFilter::needsToRunLayer(ProcessingSettings const&, PipeSettings const&, SettingsLayer* layer)
{
    if (!layer)
        return false;
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    const CSelectiveColorData data = bandsOf(layer->options);
    return std::any_of(std::begin(data.bands), std::end(data.bands),
                       [](const CSelectiveColorData::Band& b) { return b.shifts(); });
}

void SelectiveColorFilter::runLayer(ProcessingSettings const&, PipeSettings const&, StackTile& tile,
                                    SettingsLayer* layer)
{
    BImage* image = tile.image();
    if (!image)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    if (!layer || !layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    const CSelectiveColorData data = bandsOf(layer->options);
    if (std::none_of(std::begin(data.bands), std::end(data.bands),
                     [](const CSelectiveColorData::Band& b) { return b.shifts(); }))
        return;
    BImage* destination = layerDestination(tile, layer);
    apply(image, destination, data);
}

void SelectiveColorFilter::apply(BImage const* source, BImage* destination, const CSelectiveColorData& data)
{
    struct Active
    {
        int index;
        CSelectiveColorData::Band band;
        double invDist, invSat, invVal;
    };
    Active active[CSelectiveColorData::kBands];
    int count = 0;
    bool anyMask = false;
    for (int i = 0; i < CSelectiveColorData::kBands; ++i) {
        const CSelectiveColorData::Band& b = data.bands[i];
        anyMask = anyMask || b.showMask;
        if (!b.shifts())
            continue;
        Active& a = active[count++];
        a.index = i;
        a.band = b;
        a.band.sat *= 0.01;
        a.band.lum *= 0.005;
        a.invDist = 1.0 / b.dist;
        a.invSat = 1.0 / b.satFalloff;
        a.invVal = 1.0 / b.valFalloff;
    }
    if (!count)
        return;
    const int width = source->width + 2 * source->padColumns;
    for (int y = -source->padRows; y < source->height + source->padRows; ++y) {
        const quint16* in[3] = {paddedPlaneRow(source, 0, y), paddedPlaneRow(source, 1, y), paddedPlaneRow(source, 2, y)};
        quint16* out[3] = {paddedPlaneRow(destination, 0, y), paddedPlaneRow(destination, 1, y), paddedPlaneRow(destination, 2, y)};
        for (int x = 0; x < width; ++x) {
            double h = 0, s = 0, l = 0;
            RGBtoHSL(in[0][x] / 65535.0, in[1][x] / 65535.0, in[2][x] / 65535.0, &h, &s, &l);
            int value[3] = {in[0][x], in[1][x], in[2][x]};
            double dH = 0, dS = 0, dL = 0;
            bool applied = false;
            for (int i = 0; i < count; ++i) {
                const Active& a = active[i];
                const CSelectiveColorData::Band& b = a.band;
                const double ws = s > b.satFalloff ? 1.0 : ease(s * a.invSat * kRoot2);
                const double wl = l > b.valFalloff ? 1.0 : ease(l * a.invVal * kRoot2);
                const double up = wrapDegrees(b.deg + b.window);
                const double lo = wrapDegrees(b.deg - b.window);
                const bool inside = lo <= up ? (lo < h && h < up) : (h < up || h > lo);
                double wh = 1.0;
                if (!inside) {
                    const long long m = std::min(std::llabs((long long)(h - up)), std::llabs((long long)(h - lo)));
                    wh = double(m) > b.dist ? 0.0 : std::max(0.0, 1.0 - ease(double(m) * a.invDist * kRoot2));
                }
                double w = ws * wl * wh;
                if (!(w >= 0.0)) // a fall-off of 0 at its own edge
                    w = 0.0;
                if (w > 0.0) {
                    applied = true;
                    dH += b.hue * w;
                    dS += b.sat * w;
                    const double lw = b.lum * w;
                    dL += lw * lw * lw;
                }
                if (b.showMask) {
                    static const int kMaskChannels[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                            {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
                    const int m = int(w * 65535.0);
                    for (int k = 0; k < 3; ++k)
                        value[k] = a.index < CSelectiveColorData::kFixedBands
                                       ? (kMaskChannels[a.index][k] ? m : 0)
                                       : m;
                }
            }
            if (applied && !anyMask) {
                h = wrapDegrees(h + dH);
                s = std::clamp(s + dS, 0.0, 1.0);
                l = std::clamp(l + dL, 0.0, 1.0);
                double c[3];
                HSLtoRGB(&c[0], &c[1], &c[2], h, s, l);
                for (int k = 0; k < 3; ++k) {
                    const double v = std::trunc(c[k] * 65535.0);
                    value[k] = v > 0.0 ? int(std::min(v, 65535.0)) : 0;
                }
            }
            for (int k = 0; k < 3; ++k)
                out[k][x] = quint16(value[k]);
        }
    }
}

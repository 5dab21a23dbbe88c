#include "filters/tone/ExposureLutAsset.h"

#include "cameras/base/CameraReader.h"
#include "color/Spline.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"

#include <algorithm>
#include <cmath>

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

quint16 clampToWord(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= 65535.0 ? quint16(65535) : quint16(value);
}

void highlightRecovery(const ExposureLutAsset::Inputs& in, quint16* table)
{
    const double knee = in.hrKnee / 16384.0;
    const double first[2][3] = {{0.0, knee, in.hrWhite / 16384.0},
                                {0.0, knee, (in.hrWhite - in.hrStep * in.hrBaseSteps) / 16384.0}};
    const double second[2][3] = {{0.0, knee, (in.hrWhite + in.hrStep * in.highlight) / 16384.0},
                                 {0.0, knee, in.hrWhite / 16384.0}};
    Spline compress(3);
    Spline lift(3);
    compress.init(3, first[0], first[1]);
    lift.init(3, second[0], second[1]);
    for (int i = 0; i < 65536; ++i) {
        double v = table[i] / 16384.0;
        double y = 0.0;
        compress.applySpline(3, v, y);
        lift.applySpline(3, y, v);
        table[i] = clampToWord(std::trunc(v * 16384.0 + 0.5));
    }
}

void exposure(double ev, quint16* table)
{
    // Beyond 2^32 every non-zero entry saturates anyway; the cap keeps the
    // gain and its products inside 64 bits.
    const double gain = std::min(std::trunc(256.0 * std::exp2(ev)), 4294967296.0);
    const quint64 g = quint64(std::max(gain, 0.0));
    for (int i = 0; i < 65536; ++i)
        table[i] = quint16(std::min<quint64>((table[i] * g) >> 8, 65535));
}

void blackPoint(double b, bool cameraRaw, quint16* table)
{
    const int white = cameraRaw ? 16383 : 65535;
    const int d = int(std::trunc(white * 0.06 * b * 0.01));
    const float k = float(white) / float(white - d);
    for (int i = 0; i < 65536; ++i) {
        const float v = float(int(table[i]) - d) * k;
        table[i] = clampToWord(double(std::trunc(v)));
    }
}

void contrast(int cv, bool cameraRaw, quint16* table)
{
    const double xs[4] = {0.0, 0.15 - 0.025 * cv / 100.0, 0.85 + 0.05 * cv / 100.0, 1.0};
    const double ys[4] = {0.0, 0.15, 0.85, 1.0};
    Spline curve(4);
    curve.init(4, xs, ys);
    const int shift = cameraRaw ? 2 : 0;
    for (int i = 0; i < 65536; ++i) {
        const float h = float(std::min(int(table[i]) << shift, 65535));
        if (h == 0.0f) {
            table[i] = 0;
            continue;
        }
        double x = float(std::log10(double(h))) / 3.61236f;
        double y = 0.0;
        curve.applySpline(4, x, y);
        const float power = float(std::pow(10.0, double(float(y * 3.612359917344075))));
        table[i] = quint16(int(clampToWord(double(std::trunc(power)))) >> shift);
    }
}

} // namespace

ExposureLutAsset::Inputs ExposureLutAsset::Inputs::read(OptionList const* options, CameraReader const* reader,
                                                        bool cameraRaw)
{
    Inputs in;
    in.cameraRaw = cameraRaw;
    if (reader) {
        in.hrKnee = reader->highlightKnee;
        in.hrWhite = reader->highlightAnchor;
        in.hrStep = reader->highlightStep;
        in.hrBaseSteps = reader->highlightUnits;
    }
    if (!options)
        return in;
    bool ok = false;
    if (options->contains(FactoryOption::exposureval, 0))
        in.exposure = finiteOrZero(options->getDouble(FactoryOption::exposureval, 0, ok));
    if (options->contains(FactoryOption::highlightrecval, 0)) {
        const int h = options->getInt(FactoryOption::highlightrecval, 0, ok);
        in.highlight = h > 0 ? std::min(h, 35) : 0;
    }
    if (options->contains(FactoryOption::cont, 0))
        in.contrast = options->getInt(FactoryOption::cont, 0, ok);
    if (options->contains(FactoryOption::blackPoint, 0)) {
        const double b = options->getDouble(FactoryOption::blackPoint, 0, ok);
        in.blackPoint = ok ? finiteOrZero(b) : 0.0;
    }
    return in;
}

bool ExposureLutAsset::Inputs::operator==(const Inputs& o) const
{
    return contrast == o.contrast && highlight == o.highlight && exposure == o.exposure && cameraRaw == o.cameraRaw
           && hrKnee == o.hrKnee && hrWhite == o.hrWhite && hrStep == o.hrStep && hrBaseSteps == o.hrBaseSteps
           && blackPoint == o.blackPoint;
}

ExposureLutAsset::ExposureLutAsset(SettingsLayer const* layer, CameraReader const* reader, bool cameraRaw,
                                   const BaseAssetPtr& version)
    : Asset(version, Asset::s_allocator),
      m_inputs(Inputs::read(layer ? layer->options : nullptr, reader, cameraRaw))
{
}

ExposureLutAsset::~ExposureLutAsset() = default;

bool ExposureLutAsset::isIdentical(SettingsLayer const* layer, CameraReader const* reader, bool cameraRaw) const
{
    return Inputs::read(layer ? layer->options : nullptr, reader, cameraRaw) == m_inputs;
}

void ExposureLutAsset::build(const Inputs& in, quint16* table)
{
    for (int i = 0; i < 65536; ++i)
        table[i] = quint16(i);
    if (in.cameraRaw && in.highlight > 0)
        highlightRecovery(in, table);
    if (in.exposure != 0.0)
        exposure(in.exposure, table);
    if (in.blackPoint != 0.0)
        blackPoint(in.blackPoint, in.cameraRaw, table);
    if (in.contrast != 0)
        contrast(in.contrast, in.cameraRaw, table);
}

TMReturnStatus ExposureLutAsset::run()
{
    m_table.reset();
    auto table = std::make_unique<quint16[]>(65536);
    build(m_inputs, table.get());
    m_table = std::move(table);
    m_valid.store(true);
    touch();
    waitList()->lock();
    waitList()->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

// The white-balance operations the readers share: preset multipliers from
// the camera profile, automatic white balance measured on decoded mosaic
// data, and scaling decoded data by the multipliers.
#include "cameras/base/CameraReader.h"

#include "cameras/base/TaskCancel.h"
#include "cameras/base/CameraProfileSource.h"
#include "cameras/base/DNGWriter.h"
#include "core/base/BError.h"
#include "tasks/threads/TmTask.h"

#include <QDebug>

#include <algorithm>

namespace {

// The samples from element `index` on that lie in one strip: their address
// and, in `count`, how many; null at or past the end.
unsigned short* samplesAt(const TBufferedPointer<unsigned short>& data, quint64 index, quint64& count)
{
    if (index >= data.size() || data.stripSize() == 0)
        return nullptr;
    const auto& strips = data.strips();
    const auto it = strips.find(index - index % data.stripSize());
    if (it == strips.end())
        return nullptr;
    const quint64 within = index - it->first;
    if (within >= it->second->size)
        return nullptr;
    count = it->second->size - within;
    return it->second->data + within;
}

struct PresetTemperature
{
    CameraReader::eWbMode mode;
    double kelvin;
};

const PresetTemperature kPresets[] = {
    {CameraReader::eIncandescent, 3000}, {CameraReader::eFluorescent, 4200}, {CameraReader::eSunny, 5200},
    {CameraReader::eCloudy, 6000},       {CameraReader::eShady, 7000},       {CameraReader::eFlash, 5400},
};

} // namespace

QMap<CameraReader::eWbMode, WbValues> CameraReader::createWbMap()
{
    QMap<eWbMode, WbValues> presets;
    const QSharedPointer<CameraProfileSource::Profile> profile = CameraProfileSource::profile(getCameraProfileNew(0));
    cmsMAT3 xyzToCamera;
    if (!profile || !profile->xyzToRgb(xyzToCamera))
        return presets;
    for (const PresetTemperature& preset : kPresets)
        presets.insert(preset.mode, createWb(xyzToCamera, preset.kelvin));
    return presets;
}

WbValues CameraReader::createWb(const cmsMAT3& xyzToCamera, double temperature)
{
    double x = 0.0;
    double y = 0.0;
    DNGWriter::get_xy_coord(temperature, 0.0, x, y);
    const cmsCIExyY chromaticity = {x, y, 1.0};
    cmsCIEXYZ white;
    cmsxyY2XYZ(&white, &chromaticity);
    cmsVEC3 xyz, camera;
    _cmsVEC3init(&xyz, white.X, white.Y, white.Z);
    _cmsMAT3eval(&camera, &xyzToCamera, &xyz);

    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    getOWB(red, green, blue);
    const float cameraRed = float(camera.n[0] / camera.n[1]);
    const float cameraBlue = float(camera.n[2] / camera.n[1]);
    return WbValues{0.25f * (red / green) / cameraRed, 0.25f, 0.25f * (blue / green) / cameraBlue};
}

void CameraReader::calculateAutoWB(TBufferedPointer<unsigned short>& data, float* gains)
{
    if (!gains || data.size() == 0 || rawWidth <= 0 || rawHeight <= 0 || data.align() < 1)
        return;

    quint64 sum[3] = {0, 0, 0}; // red, green, blue
    quint32 maximum[3] = {0, 0, 0};
    quint64 redCount = 0;
    quint64 blueCount = 0;
    auto sample = [&](int row, int column, unsigned short& value) {
        if (row < 0 || row >= rawHeight || column < 0 || column >= rawWidth)
            return false;
        quint64 count = 0;
        const unsigned short* p = samplesAt(data, quint64(row) * quint64(rawWidth) + quint64(column), count);
        if (!p)
            return false;
        value = *p;
        return true;
    };
    auto add = [&](int colour, unsigned short value) {
        sum[colour] += value;
        maximum[colour] = std::max<quint32>(maximum[colour], value);
    };

    // Every eighth row of the active area (counted from the top of the data)
    // with the row below it: one green-red and one green-blue row.
    const int firstRow = std::max(cropTop, 0);
    for (int r = firstRow + (8 - firstRow % 8) % 8; r < cropBottom; r += 8) {
        for (int row = r; row <= r + 1; ++row) {
            const bool greenRed = (row & 1) == gry;
            const int greenParity = (greenRed ? grx : 1 - grx) & 1;
            int x = std::max(cropLeft, 0);
            if ((x & 1) != greenParity)
                ++x;
            for (; x < cropRight; x += 32) {
                unsigned short green = 0;
                unsigned short other = 0;
                if (!sample(row, x, green) || !sample(row, x + 1, other))
                    continue;
                add(1, green);
                if (greenRed) {
                    add(0, other);
                    ++redCount;
                } else {
                    add(2, other);
                    ++blueCount;
                }
            }
        }
    }

    float average[3] = {1.0f, 1.0f, 1.0f};
    if (redCount > 0 && blueCount > 0 && cropTop < cropBottom) {
        average[0] = float(sum[0] / redCount);
        average[1] = float(sum[1] / (redCount + blueCount));
        average[2] = float(sum[2] / blueCount);
    }
    // A channel that is black wherever it was sampled would divide by zero;
    // its term then counts as balanced.
    auto ratio = [](float numerator, float denominator) { return denominator > 0.0f ? numerator / denominator : 1.0f; };
    const float redGain =
        (ratio(float(maximum[1]), float(maximum[0])) + ratio(average[1], average[0])) * 0.5f;
    const float blueGain =
        (ratio(float(maximum[1]), float(maximum[2])) + ratio(average[1], average[2])) * 0.5f;

    qDebug().noquote() << QStringLiteral("---------------- Auto White Balance: %1, %2, %3")
                              .arg(double(redGain * 0.25f))
                              .arg(0.25)
                              .arg(double(blueGain * 0.25f));
    gains[0] = redGain;
    gains[3] = blueGain;
}

void CameraReader::scaleColors(TBufferedPointer<unsigned short>* data, TmTask* task)
{
    if (!data)
        return;
    if (scaleWhite < 0)
        scaleWhite = int((1u << std::min<quint32>(m_bitDepth, 31)) - 1);
    const int span = scaleWhite - blackLevel;
    if (span <= 0) {
        qDebug() << "CameraReader::scaleColors: white point" << scaleWhite << "is not above the black level"
                 << blackLevel << "- data left unscaled";
        return;
    }
    // By colour index: red, green, blue, second green.
    const float source[4] = {multipliers[0], multipliers[1], multipliers[3], multipliers[2]};
    float factor[4];
    for (int c = 0; c < 4; ++c)
        factor[c] = source[c] * 16384.0f / float(span);

    const int rows = std::min(cropBottom, rawHeight - 1) - cropTop + 1;
    const int firstColumn = std::max(cropLeft, 0);
    const int lastColumn = std::min(cropRight, rawWidth - 1);
    for (int i = 0; i < rows; ++i) {
        if (i % 256 == 0 && taskCancelled(task))
            THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
        const int row = cropTop + i;
        if (row < 0)
            continue;
        int column = firstColumn;
        while (column <= lastColumn) {
            quint64 count = 0;
            unsigned short* p = samplesAt(*data, quint64(row) * quint64(rawWidth) + quint64(column), count);
            if (!p)
                break;
            const int run = int(std::min<quint64>(count, quint64(lastColumn - column + 1)));
            for (int k = 0; k < run; ++k, ++column) {
                const float value = float(int(p[k]) - blackLevel) * factor[getRawRGB(i, column - cropLeft)];
                p[k] = value > 0.0f ? (value < 65535.0f ? (unsigned short)(value) : 65535) : 0;
            }
        }
    }
}

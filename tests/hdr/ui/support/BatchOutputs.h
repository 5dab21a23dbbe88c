// Reading the batch run's outputs back with other libraries than the
// program's own: TIFFs through libtiff, JPEGs through libjpeg (counting its
// warnings), and radiance files through pfstools against the bracket scene.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace batchtest {

struct TiffFile
{
    bool read = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    // What libtiff warned about while reading.
    int warnings = 0;
    // Every sample of every row, top row first, as stored (8- or 16-bit).
    std::vector<uint16_t> data;
    double grey(int x, int y) const;
};
TiffFile readTiff(QString const& path);

struct JpegFile
{
    bool read = false;
    int width = 0;
    int height = 0;
    int components = 0;
    int warnings = 0;
    // Every decoded sample, top row first.
    std::vector<unsigned char> data;
};
JpegFile readJpeg(QString const& path);

// Whether the radiance file, after one scale, holds brackettest's scene
// (the room's left edge and the window against the room's middle) within a
// factor `band`; `why` tells what failed.
bool radianceMatchesBracketScene(QString const& hdrPath, QString const& pfmPath, int width, int height, double band,
                                 QString* why);

QByteArray fileChecksum(QString const& path);

} // namespace batchtest

// Generated RAW masters of a colour chart with known Lab values, catalogued
// as a master with a version, rendered through the program's registered
// pipes (develop pipe, then output pipe) into the output encoders, and the
// independent readers the results are checked with: libjpeg, libtiff,
// LibRaw, Little CMS and exiftool.
#pragma once

#include "VersionFixture.h"

#include "library/output/OutputAsset.h"
#include "pipe/engine/TileStack.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <vector>

namespace charttest {

// The chart: 6 x 4 patches of Lab (D50) values of our own choosing, all
// inside the sRGB gamut, laid over the whole image in a grid.
constexpr int kColumns = 6;
constexpr int kRows = 4;
struct Lab {
    double L, a, b;
};
const std::vector<Lab>& chart();

// The simulated camera: its native space has the primaries of linear sRGB
// scaled by this neutral (the camera's response to D65 white), so its
// ColorMatrix1 (XYZ to camera, D65) is diag(neutral) x the XYZ-to-sRGB
// matrix, and the decoder applies the gains 1 / neutral.
extern const float kNeutral[3];

struct ChartShape {
    int width = 0;
    int height = 0;
    bool xTrans = false;
    bool bigEndian = false;
};
// A DNG of the chart: 16-bit samples (white 65535, black 0), the colour
// matrix and neutral above, and the raw image in a sub-directory.
QByteArray chartDng(const ChartShape& shape);

// exiftool writes EXIF capture times with sub-seconds into a file:
// DateTimeOriginal + SubSecTimeOriginal "123", CreateDate +
// SubSecTimeDigitized "45". False when exiftool fails.
bool stampCaptureTimes(const QString& path);

// Independent readers, counting every warning they give.
struct Decoded {
    int width = 0;
    int height = 0;
    int bits = 8;
    std::vector<quint16> samples; // RGB interleaved
    QByteArray icc;
    int warnings = 0;
    int errors = 0;
    QStringList messages;
};
Decoded readJpegFile(const QString& path);
Decoded readTiffFile(const QString& path);

// The mean Lab (D50, relative colorimetric through the file's own embedded
// profile) of each patch's central half, and each patch's CIEDE2000 to its
// truth; empty when the profile cannot be used. `measured` receives each
// patch's Lab beside its truth, for failure messages.
QVector<double> patchDeltaE(const Decoded& image, QStringList* measured = nullptr);
// The mean Lab of each patch's central half alone (empty as above).
QVector<Lab> patchLab(const Decoded& image);

// Little CMS's own sRGB profile, as bytes to embed.
QByteArray srgbProfileBytes();
// A JPEG (quality 98, full-resolution chroma so it decodes to itself) of
// one flat colour, with `icc` embedded when not empty.
// A JPEG at quality 98 without chroma subsampling, its samples given by
// `sample` (0..255), with `icc` embedded unless empty.
QByteArray sampledJpeg(int width, int height, const std::function<int(int x, int y, int k)>& sample,
                       const QByteArray& icc);
QByteArray flatJpeg(int width, int height, const std::array<int, 3>& rgb, const QByteArray& icc);
// The mean of an image's central half, in 8-bit levels (16-bit samples
// divided by 257).
std::array<double, 3> centreMean(const Decoded& image);

// exiftool's report of a file (-j -G1 -a -n), with -validate when asked.
QJsonObject exiftoolReport(const QString& path, bool validate);
// The warnings of a -validate report (every "...:Warning" value).
QStringList validationWarnings(const QJsonObject& report);

class ChartFixture : public VersionFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A version of a chart master written into the image folder (with the
    // capture times stamped when asked), run with its settings loaded.
    Version chartVersion(const QString& name, const ChartShape& shape, bool stamped = false);

    struct Job {
        bool jpeg = true;      // else a 16-bit TIFF
        QString path;
        QString profile;       // full path of the output profile
        double scale = 1.0;
        bool metadata = true;  // EXIF, IPTC, XMP and the ICC profile
        int quality = 90;
    };
    // Renders the version through the output pipe into the job's file; the
    // output's completion code (0 for success).
    int render(const Version& v, const Job& job);

    // The program's working-space profiles written to a folder; full path of
    // one of them.
    QString profile(const QString& fileName) const;
    // The folder the tests write their outputs to.
    QString outputFolder() const;

private:
    QString m_profiles;
    QPair<BString, BString> m_savedHomes;
};

} // namespace charttest

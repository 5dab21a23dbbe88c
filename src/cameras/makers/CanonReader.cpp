#include "cameras/makers/CanonReader.h"

#include "cameras/base/CWbLut.h"
#include "exif/ExifList.h"

#include <QCoreApplication>

#include <algorithm>

DEFINE_CAMERA_READER_RECORD(CanonReader, "NONE", "NONE", "Canon", "", "CanonOld");

DEFINE_CAMERA_READER_RECORD(CR2Reader, ".CR2", ".TIF", "Canon",
                            QT_TRANSLATE_NOOP("QObject", "Canon CR2 files ( *.cr2 *.CR2 )"),
                            "CanonCR2");

DEFINE_CAMERA_READER_RECORD(CRWReader, ".CRW", "NONE", "Canon",
                            QT_TRANSLATE_NOOP("QObject", "Canon CRW files ( *.crw *.CRW )"),
                            "CanonCRW");

namespace {

// DNG's code of the D65 illuminant, under which the camera matrices hold.
constexpr quint32 kIlluminantD65 = 21;

// The CRW signature, or a TIFF structure (CR2) that names the maker.
bool isCanonFile(const MakerRawReader::FileHead& file)
{
    const QByteArray& head = file.head;
    if (head.size() >= 14 && head.startsWith("II") && head.mid(6, 8) == "HEAPCCDR")
        return true;
    return file.make.toUpper().startsWith(QLatin1String("CANON"));
}

} // namespace

void CanonReader::cameraIdentified()
{
    const Facts& f = facts();
    uniqueCameraModel = BString(f.model.startsWith(f.make) ? f.model : f.make + QLatin1Char(' ') + f.model);
    if (f.hasCameraMatrix) {
        colorMatrix1Rows = 3;
        colorMatrix1Cols = 3;
        colorMatrix1.resize(9);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                colorMatrix1[r * 3 + c] = f.cameraMatrix[r][c];
        calibrationIlluminant1 = kIlluminantD65;
    }
    if (f.filters >= 1000) {
        // The pattern of the stored data, whose visible image starts at the
        // active area; DNG knows no second green.
        cfaRepeatRows = 2;
        cfaRepeatCols = 2;
        cfaPattern.resize(4);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                const int colour = bayerColour(f.filters, r - cropTop, c - cropLeft);
                cfaPattern[r * 2 + c] = char(colour == 3 ? 1 : colour);
            }
        }
    }
}

void CanonReader::decoded()
{
    areaChanged = true;
    // The decoded data is what the export writes: its white is where the
    // table puts the sensor's white, and with the gains applied it is
    // already neutral.
    const float unity[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    CWbLut lut;
    if (lut.init(int(m_bitDepth), blackLevel, whiteLevel, unity))
        dngWhiteLevel = lut.channel(1)[std::min(whiteLevel, lut.size - 1)];
    const bool gained = CWbLut::switches().applyGains;
    asShotNeutral[0] = gained ? 1.0f : 1.0f / multipliers[0];
    asShotNeutral[1] = 1.0f;
    asShotNeutral[2] = gained ? 1.0f : 1.0f / multipliers[3];
}

bool CR2Reader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".CR2", ".TIF"});
}

bool CR2Reader::handlesFile(const BString& path, const BString&, const BString&)
{
    return isCanonFile(fileHead(path));
}

bool CRWReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".CRW"});
}

bool CRWReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return isCanonFile(fileHead(path));
}

bool CRWReader::loadFileExif(ExifList& list)
{
    TIFF* thumbnail = openThm();
    return thumbnail && list.loadExifCommon(thumbnail) == 0;
}

// Photos that carry their own ICC profile, as other programs and cameras
// write them: catalogued JPEG and TIFF masters of flat patches, opened
// through the viewer's pipe and written by the output pipe to an sRGB JPEG.
// Every patch must come out as Little CMS converts it from the embedded
// profile; a profile that cannot describe the samples gives way to sRGB
// with one log line for the file.
#include "CameraTestSupport.h"
#include "ChartFixture.h"

#include "core/state/Globals.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace charttest;

namespace {

constexpr int kPatchSide = 64;
constexpr int kPatchColumns = 4;
constexpr int kPatchRows = 2;
constexpr int kWidth = kPatchSide * kPatchColumns;
constexpr int kHeight = kPatchSide * kPatchRows;

// Moderate colours, a mid grey and a shadow: inside sRGB from each of the
// wider spaces below, so no patch is clipped on the way.
const unsigned char kPatches[kPatchColumns * kPatchRows][3] = {
    {180, 90, 70}, {200, 150, 80}, {90, 150, 90}, {80, 140, 170},
    {100, 95, 160}, {150, 90, 140}, {128, 128, 128}, {50, 50, 50},
};

unsigned char patchSample(int x, int y, int k)
{
    return kPatches[(y / kPatchSide) * kPatchColumns + x / kPatchSide][k];
}

QByteArray savedProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray iccFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void describeProfile(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

// The profile cameras and many programs embed: sRGB as a version 2 profile
// whose maker and model name the standard, not a file.
QByteArray standardSrgbV2()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, 2.1);
    describeProfile(profile, cmsSigProfileDescriptionTag, "sRGB IEC61966-2.1");
    describeProfile(profile, cmsSigDeviceMfgDescTag, "IEC http://www.iec.ch");
    describeProfile(profile, cmsSigDeviceModelDescTag, "IEC 61966-2.1 Default RGB colour space - sRGB");
    return savedProfileBytes(profile);
}

// Display P3: the P3 primaries with D65 white and the sRGB tone curve.
QByteArray displayP3()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    describeProfile(profile, cmsSigProfileDescriptionTag, "Display P3");
    return savedProfileBytes(profile);
}

// A profile cut short: its header and tag table claim tags past the end.
QByteArray truncatedProfile()
{
    return iccFileBytes(QStringLiteral("/usr/share/color/icc/colord/sRGB.icc")).left(600);
}

QByteArray patchJpeg(const QByteArray& icc)
{
    return sampledJpeg(kWidth, kHeight, [](int x, int y, int k) { return int(patchSample(x, y, k)); }, icc);
}

QByteArray patchTiff(const QString& path, const QByteArray& icc)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return QByteArray();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    if (!icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<unsigned char> row(size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k)
                row[size_t(x) * 3 + size_t(k)] = patchSample(x, y, k);
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tiff);
    const QByteArray bytes = iccFileBytes(path);
    QFile::remove(path);
    return bytes;
}

// The mean of each patch's central half, as 0..1 RGB, from 8-bit RGB rows.
std::vector<std::array<double, 3>> patchCentreMeans(const std::function<int(int x, int y, int k)>& sample)
{
    std::vector<std::array<double, 3>> means;
    for (int p = 0; p < kPatchColumns * kPatchRows; ++p) {
        const int x0 = (p % kPatchColumns) * kPatchSide + kPatchSide / 4;
        const int y0 = (p / kPatchColumns) * kPatchSide + kPatchSide / 4;
        std::array<double, 3> sum = {0, 0, 0};
        for (int y = y0; y < y0 + kPatchSide / 2; ++y)
            for (int x = x0; x < x0 + kPatchSide / 2; ++x)
                for (int k = 0; k < 3; ++k)
                    sum[size_t(k)] += sample(x, y, k);
        for (double& v : sum)
            v /= (kPatchSide / 2) * (kPatchSide / 2) * 255.0;
        means.push_back(sum);
    }
    return means;
}

// Lab (D50, relative colorimetric) of RGB values in a profile's space.
std::vector<cmsCIELab> patchLab(const QByteArray& icc, const std::vector<std::array<double, 3>>& rgb)
{
    cmsHPROFILE source = icc.isEmpty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    std::vector<cmsCIELab> out(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i)
        cmsDoTransform(t, rgb[i].data(), &out[i], 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(source);
    return out;
}

// The same values as sRGB shows them: through the profile into sRGB,
// clipped to its gamut as every display and output conversion clips.
std::vector<cmsCIELab> shownLab(const QByteArray& icc, std::vector<std::array<double, 3>> rgb)
{
    if (!icc.isEmpty()) {
        cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE);
        for (std::array<double, 3>& value : rgb) {
            cmsDoTransform(t, value.data(), value.data(), 1);
            for (double& v : value)
                v = std::min(1.0, std::max(0.0, v));
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(srgb);
        cmsCloseProfile(source);
    }
    return patchLab(QByteArray(), rgb);
}

std::vector<std::array<double, 3>> sourcePatches()
{
    return patchCentreMeans([](int x, int y, int k) { return patchSample(x, y, k); });
}

struct ProfileCase {
    const char* name;
    QByteArray icc;     // embedded in the master
    bool describes;     // else sRGB must serve in its place
    const char* refusal; // the one log line a refused profile gives
};

class EmbeddedProfile : public ChartFixture
{
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        // The preferences' defaults for files without a usable profile.
        globals->defaultJPEGProfile = globals->defaultTIFFProfile = BString(QStringLiteral("srgb.icm"));
    }

    // The viewer's picture of the whole image at 1:1, through the monitor
    // profile (the default monitor profile is sRGB).
    static QImage viewerPicture(const Version& v)
    {
        ViewImage view;
        view.setVersion(v.get());
        const AssetPtr<ViewFrame>& frame = view.blockOnFrame(QRect(0, 0, kWidth, kHeight), 1.0, false);
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(Qt::black);
        if (!frame->tileList())
            return QImage();
        QPainter painter(&picture);
        const int side = frame->tileList()->tileSize();
        for (ViewTile* tile : frame->coreTiles() + frame->borderTiles())
            painter.drawImage(tile->position(), tile->image(), QRect(0, 0, side, side));
        return picture;
    }
};

} // namespace

// Each profile through the viewer and the batch output: the patches as
// Little CMS converts them from the embedded profile (or from sRGB where the
// profile cannot serve), the standard sRGB within a ΔE00 of 1 of the
// untagged twin, and a refused profile reported once.
TEST_F(EmbeddedProfile, TaggedJpegsAndTiffsRenderInTheirOwnSpaceThroughViewerAndOutput)
{
    const QByteArray colordSrgb = iccFileBytes(QStringLiteral("/usr/share/color/icc/colord/sRGB.icc"));
    const QByteArray freeSrgb = iccFileBytes(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    const QByteArray adobe = iccFileBytes(QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
    const QByteArray eciV4 = iccFileBytes(QStringLiteral("/usr/share/color/icc/colord/ECI-RGBv2.icc"));
    const QByteArray grey = iccFileBytes(QStringLiteral("/usr/share/color/icc/Gray.icc"));
    for (const QByteArray* packaged : {&colordSrgb, &freeSrgb, &adobe, &eciV4, &grey})
        ASSERT_FALSE(packaged->isEmpty()) << "the colord-data and icc-profiles-free profiles";
    const ProfileCase cases[] = {
        {"untagged", QByteArray(), true, nullptr},
        {"colord sRGB (v4)", colordSrgb, true, nullptr},
        {"free sRGB (v2)", freeSrgb, true, nullptr},
        {"standard sRGB (v2)", standardSrgbV2(), true, nullptr},
        {"Adobe RGB compatible", adobe, true, nullptr},
        {"Display P3", displayP3(), true, nullptr},
        {"eciRGB v2 (v4, L* curves)", eciV4, true, nullptr},
        {"grey", grey, false, "grayscale profile"},
        {"truncated", truncatedProfile(), false, "Embedded ICC profile of"},
    };
    const std::vector<std::array<double, 3>> source = sourcePatches();
    for (const bool tiff : {false, true}) {
        std::vector<cmsCIELab> untaggedView;
        for (const ProfileCase& c : cases) {
            // A grey profile in an RGB JPEG is dropped as a grey one; in a
            // TIFF, as one that builds no RGB transform.
            const char* refusal = tiff && c.refusal && !c.describes ? "Embedded ICC profile of" : c.refusal;
            const QString what = QStringLiteral("%1 %2").arg(tiff ? "TIFF" : "JPEG", QLatin1String(c.name));
            SCOPED_TRACE(what.toStdString());
            const QString file = QStringLiteral("patches-%1.%2").arg(&c - cases).arg(tiff ? "tif" : "jpg");
            cameratest::DebugLines log;
            const QByteArray bytes = tiff ? patchTiff(m_dir.filePath(QStringLiteral("made.tif")), c.icc) : patchJpeg(c.icc);
            ASSERT_FALSE(bytes.isEmpty());
            const Version v = catalogued(file, bytes);
            ASSERT_TRUE(v);
            const std::vector<cmsCIELab> truth = shownLab(c.describes ? c.icc : QByteArray(), source);

            const QImage view = viewerPicture(v);
            ASSERT_FALSE(view.isNull());
            const std::vector<cmsCIELab> shown = patchLab(QByteArray(), patchCentreMeans([&](int x, int y, int k) {
                const QRgb rgb = view.pixel(x, y);
                return k == 0 ? qRed(rgb) : k == 1 ? qGreen(rgb) : qBlue(rgb);
            }));

            Job job;
            job.path = QDir(outputFolder()).filePath(file + QStringLiteral(".out.jpg"));
            job.profile = profile(QStringLiteral("srgb.icm"));
            job.metadata = false;
            ASSERT_EQ(render(v, job), 0);
            const Decoded written = readJpegFile(job.path);
            ASSERT_EQ(written.width, kWidth);
            const std::vector<cmsCIELab> output = patchLab(QByteArray(), patchCentreMeans([&](int x, int y, int k) {
                return written.samples[(size_t(y) * kWidth + size_t(x)) * 3 + size_t(k)];
            }));

            for (size_t p = 0; p < truth.size(); ++p) {
                EXPECT_LE(cmsCIE2000DeltaE(&shown[p], &truth[p], 1, 1, 1), 1.5)
                    << "viewer patch " << p << ": L " << shown[p].L << " a " << shown[p].a << " b " << shown[p].b
                    << ", truth L " << truth[p].L << " a " << truth[p].a << " b " << truth[p].b;
                EXPECT_LE(cmsCIE2000DeltaE(&output[p], &truth[p], 1, 1, 1), 1.5)
                    << "output patch " << p << ": L " << output[p].L << " a " << output[p].a << " b " << output[p].b
                    << ", truth L " << truth[p].L << " a " << truth[p].a << " b " << truth[p].b;
            }
            if (untaggedView.empty())
                untaggedView = shown;
            else if (QByteArray(c.name).contains("sRGB"))
                for (size_t p = 0; p < shown.size(); ++p) {
                    EXPECT_LE(cmsCIE2000DeltaE(&shown[p], &untaggedView[p], 1, 1, 1), 1.0)
                        << "against the untagged twin, patch " << p;
                }

            EXPECT_EQ(log.count(QStringLiteral("Missing ICC transform")), 0);
            int refusals = 0;
            for (const QString& line : log.lines())
                refusals += line.contains(file) && line.contains(QLatin1String("profile"), Qt::CaseInsensitive);
            EXPECT_EQ(refusals, refusal ? 1 : 0) << log.lines().join(QLatin1Char('\n')).toStdString();
            if (refusal) {
                EXPECT_EQ(log.count(QString::fromLatin1(refusal)), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
            }
        }
    }
}

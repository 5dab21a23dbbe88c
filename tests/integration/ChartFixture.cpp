#include "ChartFixture.h"
#include "ProgramPipes.h"

#include "DngTestWriter.h"

#include "core/state/Globals.h"
#include "library/versions/ExifAsset.h"
#include "library/output/JpegOutputAsset.h"
#include "library/ProgramStages.h"
#include "library/versions/SettingsAsset.h"
#include "library/output/TiffOutputAsset.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "tasks/threads/AutoUser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace charttest {

const float kNeutral[3] = {0.52f, 1.0f, 0.71f};

namespace {

// XYZ (D65) to linear sRGB, IEC 61966-2-1.
const double kXyzToSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                 {-0.9692660, 1.8760108, 0.0415560},
                                 {0.0556434, -0.2040259, 1.0572252}};

// A 6 x 6 colour-filter layout with every colour in every row and column.
const quint8 kSixBySix[36] = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                              1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
const quint8 kBayer[4] = {0, 1, 1, 2};

// The linear sRGB (D65) of every patch: its Lab through Little CMS,
// relative colorimetric, as an ICC reader maps the D50 connection space.
const std::vector<std::array<double, 3>>& patchRgb()
{
    static const std::vector<std::array<double, 3>> rgb = [] {
        const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* curves[3] = {linear, linear, linear};
        cmsHPROFILE srgbLinear = cmsCreateRGBProfile(&d65, &primaries, curves);
        cmsFreeToneCurve(linear);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgbLinear, TYPE_RGB_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        std::vector<std::array<double, 3>> out;
        for (const Lab& patch : chart()) {
            const cmsCIELab in = {patch.L, patch.a, patch.b};
            std::array<double, 3> v{};
            cmsDoTransform(t, &in, v.data(), 1);
            out.push_back(v);
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgbLinear);
        return out;
    }();
    return rgb;
}

int patchAt(int x, int y, int width, int height)
{
    const int column = std::min(kColumns - 1, x * kColumns / width);
    const int row = std::min(kRows - 1, y * kRows / height);
    return row * kColumns + column;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    QStringList* messages;
};

void collectJpegMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0) {
        ++info->err->num_warnings;
        char text[JMSG_LENGTH_MAX];
        info->err->format_message(info, text);
        errors->messages->append(QString::fromLatin1(text));
    }
}

// libtiff's handlers are process-wide: a reader takes them for its read.
std::mutex s_tiffHandlersLock;
Decoded* s_tiffTarget = nullptr;

void countTiffWarning(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    ++s_tiffTarget->warnings;
    s_tiffTarget->messages.append(QString::fromLatin1(module ? module : "") + QStringLiteral(": ")
                                  + QString::fromLatin1(text));
}

void countTiffError(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    ++s_tiffTarget->errors;
    s_tiffTarget->messages.append(QString::fromLatin1(module ? module : "") + QStringLiteral(": ")
                                  + QString::fromLatin1(text));
}

} // namespace

const std::vector<Lab>& chart()
{
    static const std::vector<Lab> patches = {
        {96, 0, 0},   {81, 0, 0},    {66, 0, 0},    {51, 0, 0},    {36, 0, 0},    {21, 0, 0},
        {55, 45, 30}, {60, -35, 25}, {45, 10, -40}, {70, 5, 55},   {65, -20, -20}, {40, 35, -10},
        {50, -30, -5}, {75, 20, 20}, {35, 15, 25},  {62, 40, 5},   {58, -10, 40}, {48, 20, -30},
        {80, -15, 10}, {42, -20, 15}, {68, 25, -15}, {30, 5, -20},  {72, -5, -25}, {52, 30, 35},
    };
    return patches;
}

QByteArray chartDng(const ChartShape& shape)
{
    dngtest::DngOptions o;
    o.make = "Maker";
    o.model = "Chart Camera";
    o.uniqueCameraModel = "Maker Chart Camera";
    o.bigEndian = shape.bigEndian;
    o.width = shape.width;
    o.height = shape.height;
    o.bits = 16;
    o.compression = 1;
    o.rowsPerStrip = 64;
    o.whiteLevel = {65535};
    o.asShotNeutral = {kNeutral[0], kNeutral[1], kNeutral[2]};
    o.calibrationIlluminant1 = 21; // D65
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o.colorMatrix1.push_back(float(kNeutral[r] * kXyzToSrgb[r][c]));
    const int side = shape.xTrans ? 6 : 2;
    o.cfaPattern = shape.xTrans ? std::vector<quint8>(kSixBySix, kSixBySix + 36) : std::vector<quint8>(kBayer, kBayer + 4);
    o.thumbWidth = 64;
    o.thumbHeight = 16;
    const auto& rgb = patchRgb();
    o.samples.resize(size_t(shape.width) * size_t(shape.height));
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            const int colour = o.cfaPattern[size_t((y % side) * side + x % side)];
            const double camera = kNeutral[colour] * rgb[size_t(patchAt(x, y, shape.width, shape.height))][size_t(colour)];
            o.samples[size_t(y) * size_t(shape.width) + size_t(x)] =
                quint16(std::lround(std::clamp(camera, 0.0, 1.0) * 65535.0));
        }
    return dngtest::dngBytes(o);
}

bool stampCaptureTimes(const QString& path)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"), QStringLiteral("-SubSecTimeOriginal=123"),
                    QStringLiteral("-CreateDate=2024:05:06 07:08:10"), QStringLiteral("-SubSecTimeDigitized=45"), path});
    return exiftool.waitForFinished(60000) && exiftool.exitStatus() == QProcess::NormalExit && exiftool.exitCode() == 0;
}

Decoded readJpegFile(const QString& path)
{
    Decoded out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.errors = 1;
        return out;
    }
    const QByteArray bytes = file.readAll();
    jpeg_decompress_struct d{};
    JpegErrors errors{};
    errors.messages = &out.messages;
    d.err = jpeg_std_error(&errors.manager);
    errors.manager.emit_message = collectJpegMessage;
    errors.manager.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    };
    jpeg_create_decompress(&d);
    if (setjmp(errors.jump) == 0) {
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_save_markers(&d, JPEG_APP0 + 2, 0xffff);
        jpeg_read_header(&d, TRUE);
        JOCTET* icc = nullptr;
        unsigned int iccSize = 0;
        if (jpeg_read_icc_profile(&d, &icc, &iccSize)) {
            out.icc = QByteArray(reinterpret_cast<const char*>(icc), int(iccSize));
            std::free(icc);
        }
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        out.width = int(d.output_width);
        out.height = int(d.output_height);
        std::vector<unsigned char> row(size_t(out.width) * 3);
        out.samples.reserve(size_t(out.width) * size_t(out.height) * 3);
        while (d.output_scanline < d.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&d, rows, 1);
            out.samples.insert(out.samples.end(), row.begin(), row.end());
        }
        jpeg_finish_decompress(&d);
    } else {
        ++out.errors;
    }
    out.warnings = int(d.err->num_warnings);
    jpeg_destroy_decompress(&d);
    return out;
}

Decoded readTiffFile(const QString& path)
{
    Decoded out;
    std::lock_guard<std::mutex> locker(s_tiffHandlersLock);
    s_tiffTarget = &out;
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(countTiffWarning);
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(countTiffError);
    if (TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r")) {
        uint32_t w = 0, h = 0;
        uint16_t bits = 0, spp = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        uint32_t iccSize = 0;
        void* icc = nullptr;
        if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
            out.icc = QByteArray(static_cast<const char*>(icc), int(iccSize));
        out.width = int(w);
        out.height = int(h);
        out.bits = bits;
        if (spp == 3 && (bits == 8 || bits == 16)) {
            std::vector<unsigned char> row(size_t(TIFFScanlineSize(tif)));
            out.samples.reserve(size_t(w) * h * 3);
            for (uint32_t y = 0; y < h; ++y) {
                if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
                    break;
                for (uint32_t i = 0; i < w * 3; ++i)
                    out.samples.push_back(bits == 16 ? reinterpret_cast<const quint16*>(row.data())[i] : row[i]);
            }
        } else {
            ++out.errors;
        }
        TIFFClose(tif);
    } else {
        ++out.errors;
    }
    TIFFSetWarningHandler(oldWarning);
    TIFFSetErrorHandler(oldError);
    s_tiffTarget = nullptr;
    return out;
}

QVector<Lab> patchLab(const Decoded& image)
{
    QVector<Lab> out;
    if (image.icc.isEmpty() || image.width < kColumns || image.height < kRows)
        return out;
    cmsHPROFILE profile = cmsOpenProfileFromMem(image.icc.constData(), cmsUInt32Number(image.icc.size()));
    if (!profile)
        return out;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE);
    const double full = image.bits == 16 ? 65535.0 : 255.0;
    for (int p = 0; p < kColumns * kRows; ++p) {
        const int column = p % kColumns;
        const int row = p / kColumns;
        // The central half of the patch.
        const int x0 = column * image.width / kColumns, x1 = (column + 1) * image.width / kColumns;
        const int y0 = row * image.height / kRows, y1 = (row + 1) * image.height / kRows;
        const int qx = (x1 - x0) / 4, qy = (y1 - y0) / 4;
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = y0 + qy; y < y1 - qy; ++y)
            for (int x = x0 + qx; x < x1 - qx; ++x, ++n)
                for (int k = 0; k < 3; ++k)
                    sum[k] += image.samples[(size_t(y) * size_t(image.width) + size_t(x)) * 3 + size_t(k)];
        double rgb[3];
        for (int k = 0; k < 3; ++k)
            rgb[k] = sum[k] / std::max(n, 1) / full;
        cmsCIELab got{};
        cmsDoTransform(t, rgb, &got, 1);
        out.append({got.L, got.a, got.b});
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
    return out;
}

QVector<double> patchDeltaE(const Decoded& image, QStringList* measured)
{
    QVector<double> out;
    const QVector<Lab> labs = patchLab(image);
    for (int p = 0; p < labs.size(); ++p) {
        const Lab& truth = chart()[size_t(p)];
        const cmsCIELab got = {labs[p].L, labs[p].a, labs[p].b};
        const cmsCIELab want = {truth.L, truth.a, truth.b};
        out.append(cmsCIE2000DeltaE(&got, &want, 1, 1, 1));
        if (measured)
            measured->append(QStringLiteral("Lab %1 %2 %3 (truth %4 %5 %6)")
                                 .arg(got.L, 0, 'f', 2).arg(got.a, 0, 'f', 2).arg(got.b, 0, 'f', 2)
                                 .arg(truth.L).arg(truth.a).arg(truth.b));
    }
    return out;
}

QJsonObject exiftoolReport(const QString& path, bool validate)
{
    QStringList args = {QStringLiteral("-j"), QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-n")};
    if (validate)
        args << QStringLiteral("-validate") << QStringLiteral("-warning") << QStringLiteral("-error");
    args << path;
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), args);
    if (!exiftool.waitForFinished(120000))
        return QJsonObject();
    return QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
}

QStringList validationWarnings(const QJsonObject& report)
{
    QStringList out;
    for (auto it = report.constBegin(); it != report.constEnd(); ++it)
        if (it.key().endsWith(QLatin1String(":Warning")) || it.key().contains(QLatin1String(":Warning (")))
            out << it.value().toString();
    return out;
}

QByteArray srgbProfileBytes()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray sampledJpeg(int width, int height, const std::function<int(int x, int y, int k)>& sample,
                       const QByteArray& icc)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 98, TRUE);
    // Full-resolution chroma: flat patches decode to their own colour.
    for (int i = 0; i < 3; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&c, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    std::vector<unsigned char> row(size_t(width) * 3);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                row[size_t(x) * 3 + size_t(k)] = static_cast<unsigned char>(sample(x, int(c.next_scanline), k));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
    std::free(out);
    return bytes;
}

QByteArray flatJpeg(int width, int height, const std::array<int, 3>& rgb, const QByteArray& icc)
{
    return sampledJpeg(width, height, [&rgb](int, int, int k) { return rgb[size_t(k)]; }, icc);
}

std::array<double, 3> centreMean(const Decoded& image)
{
    std::array<double, 3> sum = {0, 0, 0};
    int n = 0;
    const double scale = image.bits == 16 ? 257.0 : 1.0;
    for (int y = image.height / 4; y < image.height * 3 / 4; ++y)
        for (int x = image.width / 4; x < image.width * 3 / 4; ++x) {
            for (int k = 0; k < 3; ++k)
                sum[size_t(k)] += image.samples[(size_t(y) * size_t(image.width) + size_t(x)) * 3 + size_t(k)] / scale;
            ++n;
        }
    for (double& v : sum)
        v /= n > 0 ? n : 1;
    return sum;
}

void ChartFixture::SetUp()
{
    // The stage creators before the first pipe is built, as at start-up.
    registerProgramStages();
    VersionFixture::SetUp();
    // The chart is measured colorimetrically: in the program's profiling
    // mode (the one for measuring charts) the camera's look curve and
    // exposure bias stay out of the rendering. Set before the first pipe is
    // built, as a preference is at start-up.
    m_savedHomes = programpipes::prepare(m_dir.path());
    globals->profilerMode = true;
    m_profiles = m_dir.filePath(QStringLiteral("support/Profiles"));
    ASSERT_TRUE(QDir().mkpath(outputFolder()));
}

void ChartFixture::TearDown()
{
    VersionFixture::TearDown();
    programpipes::restore(m_savedHomes);
}

QString ChartFixture::profile(const QString& fileName) const
{
    return QDir(m_profiles).filePath(fileName);
}

QString ChartFixture::outputFolder() const
{
    return m_dir.filePath(QStringLiteral("out"));
}

Version ChartFixture::chartVersion(const QString& name, const ChartShape& shape, bool stamped)
{
    const QString path = writeFile(name, chartDng(shape));
    if (stamped) {
        EXPECT_TRUE(stampCaptureTimes(path));
    }
    const Master m = master(name);
    if (!m)
        return Version();
    const Version v = find(addVersionRow(m));
    EXPECT_TRUE(v);
    if (!v)
        return v;
    EXPECT_EQ(wait(v), 0);
    EXPECT_EQ(wait(m->cameraReaderAsset()), 0);
    EXPECT_EQ(wait(m->exifAsset()), 0);
    EXPECT_EQ(m->updateProperties(), 0);
    EXPECT_EQ(wait(v->settingsAsset()), 0);
    return v;
}

int ChartFixture::render(const Version& v, const Job& job)
{
    const AssetPtr<TileStack> developed(v->tileStack(0, true));
    if (!developed)
        return -1;
    auto* extra = new PostImageExtraPipeSettings;
    extra->scale = job.scale;
    extra->sourceProfile = BString(QStringLiteral("Zandrel Linear RGB.icc"));
    extra->outputProfile = BString(job.profile);
    extra->version = BaseAssetPtr(v.get());
    const AssetPtr<TileStack> post(new TileStack(*PostPipe::instance(), extra, v.get(), 0, true));
    AssetPtr<OutputAsset> output;
    if (job.jpeg) {
        auto* jpeg = new JpegOutputAsset(BaseAssetPtr());
        jpeg->quality = job.quality;
        output = AssetPtr<OutputAsset>(jpeg);
    } else {
        auto* tiff = new TiffOutputAsset(BaseAssetPtr());
        tiff->sixteenBits = true;
        output = AssetPtr<OutputAsset>(tiff);
    }
    output->setImage(post);
    output->outputPath = BString(job.path);
    output->overwriteAllowed = true;
    output->outputProfilePath = BString(job.profile);
    if (job.metadata) {
        const Master m(v->imageMaster());
        output->setExifAsset(BaseAssetPtr(m->exifAsset().get()));
        output->setSettingsAsset(v->settingsAsset());
        output->dpi = 300;
        output->embedProfile = output->embedExif = output->embedXMP = output->embedIPTC = true;
    }
    AutoUser user;
    return output->waitBlock(user);
}

} // namespace charttest

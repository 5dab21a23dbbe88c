#include "filters/color/CMColorFilters.h"

#include "cameras/base/CameraReader.h"
#include "color/CLabbyConversion.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/ICCTransform.h"
#include "color/SLabbyParam.h"
#include "core/base/BError.h"
#include "filters/color/CMRgbToLabFilter.h"
#include "filters/color/ColorManagedOptions.h"
#include "filters/base/CameraReaderSource.h"
#include "filters/color/CameraRgbToWsFilter.h"
#include "filters/color/RgbLabFilters.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"

#include <QCoreApplication>
#include <QDebug>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace {

// Linear sRGB (D65) to XYZ, and D65's white.
const double xyz_rgb[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
const double d65_white[3] = {0.950456, 1.0, 1.088754};

struct DcrawCamera
{
    const char* name;
    int black;
    int maximum;
    short coefficients[12]; // XYZ to camera × 10000; the first nine used
};

const DcrawCamera kDcrawCameras[] = {
    {"Canon EOS 5D Mark II", 0, 15600, {4716, 603, -830, -7798, 15474, 2480, -1496, 1937, 6651}},
    {"Canon EOS 40D", 0, 16224, {6071, -747, -856, -7653, 15365, 2441, -2025, 2553, 7315}},
    {"Canon EOS 7D", 0, 13584, {6844, -996, -856, -3876, 11761, 2396, -593, 1772, 6198}},
};

// The base layer's option list, or null; with `fail` BError 1001/1002 and
// the given texts when it is missing.
OptionList* layerOptions(ProcessingSettings const& settings, const char* noLayer, const char* noList)
{
    SettingsLayer* layer = settings.layerByID(Settings::kBaseLayerId);
    if (!layer) {
        if (noLayer)
            THROW_BERROR(QString::fromLatin1(noLayer), BError::eNullLayer);
        return nullptr;
    }
    if (!layer->options && noList)
        THROW_BERROR(QString::fromLatin1(noList), BError::eNullOptionList);
    return layer->options;
}

bool volatile s_noCancel = false;

// Converts the image from the profile `from` holds (an embedded one is
// known by its bytes, not its name) to the named profile; BError 1008
// without a transform, 1007 when it fails.
void applyPair(const QSharedPointer<ICCProfile>& from, const BString& to, BImage* image)
{
    BString target = to;
    QSharedPointer<ICCProfile> chain[2] = {from, ICCManager::instance()->getProfile(target, nullptr, eDefaultEngine)};
    QSharedPointer<ICCTransform> transform;
    if (chain[0] && chain[1])
        transform = ICCManager::instance()->getTransform(2, chain, true, 161, nullptr);
    if (!transform)
        THROW_BERROR(QStringLiteral("Missing ICC transform"), BError::eMissingTransform);
    const bool ok = transform->Apply(image, s_noCancel, 0, 0, false, 0);
    transform->releaseTransform();
    if (!ok)
        THROW_BERROR(QStringLiteral("Apply RGB to Lab transform failed"), BError::eTransformFailed);
}

BImage* cmTileImage(StackTile& tile)
{
    BImage* image = tile.image();
    if (!image)
        THROW_BERROR(QStringLiteral("StackTile's image is NULL"), BError::eNullImage);
    return image;
}

quint16* cmStoredPlaneRow(BImage* image, int c, int row)
{
    return reinterpret_cast<quint16*>(image->data8 + c * image->planeBytes + row * image->rowBytes);
}

} // namespace

// ---- 14 to 16 bits ----

QString CM14To16BitFilter::name()
{
    return QStringLiteral("CM14To16BitFilter");
}

bool CM14To16BitFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eRawFile;
}

void CM14To16BitFilter::run(ProcessingSettings const&, PipeSettings const&, StackTile& tile)
{
    if (CameraReader::m_snSIMDVersion > 1)
        run14to16BitSIMD(tile.image());
    else
        run14to16Bit(tile.image());
}

void CM14To16BitFilter::run14to16Bit(BImage* image)
{
    if (!image || !image->data8)
        return;
    const int rows = image->height + 2 * image->padRows;
    const int columns = image->width + 2 * image->padColumns;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < rows; ++row) {
            quint16* p = cmStoredPlaneRow(image, c, row);
            for (int x = 0; x < columns; ++x)
                p[x] = p[x] < 16384 ? quint16(p[x] * 4) : quint16(65535);
        }
}

void CM14To16BitFilter::run14to16BitSIMD(BImage* image)
{
    if (!image || !image->data8 || !image->planar) {
        run14to16Bit(image);
        return;
    }
    const int rows = image->height + 2 * image->padRows;
    const int columns = image->width + 2 * image->padColumns;
    const __m128i limit = _mm_set1_epi16(16383);
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i zero = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < rows; ++row) {
            quint16* p = cmStoredPlaneRow(image, c, row);
            int x = 0;
            for (; x + 8 <= columns; x += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
                // Lanes below 16384 leave nothing after subtracting 16383.
                const __m128i small = _mm_cmpeq_epi16(_mm_subs_epu16(v, limit), zero);
                const __m128i scaled = _mm_slli_epi16(v, 2);
                const __m128i out = _mm_or_si128(_mm_and_si128(small, scaled), _mm_andnot_si128(small, ones));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), out);
            }
            for (; x < columns; ++x)
                p[x] = p[x] < 16384 ? quint16(p[x] * 4) : quint16(65535);
        }
}

// ---- Lab to the working space ----

QString CMLabToRgbFilter::name()
{
    return QStringLiteral("LabToRgb");
}

bool CMLabToRgbFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    return colourManagedOptions(layerOptions(settings, nullptr, nullptr));
}

bool CMLabToRgbFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool CMLabToRgbFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize CMLabToRgbFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

void CMLabToRgbFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    RgbToLabFilter::checkFormat(tile.image(), pipe);
    convert(settings, pipe, tile.image());
}

void CMLabToRgbFilter::convert(ProcessingSettings const& settings, PipeSettings const& pipe, BImage* image)
{
    OptionList* options = layerOptions(settings, "Current settings layer is NULL", "Current option list is NULL");
    if (pipe.fileType == PipeSettings::eRawFile) {
        QSharedPointer<ICCProfile> input = CMRgbToLabFilter::getInputProfile(settings, pipe);
        if (input && input->isErimm())
            Darodere::desaturateBlackLab16(image, 0.3, 1.55);
    }
    bool ok = false;
    const int space = options->getInt(FactoryOption::workingspace, 0, ok);
    BString names[2] = {BString(QStringLiteral("nklab.icm")), ICCManager::workingSpace(ok ? space : 2)};
    bool flags[2] = {true, false};
    QSharedPointer<ICCTransform> transform = ICCManager::instance()->getTransform(2, names, true, 161, flags);
    if (!transform)
        THROW_BERROR(QCoreApplication::translate("CMLabToRgbFilter", "Transform fails for working profile %1")
                         .arg(names[1].toQString()),
                     BError::eMissingTransform);
    transform->ApplyFast(image, s_noCancel, 0, 0, true, 0);
    transform->releaseTransform();
}

// ---- RGB to Lab ----

CMRgbToLabFilter::CMRgbToLabFilter() : m_labF(65536)
{
    for (int i = 0; i < 65536; ++i) {
        const double t = i / 65535.0;
        m_labF[size_t(i)] = float(t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0);
    }
}

QString CMRgbToLabFilter::name()
{
    return QStringLiteral("RgbToLab");
}

bool CMRgbToLabFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    return colourManagedOptions(layerOptions(settings, nullptr, nullptr));
}

void CMRgbToLabFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    if (pipe.fileType == PipeSettings::eRawFile)
        doRawRgbToLab(settings, pipe, tile);
    else
        doRgbToLab(settings, pipe, tile);
}

void CMRgbToLabFilter::doRgbToLab(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    OptionList* options = layerOptions(settings, nullptr, nullptr);
    if (!options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    BImage* image = cmTileImage(tile);
    if (!colourManagedOptions(options))
        return;
    QSharedPointer<ICCProfile> profile = getEmbeddedProfile(pipe);
    if (!profile)
        THROW_BERROR(QStringLiteral("Missing color profile"), BError::eMissingProfile);
    applyPair(profile, BString(QStringLiteral("nklab.icm")), image);
}

void CMRgbToLabFilter::doRawRgbToLab(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    OptionList* options = layerOptions(settings, "Main layer is NULL", "Option list is NULL");
    BImage* image = cmTileImage(tile);
    if (!colourManagedOptions(options))
        return;
    QSharedPointer<ICCProfile> input = getInputProfile(settings, pipe);
    if (!input)
        return;
    if (input->isErimm()) {
        bool ok = false;
        const int tone = options->getInt(QStringLiteral("newTone"), 0, ok);
        bool unused = false;
        applyPair(input, lookProfile(ok ? tone : 4, unused), image);
    } else if (input->isMatrixOnly()) {
        doMatrixRgbToLab(input, tile);
    } else {
        applyPair(input, BString(QStringLiteral("nklab.icm")), image);
    }
}

void CMRgbToLabFilter::doRawRgbToLabGhetto(ProcessingSettings const& settings, PipeSettings const& pipe,
                                           StackTile& tile)
{
    OptionList* options = layerOptions(settings, "Main layer is NULL", "Option list is NULL");
    bool ok = false;
    const int mode = options->getInt(QStringLiteral("colormode"), 0, ok);
    if (ok && mode == 0)
        return;
    CameraReader* reader = CameraReaderSource::of(pipe);
    if (!reader)
        THROW_BERROR(QStringLiteral("CameraReader is NULL"), BError::eNullCameraReader);
    BImage* image = cmTileImage(tile);
    const int tone = options->getInt(QStringLiteral("newTone"), 0, ok);
    bool unused = false;
    const BString look = lookProfile(ok ? tone : 4, unused);
    // The custom or camera profile with a look; camera readers name no tone
    // profiles here, so the file's own profile (or sRGB) is the rest.
    if (QSharedPointer<ICCProfile> input = getInputProfile(settings, pipe)) {
        applyPair(input, look, image);
        return;
    }
    QSharedPointer<ICCProfile> embedded = getEmbeddedProfile(pipe);
    if (!embedded) {
        BString srgb(QStringLiteral("srgb.icm"));
        embedded = ICCManager::instance()->getProfile(srgb, nullptr, eDefaultEngine);
    }
    applyPair(embedded, BString(QStringLiteral("nklab.icm")), image);
}

void CMRgbToLabFilter::dcrawRgbToLab(ProcessingSettings const&, PipeSettings const&, StackTile& tile)
{
    const DcrawCamera& camera = kDcrawCameras[2];
    double cam_xyz[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            cam_xyz[i][j] = camera.coefficients[i * 3 + j] / 10000.0;
    double rgb_cam[3][4];
    cam_xyz_coeff(cam_xyz, rgb_cam);
    double toXyz[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += xyz_rgb[i][k] * rgb_cam[k][j];
            toXyz[i][j] = sum / d65_white[i];
        }
    matrixRgbToLab(*cmsD50_XYZ(), toXyz, cmTileImage(tile), tile.activeSize());
}

void CMRgbToLabFilter::doMatrixRgbToLab(const QSharedPointer<ICCProfile>& profile, StackTile& tile)
{
    if (!profile) {
        qDebug("CMRgbToLabFilter::doMatrixRgbToLab - input profile is NULL.");
        return;
    }
    SLabbyParam* param = profile->rgbToXyzParam();
    if (!param) {
        qDebug("CMRgbToLabFilter::doMatrixRgbToLab - couldn't load labby param.");
        return;
    }
    const cmsCIEXYZ white{param->whiteXYZ[0], param->whiteXYZ[1], param->whiteXYZ[2]};
    cmsMAT3 matrix;
    for (int r = 0; r < 3; ++r)
        matrix.v[r] = cmsVEC3{{param->rgbToXyz[r][0], param->rgbToXyz[r][1], param->rgbToXyz[r][2]}};
    const QSize active = tile.activeSize();
    CLabbyConversion::ConvertMatrixRgbToLab(cmTileImage(tile), white, matrix, active.width(), active.height());
}

void CMRgbToLabFilter::matrixRgbToLab(const cmsCIEXYZ& white, const double matrix[3][3], BImage* image,
                                      QSize active)
{
    const double whites[3] = {white.X, white.Y, white.Z};
    auto f = [this](double v) {
        const double index = std::nearbyint(v * 65535.0);
        return double(m_labF[size_t(std::clamp(index, 0.0, 65535.0))]);
    };
    auto ab = [](double v) {
        v = std::max(v, -128.0);
        return v > 127.996 ? quint16(65535) : quint16((v + 128.0) * 256.0 + 0.5);
    };
    const int pad = image->padRows;
    for (int y = -pad; y < active.height() + pad; ++y) {
        auto* l = reinterpret_cast<quint16*>(image->origin8 + y * image->rowBytes);
        auto* a = reinterpret_cast<quint16*>(image->origin8 + image->planeBytes + y * image->rowBytes);
        auto* b = reinterpret_cast<quint16*>(image->origin8 + 2 * image->planeBytes + y * image->rowBytes);
        for (int x = -pad; x < active.width() + pad; ++x) {
            const double rgb[3] = {l[x] / 65535.0, a[x] / 65535.0, b[x] / 65535.0};
            double fxyz[3];
            for (int i = 0; i < 3; ++i)
                fxyz[i] = f((matrix[i][0] * rgb[0] + matrix[i][1] * rgb[1] + matrix[i][2] * rgb[2]) / whites[i]);
            const double L = std::clamp(116.0 * fxyz[1] - 16.0, 0.0, 100.0);
            l[x] = L >= 100.0 ? quint16(65280) : quint16(std::nearbyint(L * 652.8));
            a[x] = ab(500.0 * (fxyz[0] - fxyz[1]));
            b[x] = ab(200.0 * (fxyz[1] - fxyz[2]));
        }
    }
}

// ---- built-in camera matrices ----

void CameraRgbToWsFilter::createDcrawMatrix(FMatrixType& out, BString camera, SLabbyParam const* working) const
{
    cmsMAT3 xyzToCamera;
    _cmsMAT3identity(&xyzToCamera);
    for (const DcrawCamera& row : kDcrawCameras) {
        if (camera.toQString() == QLatin1String(row.name)) {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    xyzToCamera.v[i].n[j] = row.coefficients[i * 3 + j] / 10000.0;
        }
    }
    cmsMAT3 cameraToXyz;
    if (!_cmsMAT3inverse(&xyzToCamera, &cameraToXyz))
        _cmsMAT3identity(&cameraToXyz);
    cmsMAT3 toRgb;
    SLabbyParam::toCmsMAT3(toRgb, working->xyzToRgb);
    cmsMAT3 result;
    _cmsMAT3per(&result, &toRgb, &cameraToXyz);
    SLabbyParam::toFMatrix(out, result);
}

void pseudoinverse(const double (*in)[3], double (*out)[3], int n)
{
    double work[3][6];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 6; ++j)
            work[i][j] = j == i + 3;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < n; ++k)
                work[i][j] += in[k][i] * in[k][j];
    }
    // Gauss-Jordan without pivoting: inᵀ·in is symmetric positive definite.
    for (int i = 0; i < 3; ++i) {
        const double pivot = work[i][i];
        for (int j = 0; j < 6; ++j)
            work[i][j] /= pivot;
        for (int k = 0; k < 3; ++k) {
            if (k == i)
                continue;
            const double factor = work[k][i];
            for (int j = 0; j < 6; ++j)
                work[k][j] -= work[i][j] * factor;
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                out[i][j] += in[i][k] * work[k][j + 3];
        }
}

void cam_xyz_coeff(const double cam_xyz[3][3], double rgb_cam[3][4])
{
    double cam_rgb[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cam_rgb[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                cam_rgb[i][j] += cam_xyz[i][k] * xyz_rgb[k][j];
        }
    for (auto& row : cam_rgb) {
        const double sum = row[0] + row[1] + row[2];
        for (double& v : row)
            v /= sum;
    }
    double inverse[3][3];
    pseudoinverse(cam_rgb, inverse, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rgb_cam[i][j] = inverse[j][i];
}

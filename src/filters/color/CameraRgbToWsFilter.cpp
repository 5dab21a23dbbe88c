#include "filters/color/CameraRgbToWsFilter.h"

#include "cameras/base/CameraReader.h"
#include "color/CLabbyConversion.h"
#include "color/CameraToneCurve.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/ICCTransform.h"
#include "color/SLabbyParam.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "filters/color/CMColorFilters.h"
#include "filters/color/CMRgbToLabFilter.h"
#include "filters/color/ColorManagedOptions.h"
#include "filters/base/CameraReaderSource.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"

#include <algorithm>
#include <cmath>

namespace {

bool profilerMode()
{
    return globals && globals->profilerMode;
}

} // namespace

QString CameraRgbToWsFilter::name()
{
    return m_type == eRaw ? QStringLiteral("CameraRgbToWorkingspace_Raw")
                          : QStringLiteral("CameraRgbToWorkingspace_Rendered");
}

bool CameraRgbToWsFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    if (m_type == eRaw) {
        if (pipe.fileType != PipeSettings::eRawFile)
            return false;
    } else if (pipe.fileType != PipeSettings::eJpegFile && pipe.fileType != PipeSettings::eTiffFile) {
        return false;
    }
    return colourManagedOptions(CMRgbToLabFilter::baseOptions(settings));
}

quint16 CameraRgbToWsFilter::whitePoint(ProcessingSettings const&, PipeSettings const&)
{
    return 65535;
}

void CameraRgbToWsFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    convert(settings, pipe, tile.image(), tile.activeSize());
}

void CameraRgbToWsFilter::convert(ProcessingSettings const& settings, PipeSettings const& pipe, BImage* image,
                                  QSize active)
{
    QSharedPointer<ICCProfile> profile = CMRgbToLabFilter::getInputProfile(settings, pipe);
    if (!profile)
        return;
    if (!colourManagedOptions(CMRgbToLabFilter::baseOptions(settings)))
        return;
    SLabbyParam* input = profile->rgbToXyzParam();
    // Without a parameter set there is no matrix to apply: the transform
    // path handles the profile.
    if (profile->isErimm() || !profile->isMatrixOnly() || !input || input->fGamma < 0.9f || input->fGamma > 1.1f) {
        convertLegacy(pipe, image, profile);
        return;
    }
    FMatrixType m;
    CameraToneCurve::CurveLut* curve = nullptr;
    if (!image || !matrixPlan(pipe, input, m, curve))
        return;
    const int inMax = pipe.fileType == PipeSettings::eRawFile ? 16383 : 65535;
    const unsigned short* table = curve ? curve->lut() : nullptr;
    CLabbyConversion::matrixLinearRgbToRgb_P16(image, m, table, inMax, 65535, active.width(), active.height());
}

bool CameraRgbToWsFilter::matrixPlan(PipeSettings const& pipe, SLabbyParam* input, FMatrixType& m,
                                     CameraToneCurve::CurveLut*& curve)
{
    BString linearName{QString::fromLatin1(kColorStagesLinearProfile)};
    QSharedPointer<ICCProfile> linear = ICCManager::instance()->getProfile(linearName, nullptr, eDefaultEngine);
    SLabbyParam* working = linear ? linear->rgbToXyzParam() : nullptr;
    if (!working)
        return false;
    CameraReader* reader = CameraReaderSource::of(pipe);
    curve = nullptr;
    CLabbyConversion::CreateRgbToRgbMatrix(m, input, working);
    if (profilerMode() || !reader)
        return true;
    curve = CameraToneCurve::instance()->curve(reader->toneCurve());
    // The exposure bias folds into the matrix.
    const double gain = std::pow(2.0, reader->exposureBias());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = float(double(m[r][c]) * gain);
    return true;
}

void CameraRgbToWsFilter::runLegacy(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile,
                                    QSharedPointer<ICCProfile> profile)
{
    convertLegacy(pipe, tile.image(), profile);
}

void CameraRgbToWsFilter::convertLegacy(PipeSettings const& pipe, BImage* image,
                                        const QSharedPointer<ICCProfile>& profile)
{
    if (!image || !image->data16)
        return;
    if (pipe.fileType == PipeSettings::eRawFile) {
        // 14-bit data to 16-bit, over the whole padded tile.
        CM14To16BitFilter().run14to16Bit(image);
    }
    // The chain holds the input profile itself: an embedded profile is known
    // by its bytes, and its name (the one inside the file) names no file
    // the manager could load.
    ICCManager* manager = ICCManager::instance();
    QSharedPointer<ICCProfile> chain[3];
    int n = 0;
    chain[n++] = profile;
    if (profile->isErimm()) {
        bool unused = false;
        BString look = CMRgbToLabFilter::lookProfile(4, unused);
        chain[n++] = manager->getProfile(look, nullptr, eDefaultEngine);
    }
    BString linear{QString::fromLatin1(kColorStagesLinearProfile)};
    chain[n++] = manager->getProfile(linear, nullptr, eDefaultEngine);
    QSharedPointer<ICCTransform> transform;
    if (std::all_of(chain, chain + n, [](const QSharedPointer<ICCProfile>& p) { return !p.isNull(); }))
        transform = manager->getTransform(n, chain, true, 161, nullptr);
    if (!transform)
        THROW_BERROR(QStringLiteral("Missing ICC transform"), BError::eMissingTransform);
    bool volatile cancel = false;
    const bool ok = transform->Apply(image, cancel, 0, 0, false, 0);
    transform->releaseTransform();
    if (!ok)
        THROW_BERROR(QStringLiteral("Apply RGB to Lab transform failed"), BError::eTransformFailed);
}

#include "filters/color/RgbLabFilters.h"

#include "color/CLabbyConversion.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/ICCTransform.h"
#include "color/SLabbyParam.h"
#include "core/base/BError.h"
#include "filters/color/ColorManagedOptions.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"

#include <QCoreApplication>
#include <QDebug>

ImagePipeline* RgbToLabFilter::mainPipeline(ImagePipeline* main)
{
    return main ? main : Pipe::instance()->pipeline();
}

QString RgbToLabFilter::name()
{
    return QStringLiteral("RgbToLab");
}

bool RgbToLabFilter::needsToRun(ProcessingSettings const&, PipeSettings const&)
{
    ImagePipeline* main = mainPipeline(m_main);
    const int lab = main->step(QStringLiteral("LabToRgb"));
    return lab >= 0 && lab != step() + 1;
}

bool RgbToLabFilter::needsToRun(StackTile const& tile, ImagePipeline* main)
{
    main = mainPipeline(main);
    const int first = main->step(QStringLiteral("RgbToLab"));
    const int last = main->step(QStringLiteral("LabToRgb"));
    if (first < 0 || last < 0)
        return false;
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return false;
    const QVector<bool>& runs = stack->steps().stepRuns;
    for (int step = first + 1; step < last && step < runs.size(); ++step)
        if (runs[step])
            return true;
    return false;
}

void RgbToLabFilter::checkFormat(BImage* image, PipeSettings const& pipe)
{
    if (!image || image->numChannels != 3 || image->bytesPerChannel != 2 || !image->planar ||
        image->width != pipe.tileSize.width() || image->height != pipe.tileSize.height() ||
        image->padColumns != pipe.pad || image->padRows != pipe.pad)
        qFatal("Bad tile format");
}

void RgbToLabFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    if (!needsToRun(tile, m_main))
        return;
    checkFormat(tile.image(), pipe);
    convert(tile.image(), tile.activeSize());
}

bool RgbToLabFilter::convert(BImage* image, QSize active)
{
    BString name{QString::fromLatin1(kColorStagesLinearProfile)};
    QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(name, nullptr, eDefaultEngine);
    if (!profile) {
        qDebug() << "RgbToLabFilter::run - working space profile is NULL.";
        return false;
    }
    SLabbyParam* param = profile->rgbToXyzParam();
    if (!param) {
        qDebug() << "RgbToLabFilter::run - couldn't load labby param.";
        return false;
    }
    cmsCIEXYZ white{param->whiteXYZ[0], param->whiteXYZ[1], param->whiteXYZ[2]};
    cmsMAT3 matrix;
    for (int r = 0; r < 3; ++r)
        matrix.v[r] = cmsVEC3{{param->rgbToXyz[r][0], param->rgbToXyz[r][1], param->rgbToXyz[r][2]}};
    CLabbyConversion::ConvertMatrixRgbToLab(image, white, matrix, active.width(), active.height());
    return true;
}

QString LabToRgbFilter::name()
{
    return QStringLiteral("LabToRgb");
}

bool LabToRgbFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    PipeFilter* first = RgbToLabFilter::mainPipeline(m_main)->filter(QStringLiteral("RgbToLab"));
    return first && first->needsToRun(settings, pipe);
}

void LabToRgbFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    if (!RgbToLabFilter::needsToRun(tile, m_main))
        return;
    RgbToLabFilter::checkFormat(tile.image(), pipe);
    convert(tile.image());
}

void LabToRgbFilter::convert(BImage* image)
{
    BString names[2] = {BString(QStringLiteral("nklab.icm")), BString(QString::fromLatin1(kColorStagesLinearProfile))};
    QSharedPointer<ICCTransform> transform = ICCManager::instance()->getTransform(2, names, true, 161, nullptr);
    if (!transform)
        throw BError(QCoreApplication::translate("LabToRgbFilter", "Transform fails for working profile %1")
                         .arg(QString::fromLatin1(kColorStagesLinearProfile)),
                     BError::eMissingTransform, QStringLiteral("src/Pipe/LabToRgbFilter"), 72);
    bool volatile cancel = false;
    transform->ApplyFast(image, cancel, 0, 0, true, 0);
    transform->releaseTransform();
}

QString LutFilter::name()
{
    return QStringLiteral("LUT");
}

bool LutFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eJpegFile || pipe.fileType == PipeSettings::eTiffFile;
}

bool LutFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool LutFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize LutFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

void LutFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    runLut(pipe, tile);
}

bool LutFilter::applyLut(BImage* image, const quint16* table)
{
    if (!table || !image || !image->data8)
        return false;
    const int rows = image->height + 2 * image->padRows;
    const int columns = (image->width + 2 * image->padColumns) * (image->planar ? 1 : image->numChannels);
    const int planes = image->planar ? image->numChannels : 1;
    for (int c = 0; c < planes; ++c)
        for (int row = 0; row < rows; ++row) {
            auto* p = reinterpret_cast<quint16*>(image->data8 + c * image->planeBytes + row * image->rowBytes);
            for (int x = 0; x < columns; ++x)
                p[x] = table[p[x]];
        }
    return true;
}

bool LutFilter::applyLut(PipeSettings const&, StackTile& tile, const quint16* table)
{
    return applyLut(tile.image(), table);
}

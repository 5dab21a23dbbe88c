#include "FilterTestSupport.h"

#include "color/WorkingSpaceProfiles.h"
#include "options/OptionList.h"
#include "options/FactoryOptionTable.h"
#include "settings/Settings.h"

#include "TaskTestSupport.h"
#include "tasks/threads/AutoUser.h"

#include <QDir>
#include <QRandomGenerator>

namespace filtertest {

ReaderAsset::ReaderAsset(CameraReader* reader) : Asset(BaseAssetPtr(), tasktest::plainAllocator()), m_reader(reader) {}

ColorEnvironment::ColorEnvironment() : m_globals(std::make_unique<Globals>())
{
    QDir(m_dir.path()).mkpath(QStringLiteral("Profiles"));
    WorkingSpaceProfiles::write(profilesFolder());
    m_globals->systemHome = BString(m_dir.path());
    m_globals->userHome = BString(m_dir.path());
    globals = m_globals.get();
}

ColorEnvironment::~ColorEnvironment()
{
    globals = nullptr;
}

QString ColorEnvironment::profilesFolder() const
{
    return m_dir.filePath(QStringLiteral("Profiles"));
}

PipeFor::PipeFor(int fileType, CameraReader* reader)
{
    pipe.fileType = fileType;
    if (reader)
        pipe.cameraReader = BaseAssetPtr(new ReaderAsset(reader));
}

PipeFor::~PipeFor() = default;

std::unique_ptr<ProcessingSettings> developSettings(int colormode)
{
    static const bool built = [] {
        // Other fixtures of this program may have built them first.
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        return true;
    }();
    Q_UNUSED(built);
    Settings settings(true);
    if (colormode >= 0)
        settings.layerByID(0)->options->setInt(FactoryOption::colormode, 0, colormode, false);
    return std::make_unique<ProcessingSettings>(&settings);
}

bool writeMatrixProfile(const QString& path, double gamma, const cmsCIExyYTRIPLE& primaries)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    const bool ok = profile && cmsSaveProfileToFile(profile, path.toLocal8Bit().constData());
    if (profile)
        cmsCloseProfile(profile);
    return ok;
}

quint16& sample(BImage& image, int x, int y, int c)
{
    return *reinterpret_cast<quint16*>(image.origin8 + y * image.rowBytes + x * 2 + c * image.planeBytes);
}

std::unique_ptr<BImage> randomTile(quint32 seed, int max)
{
    auto image = std::make_unique<BImage>(1, 16, 16, 3, 2, true, 2);
    QRandomGenerator random(seed);
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                sample(*image, x, y, c) = quint16(random.bounded(max));
    return image;
}

std::unique_ptr<BImage> copyOf(const BImage& image)
{
    auto out = std::make_unique<BImage>(1, 16, 16, 3, 2, true, 2);
    memcpy(out->data8, image.data8, size_t(image.planeBytes * 3));
    return out;
}

int maxDifference(BImage& a, BImage& b)
{
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                worst = std::max(worst, std::abs(int(sample(a, x, y, c)) - int(sample(b, x, y, c))));
    return worst;
}

int rampSample(int x, int y, int c)
{
    return ((x * 37 + y * 101 + c * 7919) * 13) & 0xFFFF;
}

void RampSource::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
    for (int c = 0; c < 3; ++c)
        for (int y = -pipe.pad; y < image->height + pipe.pad; ++y)
            for (int x = -pipe.pad; x < image->width + pipe.pad; ++x)
                sample(*image, x, y, c) = quint16(rampSample(tile.x() + x, tile.y() + y, c));
    tile.setImage(image, true);
}

int waitComputed(const AssetPtr<StackTile>& tile)
{
    int error = StackTile::eStale;
    for (int round = 0; round < 20 && error == StackTile::eStale; ++round) {
        AutoUser user;
        error = tile->waitBlock(user);
    }
    return error;
}

} // namespace filtertest

#include "filters/raw/WhiteBalanceFilter.h"

#include "cameras/base/CameraReader.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "filters/color/CMRgbToLabFilter.h"
#include "filters/raw/RawStageSource.h"
#include "filters/raw/WhiteBalanceMath.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

namespace {

using namespace WhiteBalanceMath;

struct WbOptions
{
    bool enabled = false;
    int preset = 8;
    int previous = 8;
    int whiteRed = 65384;
    int whiteGreen = 65384;
    int whiteBlue = 65384;
    int kelvin = 5000;
    int tint = 0;
};

int intOption(const OptionList* list, int id, int fallback, bool* found = nullptr)
{
    bool ok = false;
    const int value = list ? list->getInt(id, 0, ok) : 0;
    if (found)
        *found = ok;
    return ok ? value : fallback;
}

WbOptions readOptions(ProcessingSettings const& settings, SettingsLayer* layer)
{
    const OptionList* list = layer->options;
    if (!list)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    WbOptions o;
    bool ok = false;
    o.enabled = list->getBool(FactoryOption::whiteauto, 0, ok) && ok;
    o.preset = intOption(list, FactoryOption::whitetype, 8);
    o.previous = intOption(list, FactoryOption::lwhitetype, 8);
    o.whiteRed = intOption(list, FactoryOption::whitered, 65384);
    o.whiteGreen = intOption(list, FactoryOption::whitegreen, 65384);
    o.whiteBlue = intOption(list, FactoryOption::whiteblue, 65384);
    // Temperature and tint from the layer, else from the base layer.
    SettingsLayer* base = settings.layerByID(0);
    const OptionList* baseList = base ? base->options : nullptr;
    bool found = false;
    o.kelvin = intOption(list, FactoryOption::kelvin, 0, &found);
    if (!found)
        o.kelvin = intOption(baseList, FactoryOption::kelvin, 5000);
    o.tint = intOption(list, FactoryOption::tint, 0, &found);
    if (!found)
        o.tint = intOption(baseList, FactoryOption::tint, 0);
    return o;
}

CameraReader* readerFor(PipeSettings const& pipe)
{
    RawStageSource source;
    if (!RawStageSources::find(pipe, source) || !source.reader)
        THROW_BERROR(QStringLiteral("pipeSettings.cameraReader()->cameraReader() is NULL"),
                     BError::eNullCameraReader);
    return source.reader;
}

QSharedPointer<ICCProfile> loadProfile(BString name, QByteArray* data)
{
    QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(name, data, eLittleCms);
    if (!profile)
        THROW_BERROR(QStringLiteral("ICC Manager couldn't load profile ") + name.toQString(), BError::eTransformFailed);
    return profile;
}

void illuminant(ICCProfile& profile, const WbOptions& o, int out[3])
{
    QString error;
    profile.lock();
    auto* lcms = dynamic_cast<LCMSICCProfile*>(&profile);
    const bool done = lcms && WhiteBalanceMath::illuminantInProfile(lcms->handle(), o.kelvin, o.tint, out, error);
    profile.unlock();
    if (!done)
        THROW_BERROR(QStringLiteral("White balance: ") + (error.isEmpty() ? QStringLiteral("no profile handle") : error),
                     BError::eMissingProfile);
}

void requireMultipliers(const float m[3], const QString& what)
{
    const QString problem = checkMultipliers(m, what);
    if (!problem.isEmpty())
        THROW_BERROR(problem, BError::eGeneric);
}

// Checks the factors (the tile stays untouched when they are unusable) and
// scales the layer's pixels.
void applyToTile(StackTile& tile, SettingsLayer* layer, const Factors& f)
{
    const QString problem = checkFactors(f);
    if (!problem.isEmpty())
        THROW_BERROR(problem, BError::eGeneric);
    BImage* source = tile.image();
    BImage* destination = tile.image();
    if (layer->layerId != 0) {
        source = tile.mainLayerImage();
        destination = tile.tempImage();
        tile.setNeedsBlending(true);
    }
    if (!source || !destination)
        THROW_BERROR(QStringLiteral("White balance: no image"), BError::eNullImage);
    apply(*source, *destination, f);
}

} // namespace

QString WhiteBalanceFilter::name()
{
    return QStringLiteral("WhiteBalance");
}

bool WhiteBalanceFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool WhiteBalanceFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize WhiteBalanceFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

bool WhiteBalanceFilter::needsMainLayerCopy()
{
    return true;
}

bool WhiteBalanceFilter::needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe,
                                         SettingsLayer* layer)
{
    if (!layer || !layer->options)
        return false;
    const WbOptions o = readOptions(settings, layer);
    if (o.preset == 8)
        return false;
    if (o.preset != 7)
        return true;
    CameraReader* reader = readerFor(pipe);
    float r = 0, g = 0, b = 0;
    reader->getWB(r, g, b, CameraReader::eAsShot);
    int kelvin = 0, tint = 0;
    if (!reader->calcTemp(r, g, b, &kelvin, &tint))
        return true;
    return !(kelvin == o.kelvin && tint == o.tint);
}

void WhiteBalanceFilter::runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                                  SettingsLayer* layer)
{
    switch (pipe.fileType) {
    case PipeSettings::eJpegFile:
        runWbRendered(settings, pipe, tile, layer, globals ? globals->defaultJPEGProfile : BString("srgb.icm"));
        return;
    case PipeSettings::eTiffFile:
        runWbRendered(settings, pipe, tile, layer, globals ? globals->defaultTIFFProfile : BString("srgb.icm"));
        return;
    case PipeSettings::eRawFile:
        runWbRaw(settings, pipe, tile, layer);
        return;
    default:
        THROW_BERROR(QStringLiteral("WB unknown pipeSettings.fileType() ") + QString::number(pipe.fileType),
                     BError::eBadFileType);
    }
}

void WhiteBalanceFilter::runWbRaw(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                                  SettingsLayer* layer)
{
    const WbOptions o = readOptions(settings, layer);
    CameraReader* reader = readerFor(pipe);
    if (o.enabled && o.preset != 6 && o.preset != 7) {
        PresetInput in;
        reader->getWB(in.preset[0], in.preset[1], in.preset[2], o.preset);
        std::copy(reader->asShotMultipliers, reader->asShotMultipliers + 3, in.asShot);
        requireMultipliers(in.preset, QStringLiteral("preset"));
        if (o.previous != 6)
            requireMultipliers(in.asShot, QStringLiteral("as-shot"));
        if (o.previous == 6) {
            in.clickedBefore = true;
            in.whiteRed = o.whiteRed;
            in.whiteGreen = o.whiteGreen;
            in.whiteBlue = o.whiteBlue;
            reader->getAsShotWBGains(in.gainRed, in.gainBlue);
        }
        applyToTile(tile, layer, rawPreset(in));
        return;
    }
    if (o.preset == 6 || (o.preset == 7 && o.enabled)) {
        if (o.kelvin == 0)
            return;
        QSharedPointer<ICCProfile> profile = loadProfile(reader->getCameraProfileNew(0), nullptr);
        int light[3];
        illuminant(*profile, o, light);
        float own[3];
        reader->getOWB(own[0], own[1], own[2]);
        requireMultipliers(own, QStringLiteral("camera's own"));
        requireMultipliers(reader->asShotMultipliers, QStringLiteral("as-shot"));
        applyToTile(tile, layer, rawTemperature(light, own, reader->asShotMultipliers));
    }
}

void WhiteBalanceFilter::runWbRendered(ProcessingSettings const& settings, PipeSettings const& pipe,
                                       StackTile& tile, SettingsLayer* layer, BString const& defaultProfile)
{
    const WbOptions o = readOptions(settings, layer);
    if (o.preset != 6 || !o.enabled || o.kelvin == 0)
        return;
    CameraReader* reader = readerFor(pipe);
    // The file's profile as the colour stage takes it: an embedded one that
    // cannot describe the samples gives way to the default space there too.
    QSharedPointer<ICCProfile> profile;
    if (!reader->getCameraProfile().toQString().isEmpty())
        profile = CMRgbToLabFilter::getEmbeddedProfile(pipe);
    // An unusable default gives way to sRGB as in the colour stage: the
    // light is then found in the space the samples are converted from.
    if (!profile)
        profile = CMRgbToLabFilter::defaultProfileFor(defaultProfile.toQString(), reader->path.toQString());
    if (!profile)
        THROW_BERROR(QStringLiteral("ICC Manager couldn't load profile ") + defaultProfile.toQString(),
                     BError::eTransformFailed);
    int light[3];
    illuminant(*profile, o, light);
    applyToTile(tile, layer, renderedTemperature(light));
}

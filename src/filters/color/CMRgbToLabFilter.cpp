#include "filters/color/CMRgbToLabFilter.h"

#include "cameras/base/CameraReader.h"
#include "color/CameraMatrixProfile.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "filters/base/CameraReaderSource.h"
#include "tasks/assets/Asset.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <mutex>

CameraReader* CameraReaderSource::of(const PipeSettings& pipe)
{
    auto* source = dynamic_cast<CameraReaderSource*>(pipe.cameraReader.get());
    return source ? source->cameraReader() : nullptr;
}

namespace {

QSharedPointer<ICCProfile> loadByName(const QString& name)
{
    BString text(name);
    return ICCManager::instance()->getProfile(text, nullptr, eDefaultEngine);
}

// Every tile of a render asks for the file's profile: a refused embedded
// profile is reported once per file and profile, not once per tile.
std::mutex s_refusedProfileLock;
QSet<QString> s_refusedProfileReports;

// True the first time `file` and `name` are reported (the key is then kept).
bool firstProfileReport(const QString& file, const QString& name)
{
    const QString key = file + QLatin1Char('\n') + name;
    std::lock_guard<std::mutex> locker(s_refusedProfileLock);
    // A bound on what a long session keeps: after that a file may be
    // reported again.
    if (s_refusedProfileReports.size() > 4096)
        s_refusedProfileReports.clear();
    if (s_refusedProfileReports.contains(key))
        return false;
    s_refusedProfileReports.insert(key);
    return true;
}

void reportRefusedEmbeddedProfile(const QString& file, const QString& name, const QString& why,
                                  const QString& fallback)
{
    if (!firstProfileReport(file, name))
        return;
    qDebug().noquote() << "CMRgbToLabFilter::getEmbeddedProfile: Problem loading embedded profile " + name + " of "
                              + file + ": " + why + "; " + fallback + " serves instead";
}

} // namespace

OptionList* CMRgbToLabFilter::baseOptions(ProcessingSettings const& settings)
{
    SettingsLayer* layer = settings.layerByID(Settings::kBaseLayerId);
    if (!layer)
        THROW_BERROR(QStringLiteral("Main layer is NULL"), BError::eNullLayer);
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    return layer->options;
}

QString CMRgbToLabFilter::customProfilePath(const QString& path, const QString& userProfilesFolder)
{
    if (path.isEmpty())
        return QString();
    // The option comes from sidecars and presets: a relative name may not
    // climb out of the user profiles folder, and an absolute one must be an
    // RGB profile that exists.
    if (QDir::isRelativePath(path)) {
        if (userProfilesFolder.isEmpty())
            return QString();
        const QString root = QDir::cleanPath(QDir(userProfilesFolder).absolutePath());
        const QString full = QDir::cleanPath(root + QLatin1Char('/') + path);
        if (!full.startsWith(root + QLatin1Char('/')))
            return QString();
        return full;
    }
    const QFileInfo info(path);
    if (!info.isFile() || !ICCManager::isRgbProfile(info.absoluteFilePath()))
        return QString();
    return QDir::cleanPath(info.absoluteFilePath());
}

QSharedPointer<ICCProfile> CMRgbToLabFilter::getInputProfile(ProcessingSettings const& settings,
                                                             PipeSettings const& pipe)
{
    OptionList* options = baseOptions(settings);
    bool ok = false;
    const bool custom = options->getBool(FactoryOption::enableInputProfile, 0, ok) && ok;
    if (custom) {
        const QString named = options->getString(FactoryOption::inputProfile, 0, ok).toQString();
        const QString path = customProfilePath(ok ? named : QString(), globals ? globals->userProfilesFolder() : QString());
        if (!path.isEmpty()) {
            if (QSharedPointer<ICCProfile> profile = loadByName(path))
                return profile;
        } else if (ok && !named.isEmpty()) {
            qDebug() << "Refused input profile path" << named;
        }
    }
    CameraReader* reader = CameraReaderSource::of(pipe);
    if (pipe.fileType == PipeSettings::eRawFile) {
        if (!reader)
            return {};
        if (QSharedPointer<ICCProfile> profile = loadByName(reader->getCameraProfileNew(0).toQString()))
            return profile;
        // No built-in profile: the one made from the file's camera matrix.
        const QString made = CameraMatrixProfile::pathFor(reader);
        return made.isEmpty() ? QSharedPointer<ICCProfile>() : loadByName(made);
    }
    return getEmbeddedProfile(pipe);
}

QSharedPointer<ICCProfile> CMRgbToLabFilter::getEmbeddedProfile(PipeSettings const& pipe)
{
    CameraReader* reader = CameraReaderSource::of(pipe);
    if (!reader)
        return {};
    QSharedPointer<ICCProfile> profile;
    QString name = reader->profileName.toQString();
    if (!name.isEmpty()) {
        QByteArray& bytes = reader->profileData();
        if (!bytes.isEmpty()) {
            // The manager keys embedded bytes by their content, never by the
            // name the file chose.
            BString text(name);
            ICCManager* manager = ICCManager::instance();
            profile = manager->getProfile(text, &bytes, eDefaultEngine);
            // A profile that does not describe RGB samples, or through which
            // no transform builds, would leave the tile unconverted or fail
            // it: the file's default space serves in its place.
            QString why;
            if (!manager->fitsRgbSource(profile, &why)) {
                reportRefusedEmbeddedProfile(reader->path.toQString(), name, why,
                                             reader->defaultProfile().toQString());
                profile.reset();
                name.clear();
            }
        } else {
            // A name without bytes is only ever a bare file name.
            const QString bare = ICCManager::bareProfileName(name);
            profile = bare.isEmpty() ? QSharedPointer<ICCProfile>() : loadByName(bare);
            if (!profile) {
                qDebug() << "Problem loading profile " << name;
                name.clear();
            }
        }
    }
    if (name.isEmpty())
        profile = defaultProfileFor(reader->defaultProfile().toQString(), reader->path.toQString());
    return profile;
}

QSharedPointer<ICCProfile> CMRgbToLabFilter::defaultProfileFor(const QString& name, const QString& file)
{
    QSharedPointer<ICCProfile> profile = loadByName(name);
    // A default that names no loadable profile (an empty preference, a
    // removed file) must not leave the samples unconverted: they would be
    // read as linear working-space values, far too bright and saturated.
    // sRGB is what untagged files almost always hold.
    const QString srgb = QStringLiteral("srgb.icm");
    if (!profile && name != srgb) {
        if (firstProfileReport(file, QStringLiteral("default:") + name))
            qDebug().noquote() << "CMRgbToLabFilter::getEmbeddedProfile: default profile \"" + name + "\" of " + file
                                      + " does not load; " + srgb + " serves instead";
        profile = loadByName(srgb);
    }
    if (!profile)
        qDebug() << "Problem loading default profile " << name;
    return profile;
}

BString CMRgbToLabFilter::lookProfile(int index, bool& out)
{
    out = index != 9;
    switch (index) {
    case 0: return BString(QStringLiteral("DCSPortraitLook.icm"));
    case 1: return BString(QStringLiteral("DCSProductLook.icm"));
    case 2: return BString(QStringLiteral("DCSWeddingLook.icm"));
    case 3: return BString(QStringLiteral("DCSEventLook.icm"));
    case 5: return BString(QStringLiteral("DCSProductGrayscale.icm"));
    case 6: return BString(QStringLiteral("DCSPortraitLookRed.icm"));
    case 7: return BString(QStringLiteral("DCSPortraitGrayscale.icm"));
    case 8: return BString(QStringLiteral("DCSHiContrast.icm"));
    case 9: return BString(QStringLiteral("nklab.icm"));
    default: return BString(QStringLiteral("DCSProductLookRed.icm"));
    }
}

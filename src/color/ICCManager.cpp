#include "color/ICCManager.h"

#include "color/WorkingSpaceProfiles.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <lcms2_plugin.h>

#include <algorithm>
#include <vector>

namespace {

// Teaches Little CMS the ERIMM profiles' private tag: one 16-bit lookup table.
cmsPluginTag s_erimmPlugin = {
    {cmsPluginMagicNumber, 2000, cmsPluginTagSig, nullptr},
    kErimmTag,
    {1, 1, {cmsSigLut16Type}, nullptr},
};

const char* const kWorkingSpaces[] = {
    "Adobe.icm", "srgb.icm",      "ProPhotoRGB.icm", "LStar-RGB.icc", "Apple.icm",
    "CIE.icm",   "ColorMatch.icm", "NTSC.icm",       "PAL.icm",       "SMPTE-C.icm",
    "WideGamut.icm", "bruce.icm", "Ekta Space PS 5, Vorrel.icc", "rimm.icm",
};

const QString kLinearWorkingSpace = QStringLiteral("Zandrel Linear RGB.icc");

cmsUInt32Number formatFor(cmsColorSpaceSignature space, int flags)
{
    const bool lab = space == cmsSigLabData;
    cmsUInt32Number format = 0;
    if ((flags & 0x100) && (flags & 0x10))
        format = lab ? TYPE_LabV2_8 : TYPE_BGRA_8;
    else if (flags & 0x10)
        format = lab ? TYPE_LabV2_8 : TYPE_RGB_8;
    else if (flags & 0x20)
        format = lab ? TYPE_LabV2_16 : TYPE_RGB_16;
    if (flags & 0x80)
        format |= PLANAR_SH(1);
    return format;
}

cmsUInt32Number intentFor(int flags)
{
    switch (flags & 7) {
    case 4: return INTENT_RELATIVE_COLORIMETRIC;
    case 2: return INTENT_ABSOLUTE_COLORIMETRIC;
    default: return INTENT_PERCEPTUAL;
    }
}

[[noreturn]] void unknownEngine(int engine)
{
    THROW_BERROR(QStringLiteral("Unknown color management -  %1").arg(engine), BError::eGeneric);
}

} // namespace

ICCManager* ICCManager::instance()
{
    static ICCManager manager;
    return &manager;
}

ICCManager::ICCManager()
{
    if (!cmsPlugin(&s_erimmPlugin))
        qDebug("LCMS: Unable to register ERIMM plugin.");
}

ICCManager::~ICCManager()
{
    cleanUp();
    cmsUnregisterPlugins();
}

void ICCManager::cleanUp()
{
    {
        std::lock_guard<std::mutex> locker(m_profileLock);
        m_profiles.clear();
        m_missingFiles.clear();
    }
    std::lock_guard<std::mutex> locker(m_transformLock);
    m_transforms.clear();
}

int ICCManager::profileCacheCount()
{
    std::lock_guard<std::mutex> locker(m_profileLock);
    return int(m_profiles.size());
}

int ICCManager::transformCacheCount()
{
    std::lock_guard<std::mutex> locker(m_transformLock);
    return int(m_transforms.size());
}

void ICCManager::getProfileFullPathName(BString& name, BString& fullPath)
{
    const QString text = name.toQString();
    if (text.isEmpty())
        return;
    if (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))) {
        fullPath = BString(text);
        return;
    }
    const QString builtIn = QStringLiteral(":/profiles/cameras/") + text;
    if (QFile::exists(builtIn)) {
        fullPath = BString(builtIn);
        return;
    }
    const QString support = globals ? globals->systemHome.toQString() : QString();
    fullPath = BString(support + QStringLiteral("/Profiles/") + text);
}

QString ICCManager::bareProfileName(const QString& nameFromFile)
{
    QString name = nameFromFile;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

BString ICCManager::workingSpace(int index)
{
    if (index >= 0 && index < int(sizeof(kWorkingSpaces) / sizeof(kWorkingSpaces[0])))
        return BString(QLatin1String(kWorkingSpaces[index]));
    return BString(kLinearWorkingSpace);
}

QSharedPointer<ICCProfile> ICCManager::getProfile(BString& name, QByteArray* data, color_managers engine)
{
    if (name.isEmpty())
        return {};
    if (engine == eDefaultEngine)
        engine = m_defaultEngine;
    const bool embedded = data && !data->isEmpty();
    const QString key =
        embedded ? QStringLiteral("#embedded:")
                       + QString::fromLatin1(QCryptographicHash::hash(*data, QCryptographicHash::Sha256).toHex())
                 : name.toQString();
    std::lock_guard<std::mutex> locker(m_profileLock);
    for (auto it = m_profiles.begin(); it != m_profiles.end(); ++it) {
        if ((*it)->cacheKey == key && (*it)->getType() == engine) {
            QSharedPointer<ICCProfile> hit = *it;
            m_profiles.erase(it);
            m_profiles.push_front(hit);
            return hit;
        }
    }
    if (engine != eLittleCms)
        unknownEngine(engine);
    // Where the name leads now (the support folder may have changed since).
    QString file;
    if (!embedded) {
        BString path;
        getProfileFullPathName(name, path);
        file = path.toQString();
        if (m_missingFiles.contains(file)) {
            if (!QFileInfo::exists(file))
                return {};
            m_missingFiles.remove(file);
        }
    }
    QSharedPointer<ICCProfile> profile(new LCMSICCProfile);
    bool loaded = embedded ? profile->loadMem(name, data->data(), data->size()) : profile->load(name, false);
    if (!loaded && !embedded) {
        // The program's own working spaces are made from their definitions
        // when no installed file answers (a tool, a test, a support folder
        // not set up yet), so the pipe's linear space resolves wherever a
        // pipe runs. The monitor's default profile is not: without one the
        // view is designed to show the image unconverted.
        QByteArray builtIn = name.toQString() == QLatin1String("DefaultMonitor.icm")
            ? QByteArray()
            : WorkingSpaceProfiles::profileData(name.toQString());
        if (!builtIn.isEmpty()) {
            profile.reset(new LCMSICCProfile);
            loaded = profile->loadMem(name, builtIn.data(), builtIn.size());
        }
    }
    if (!loaded) {
        // Only a file that is not there is skipped next time: one that
        // exists but does not load is tried (and reported) again.
        if (!embedded && !file.isEmpty() && !QFileInfo::exists(file))
            m_missingFiles.insert(file);
        qDebug("Load profile fails");
        return {};
    }
    profile->cacheKey = key;
    m_profiles.push_front(profile);
    if (int(m_profiles.size()) > kProfileCacheSize)
        m_profiles.pop_back();
    return profile;
}

QSharedPointer<ICCTransform> ICCManager::getTransform(int n, BString* names, bool shared, int flags, bool* unused)
{
    if (n <= 0 || n > ICCTransform::kMaxProfiles || !names)
        return {};
    QSharedPointer<ICCProfile> profiles[ICCTransform::kMaxProfiles];
    for (int i = 0; i < n; ++i) {
        profiles[i] = getProfile(names[i], nullptr, eDefaultEngine);
        if (!profiles[i])
            return {};
    }
    return getTransform(n, profiles, shared, flags, unused);
}

QSharedPointer<ICCTransform> ICCManager::getTransform(int n, QSharedPointer<ICCProfile>* profiles, bool, int flags,
                                                      bool*)
{
    if (n <= 0 || n > ICCTransform::kMaxProfiles || !profiles)
        return {};
    std::lock_guard<std::mutex> locker(m_transformLock);
    for (auto it = m_transforms.begin(); it != m_transforms.end(); ++it) {
        ICCTransform* entry = it->data();
        // The own transform (type 5) is stateless and found again too.
        const int type = entry->getType();
        if (entry->profileCount != n || entry->flags != flags || (type != m_defaultEngine && type != 5))
            continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = entry->profiles[i].data() == profiles[i].data();
        if (!same)
            continue;
        if (!entry->sharedTransforms() && !entry->tryTake())
            continue;
        QSharedPointer<ICCTransform> hit = *it;
        m_transforms.erase(it);
        m_transforms.push_front(hit);
        return hit;
    }

    QSharedPointer<ICCTransform> result;
    try {
        result.reset(new TarvelIccTransform(profiles, n, flags));
    } catch (const BError&) {
        // Not two matrix-and-curve RGB spaces: Little CMS does the work.
    }
    if (!result) {
        if (m_defaultEngine != eLittleCms)
            unknownEngine(m_defaultEngine);
        auto* lcms = new LCMSICCTransform;
        result.reset(lcms);
        lcms->flags = flags;
        lcms->profileCount = n;
        for (int i = 0; i < n; ++i)
            lcms->profiles[i] = profiles[i];
        // Each distinct profile is locked once, in address order, so two
        // chains with the same profiles in another order never lock crosswise.
        std::vector<ICCProfile*> held;
        for (int i = 0; i < n; ++i)
            held.push_back(profiles[i].data());
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        for (ICCProfile* profile : held)
            profile->lock();
        auto unlockAll = [&held] {
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                (*it)->unlock();
        };
        auto* first = dynamic_cast<LCMSICCProfile*>(profiles[0].data());
        auto* last = dynamic_cast<LCMSICCProfile*>(profiles[n - 1].data());
        if (!first || !last) {
            unlockAll();
            return {};
        }
        if (first->isErimm() && n >= 2 && profiles[1]->name.toQString() != QLatin1String("nklab.icm")) {
            auto* second = dynamic_cast<LCMSICCProfile*>(profiles[1].data());
            cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 0, 0);
            auto* erimm = static_cast<cmsPipeline*>(cmsReadTag(first->handle(), kErimmTag));
            auto* aToB = second ? static_cast<cmsPipeline*>(cmsReadTag(second->handle(), cmsSigAToB0Tag)) : nullptr;
            if (!pipeline || !erimm || !aToB || !cmsPipelineCat(pipeline, erimm) || !cmsPipelineCat(pipeline, aToB)) {
                if (pipeline)
                    cmsPipelineFree(pipeline);
                pipeline = nullptr;
            }
            unlockAll();
            if (!pipeline) {
                qDebug("LCMS: Failed to create ERIMM pipeline.");
                return {};
            }
            lcms->erimmPipeline = pipeline;
        } else {
            cmsHPROFILE handles[ICCTransform::kMaxProfiles];
            for (int i = 0; i < n; ++i) {
                auto* profile = dynamic_cast<LCMSICCProfile*>(profiles[i].data());
                handles[i] = profile ? profile->handle() : nullptr;
            }
            const cmsColorSpaceSignature inSpace = cmsGetColorSpace(handles[0]);
            const cmsColorSpaceSignature outSpace = cmsGetColorSpace(handles[n - 1]);
            const bool anyLab = inSpace == cmsSigLabData || outSpace == cmsSigLabData;
            const cmsUInt32Number libraryFlags =
                anyLab ? (cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOOPTIMIZE) : cmsFLAGS_HIGHRESPRECALC;
            lcms->transform = cmsCreateMultiprofileTransform(handles, cmsUInt32Number(n), formatFor(inSpace, flags),
                                                             formatFor(outSpace, flags), intentFor(flags),
                                                             libraryFlags);
            const bool planar16 = (flags & 0x80) && (flags & 0x20) && !(flags & 0x10);
            lcms->planarLabIn = planar16 && inSpace == cmsSigLabData;
            lcms->planarLabOut = planar16 && outSpace == cmsSigLabData;
            unlockAll();
            if (!lcms->transform) {
                qDebug("cmsCreateMultiprofileTransform failed");
                return {};
            }
        }
    }
    if (!result->sharedTransforms())
        result->tryTake();
    m_transforms.push_front(result);
    if (int(m_transforms.size()) > kTransformCacheSize)
        m_transforms.pop_back();
    return result;
}

bool ICCManager::fitsRgbSource(const QSharedPointer<ICCProfile>& profile, QString* reason)
{
    if (!profile) {
        if (reason)
            *reason = QStringLiteral("Little CMS cannot open it");
        return false;
    }
    const int known = profile->rgbSourceVerdict.load();
    if (known != 0) {
        if (known < 0 && reason)
            *reason = profile->rgbSourceRefusal;
        return known > 0;
    }
    // One verdict at a time; the refusal text is written once, before the
    // verdict that publishes it.
    std::lock_guard<std::mutex> verdictLocker(m_verdictLock);
    if (profile->rgbSourceVerdict.load() != 0)
        return fitsRgbSource(profile, reason);
    QString refusal;
    auto* lcms = dynamic_cast<LCMSICCProfile*>(profile.data());
    if (!lcms || !lcms->handle()) {
        refusal = QStringLiteral("Little CMS cannot open it");
    } else {
        profile->lock();
        const cmsColorSpaceSignature space = cmsGetColorSpace(lcms->handle());
        const cmsProfileClassSignature kind = cmsGetDeviceClass(lcms->handle());
        profile->unlock();
        if (space != cmsSigRgbData)
            refusal = QStringLiteral("its colour space is not RGB");
        else if (kind != cmsSigInputClass && kind != cmsSigDisplayClass && kind != cmsSigOutputClass
                 && kind != cmsSigColorSpaceClass)
            refusal = QStringLiteral("it is not a device or colour-space profile");
    }
    if (refusal.isEmpty()) {
        BString linearName(kLinearWorkingSpace);
        QSharedPointer<ICCProfile> chain[2] = {profile, getProfile(linearName, nullptr, eDefaultEngine)};
        QSharedPointer<ICCTransform> transform;
        if (chain[1])
            transform = getTransform(2, chain, true, 161, nullptr);
        if (transform)
            transform->releaseTransform();
        else
            refusal = QStringLiteral("no transform into the working space builds from it");
    }
    if (!refusal.isEmpty()) {
        // Written before the verdict is published, read after it.
        profile->rgbSourceRefusal = refusal;
        profile->rgbSourceVerdict.store(-1);
        if (reason)
            *reason = refusal;
        return false;
    }
    profile->rgbSourceVerdict.store(1);
    return true;
}

bool ICCManager::validProfiles(BString names[2])
{
    QSharedPointer<ICCTransform> transform = instance()->getTransform(2, names, false, 273, nullptr);
    if (!transform)
        return false;
    transform->releaseTransform();
    return true;
}

bool ICCManager::isRgbProfile(QString path)
{
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    if (!profile)
        return false;
    const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
    cmsCloseProfile(profile);
    return rgb;
}

bool ICCManager::validOutputProfile(QString path)
{
    BString names[2] = {BString(kLinearWorkingSpace), BString(path)};
    return isRgbProfile(path) && validProfiles(names);
}

bool ICCManager::validInputProfile(QString path)
{
    BString names[2] = {BString(path), BString(kLinearWorkingSpace)};
    return isRgbProfile(path) && validProfiles(names);
}

bool ICCManager::validMonitorProfile(QString path)
{
    return validOutputProfile(path);
}

BString ICCManager::getDefaultMonitorProfileName(const QString& displayProfile)
{
    return BString(displayProfile.isEmpty() ? QStringLiteral("DefaultMonitor.icm") : displayProfile);
}

QSharedPointer<ICCProfile> ICCManager::getMonitorProfile(BString& name, int)
{
    BString wanted = globals ? globals->monitorProfile : BString();
    if (QSharedPointer<ICCProfile> profile = getProfile(wanted, nullptr, eDefaultEngine)) {
        name = wanted;
        return profile;
    }
    BString fallback(QStringLiteral("DefaultMonitor.icm"));
    if (QSharedPointer<ICCProfile> profile = getProfile(fallback, nullptr, eDefaultEngine)) {
        name = fallback;
        return profile;
    }
    name = BString();
    return {};
}

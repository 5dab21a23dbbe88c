#include "color/ICCProfile.h"

#include "color/ICCManager.h"

#include <QDebug>
#include <QFile>

ICCProfile::~ICCProfile()
{
    delete m_param.load();
}

SLabbyParam* ICCProfile::rgbToXyzParam()
{
    if (SLabbyParam* made = m_param.load(std::memory_order_acquire))
        return made;
    std::lock_guard<std::recursive_mutex> locker(m_paramLock);
    if (SLabbyParam* made = m_param.load(std::memory_order_relaxed))
        return made;
    if (!m_loadedFromFile)
        return nullptr;
    BString path;
    ICCManager::instance()->getProfileFullPathName(name, path);
    const QString file = path.toQString();
    if (file.isEmpty() || !QFile::exists(file))
        return nullptr;
    auto* param = new SLabbyParam;
    if (!param->Init(file)) {
        delete param;
        return nullptr;
    }
    m_param.store(param, std::memory_order_release);
    return param;
}

LCMSICCProfile::~LCMSICCProfile()
{
    if (m_handle)
        cmsCloseProfile(m_handle);
}

QByteArray LCMSICCProfile::data() const
{
    cmsUInt32Number size = 0;
    if (!m_handle || !cmsSaveProfileToMem(m_handle, nullptr, &size) || size == 0)
        return QByteArray();
    QByteArray bytes(int(size), '\0');
    if (!cmsSaveProfileToMem(m_handle, bytes.data(), &size))
        return QByteArray();
    return bytes;
}

bool LCMSICCProfile::load(BString& profileName, bool)
{
    BString path;
    ICCManager::instance()->getProfileFullPathName(profileName, path);
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Couldn't open profile %s", path.local8Bit());
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    m_loadedFromFile = loadMem(profileName, bytes.data(), bytes.size());
    return m_loadedFromFile;
}

bool LCMSICCProfile::loadMem(BString& profileName, char* bytes, int length)
{
    cmsHPROFILE handle = bytes && length > 0 ? cmsOpenProfileFromMem(bytes, cmsUInt32Number(length)) : nullptr;
    if (!handle) {
        qDebug("error opening LCMS profile");
        return false;
    }
    if (m_handle)
        cmsCloseProfile(m_handle);
    m_handle = handle;
    name = profileName;
    return true;
}

bool LCMSICCProfile::isErimm() const
{
    return m_handle && cmsIsTag(m_handle, kErimmTag);
}

bool LCMSICCProfile::isMatrixOnly() const
{
    return m_handle && cmsIsMatrixShaper(m_handle) && !cmsIsCLUT(m_handle, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
}

bool LCMSICCProfile::isRgb() const
{
    return m_handle && cmsGetColorSpace(m_handle) == cmsSigRgbData;
}

SLabbyParam* LCMSICCProfile::rgbToXyzParam()
{
    if (SLabbyParam* fromFile = ICCProfile::rgbToXyzParam())
        return fromFile;
    std::lock_guard<std::recursive_mutex> locker(m_paramLock);
    if (SLabbyParam* made = m_param.load(std::memory_order_relaxed))
        return made;
    auto* param = new SLabbyParam;
    std::lock_guard<std::recursive_mutex> profileLocker(m_profileLock);
    if (!param->Init(m_handle)) {
        delete param;
        return nullptr;
    }
    m_param.store(param, std::memory_order_release);
    return param;
}

bool LCMSICCProfile::initGammaToLinear()
{
    SLabbyParam* param = rgbToXyzParam();
    if (!param)
        return false;
    std::lock_guard<std::recursive_mutex> locker(m_paramLock);
    std::lock_guard<std::recursive_mutex> profileLocker(m_profileLock);
    if (!param->pInvGammaLut)
        param->InitInverseGamma(m_handle);
    return param->pInvGammaLut != nullptr;
}

bool LCMSICCProfile::init8bitGamma()
{
    SLabbyParam* param = rgbToXyzParam();
    if (!param)
        return false;
    std::lock_guard<std::recursive_mutex> locker(m_paramLock);
    std::lock_guard<std::recursive_mutex> profileLocker(m_profileLock);
    if (!param->pGammaLut8 || !param->pInvGammaLut8)
        param->Init8bitGamma(m_handle);
    return param->pGammaLut8 && param->pInvGammaLut8;
}

#include "color/ICCCameraProfiles.h"

#include "color/ICCManager.h"

namespace {
class CachedProfile : public CameraProfileSource::Profile
{
public:
    explicit CachedProfile(QSharedPointer<ICCProfile> profile) : m_profile(std::move(profile)) {}
    void lock() override { m_profile->lock(); }
    void unlock() override { m_profile->unlock(); }
    cmsHPROFILE handle() override
    {
        auto* lcms = dynamic_cast<LCMSICCProfile*>(m_profile.data());
        return lcms ? lcms->handle() : nullptr;
    }
    bool xyzToRgb(cmsMAT3& matrix) override
    {
        if (!m_profile->isMatrixOnly())
            return false;
        SLabbyParam* param = m_profile->rgbToXyzParam();
        if (!param)
            return false;
        SLabbyParam::toCmsMAT3(matrix, param->xyzToRgb);
        return true;
    }

private:
    QSharedPointer<ICCProfile> m_profile;
};
} // namespace

ICCCameraProfiles* ICCCameraProfiles::instance()
{
    static ICCCameraProfiles source;
    return &source;
}

QSharedPointer<CameraProfileSource::Profile> ICCCameraProfiles::getProfile(const BString& name)
{
    BString profileName(name);
    QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(profileName, nullptr, eDefaultEngine);
    if (!profile)
        return {};
    return QSharedPointer<Profile>(new CachedProfile(profile));
}

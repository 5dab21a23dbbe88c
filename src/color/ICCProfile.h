// A loaded ICC profile as the ICC manager hands it out, and its Little CMS
// implementation. A profile is filled once (from a file or from embedded
// bytes) and then only grows its lazy parameter set (SLabbyParam) and that
// set's extra tone tables, built once under the parameter lock.
#pragma once

#include "color/SLabbyParam.h"
#include "core/base/BString.h"

#include <QByteArray>

#include <lcms2.h>

#include <atomic>
#include <mutex>

class ICCProfile
{
public:
    virtual ~ICCProfile();
    virtual QByteArray data() const = 0;
    virtual bool load(BString& name, bool unused) = 0;
    virtual bool createDeviceLink(ICCProfile** profiles, int count) = 0;
    virtual bool loadMem(BString& name, char* bytes, int length) = 0;
    virtual bool save(char* path) = 0;
    // The engine: 1 Little CMS.
    virtual int getType() = 0;
    virtual void lock() {}
    virtual void unlock() {}
    virtual bool isErimm() const { return false; }
    virtual bool isMatrixOnly() const { return false; }
    virtual bool isRgb() const { return false; }
    // The colour-space parameters from the profile's file; null without one.
    virtual SLabbyParam* rgbToXyzParam();
    virtual bool initGammaToLinear() { return false; }
    virtual bool init8bitGamma() { return false; }

    // The name it was loaded under (a bare file name or a path).
    BString name;
    // The profile cache's key: the name for files, a hash of the bytes for
    // embedded profiles (see ICCManager::getProfile).
    QString cacheKey;
    // Whether the profile can bring a three-channel image into the pipe's
    // working space (ICCManager::fitsRgbSource): 0 not asked yet, 1 yes,
    // -1 no, with the reason beside it.
    std::atomic<int> rgbSourceVerdict{0};
    QString rgbSourceRefusal;

protected:
    // Set by load(): only then does the profile have a file of its own. An
    // embedded profile's name may name some other file.
    bool m_loadedFromFile = false;
    std::recursive_mutex m_paramLock;
    // Made once on first use; read without the lock by the pipe's workers.
    std::atomic<SLabbyParam*> m_param{nullptr};
};

class LCMSICCProfile : public ICCProfile
{
public:
    ~LCMSICCProfile() override;
    QByteArray data() const override;
    bool load(BString& name, bool unused) override;
    bool createDeviceLink(ICCProfile**, int) override { return false; }
    bool loadMem(BString& name, char* bytes, int length) override;
    bool save(char*) override { return false; }
    int getType() override { return 1; }
    void lock() override { m_profileLock.lock(); }
    void unlock() override { m_profileLock.unlock(); }
    bool isErimm() const override;
    bool isMatrixOnly() const override;
    bool isRgb() const override;
    SLabbyParam* rgbToXyzParam() override;
    bool initGammaToLinear() override;
    bool init8bitGamma() override;

    cmsHPROFILE handle() const { return m_handle; }

private:
    cmsHPROFILE m_handle = nullptr;
    std::recursive_mutex m_profileLock;
};

// The private tag of ERIMM profiles: a 16-bit lookup table ('mft2').
constexpr cmsTagSignature kErimmTag = cmsTagSignature(0x4B303633);

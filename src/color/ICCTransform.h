// Colour transforms through a chain of profiles, as the ICC manager hands
// them out: over Little CMS (LCMSICCTransform, one caller at a time), or the
// program's own matrix transform between two matrix-and-curve RGB spaces
// (TarvelIccTransform, stateless and shared). Apply operations work in place
// on the pipe's 16-bit images or on 32-bit QImages, never throw, and return
// false when they could not work.
#pragma once

#include "color/ColorTypes.h"
#include "color/ICCProfile.h"

#include <QSharedPointer>
#include <QSize>

#include <lcms2.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class BImage;
class QImage;
class WidenedMatrixTables;

class ICCTransform
{
public:
    static constexpr int kMaxProfiles = 7;

    virtual ~ICCTransform();
    // With `fast`, converts the given stripe from Lab16 to the RGB of the
    // chain's second profile through its parameter set; else Apply.
    virtual bool ApplyFast(BImage* image, bool volatile& cancel, int, int, bool fast, int stripe);
    virtual bool Apply(BImage* image, bool volatile& cancel, int, int, bool, int) = 0;
    // Apply on the image's first `area` columns and rows and the pad around
    // them; the samples past them need not be converted. An engine that
    // cannot keep to an area converts the whole image.
    virtual bool applyArea(BImage* image, bool volatile& cancel, QSize area);
    virtual bool ApplyToQImage(BImage* source, QImage* target, bool volatile& cancel, int, int, bool, int) = 0;
    virtual bool ApplyToQImage(QImage* image, bool volatile& cancel, int, int, bool, int) = 0;
    virtual bool Apply8(BImage*, unsigned char*, int, bool volatile& cancel, int, int, bool, int) = 0;
    virtual bool ApplyToRGB(unsigned short*) { return false; }
    // The engine: 1 Little CMS, 5 the own transform.
    virtual int getType() = 0;
    virtual bool sharedTransforms() = 0;
    // The caller is done with the transform.
    virtual void releaseTransform() = 0;
    virtual cmsPipeline* aToBLut() { return nullptr; }

    // Marks an unshared transform as taken; false when another caller has it.
    bool tryTake() { return !m_inUse.exchange(true); }
    void giveBack() { m_inUse.store(false); }
    bool isTaken() const { return m_inUse.load(); }

    QSharedPointer<ICCProfile> profiles[kMaxProfiles];
    int profileCount = 0;
    int flags = 0;

protected:
    // Taken by the manager when it hands an unshared transform out and given
    // back by the caller, maybe on another thread: an atomic flag, not a mutex.
    std::atomic<bool> m_inUse{false};
    std::mutex m_paramLock;
    bool m_fastAllowed = true;
    SLabbyParam* m_fastParam = nullptr;
};

class LCMSICCTransform : public ICCTransform
{
public:
    ~LCMSICCTransform() override;
    bool Apply(BImage* image, bool volatile& cancel, int, int, bool, int) override;
    bool ApplyToQImage(BImage* source, QImage* target, bool volatile& cancel, int, int, bool, int last) override;
    bool ApplyToQImage(QImage* image, bool volatile& cancel, int, int, bool, int last) override;
    bool Apply8(BImage*, unsigned char*, int, bool volatile&, int, int, bool, int) override { return false; }
    int getType() override { return 1; }
    bool sharedTransforms() override { return false; }
    void releaseTransform() override { giveBack(); }

    cmsHTRANSFORM transform = nullptr;
    cmsPipeline* erimmPipeline = nullptr;
    // Little CMS has no planar form of 16-bit version-2 Lab and reads and
    // writes such planes in the version-4 encoding; Apply re-encodes the
    // Lab side of a planar 16-bit transform.
    bool planarLabIn = false;
    bool planarLabOut = false;
};

class TarvelIccTransform : public ICCTransform
{
public:
    // Throws BError 1031 "TarvelCMS: Unsupported Transform" when the chain is
    // not two matrix-only RGB profiles with 16-bit planar or 8-bit QImage
    // data and a relative or perceptual intent.
    TarvelIccTransform(QSharedPointer<ICCProfile>* chain, int n, int flagWord);
    ~TarvelIccTransform() override;
    bool Apply(BImage* image, bool volatile& cancel, int, int, bool, int) override;
    bool applyArea(BImage* image, bool volatile& cancel, QSize area) override;
    // For 8-bit samples that stand for 16-bit ones shifted up by 8 (a
    // decoded JPEG as the pipe widens it): gives `count` 32-bit pixels
    // (0xAARRGGBB, alpha kept) in place the high bytes of what Apply makes
    // of them, through tables built on the first call. False, nothing
    // changed, where Apply would not convert either.
    bool applyWidened8(quint32* pixels, qint64 count);
    bool ApplyToQImage(BImage*, QImage*, bool volatile&, int, int, bool, int) override { return false; }
    bool ApplyToQImage(QImage* image, bool volatile& cancel, int, int, bool, int) override;
    bool Apply8(BImage*, unsigned char*, int, bool volatile&, int, int, bool, int) override { return false; }
    int getType() override { return 5; }
    bool sharedTransforms() override { return true; }
    void releaseTransform() override {}

    int mode() const { return m_mode; }
    const FMatrixType& matrix() const { return m_matrix; }
    // The routine of the mode alone, never the channel tables (the
    // reference they are held to); on the first `area` columns and rows
    // with their pad, or with an invalid area on the whole image.
    bool applyRoutine(BImage* image, QSize area = QSize()) const;
    // Whether Apply, in the routine's current form, looks every 16-bit
    // sample up in one table per channel instead of running the routine.
    bool convertsThroughChannelTables();

private:
    // Where each output channel of the routine depends on its own input
    // channel alone, bit for bit, the routine's results for every value of
    // that channel, per form (scalar, SSE2, eight lanes).
    struct ChannelTables
    {
        std::vector<quint16> values; // 3 x 65536
        bool separable = false;
    };
    const ChannelTables& channelTables(int form);
    // The table form of Apply; false where the tables do not serve the
    // image (the routine runs then).
    bool applyChannelTables(BImage* image, QSize area = QSize());
    // The input tables of the mode (channel c's), null for none.
    const quint16* inputTable(int channel) const;

    FMatrixType m_matrix;
    int m_mode = 0;
    SLabbyParam* m_source = nullptr;
    SLabbyParam* m_destination = nullptr;
    std::mutex m_channelLock;
    std::array<ChannelTables, 3> m_channelTables;
    std::array<std::atomic<bool>, 3> m_channelTablesReady{};
    std::once_flag m_widenedOnce;
    std::unique_ptr<WidenedMatrixTables> m_widened;
};

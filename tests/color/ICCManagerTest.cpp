#include "color/CLabbyConversion.h"
#include "color/ICCCameraProfiles.h"
#include "color/ICCManager.h"
#include "color/WorkingSpaceProfiles.h"

#include "core/base/BError.h"
#include "image/BImage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Test profiles made with Little CMS, saved in a temporary folder.
class Profiles
{
public:
    Profiles()
    {
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* g22 = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* g18 = cmsBuildGamma(nullptr, 1.8);
        const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
        const cmsCIExyYTRIPLE romm = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
        const cmsCIExyYTRIPLE srgb = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* lin3[3] = {linear, linear, linear};
        cmsToneCurve* one[3] = {g22, g22, g22};
        cmsToneCurve* three[3] = {g22, g18, g22};
        save("linear.icc", cmsCreateRGBProfile(&d50, &romm, lin3));
        save("gamma22.icc", cmsCreateRGBProfile(&d50, &srgb, one));
        save("three.icc", cmsCreateRGBProfile(&d50, &srgb, three));
        save("linearsrgb.icc", cmsCreateRGBProfile(&d50, &srgb, lin3));
        for (const char* name : {"srgb.icm", "DefaultMonitor.icm"}) {
            QFile file(m_dir.filePath(QLatin1String(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(WorkingSpaceProfiles::profileData(QLatin1String(name)));
        }
        save("lab.icc", cmsCreateLab2Profile(nullptr));
        cmsUInt16Number grid[8 * 3];
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 3; ++c)
                grid[i * 3 + c] = (i >> (2 - c)) & 1 ? 65535 : 0; // identity on a 2-point grid
        // A matrix profile that also carries a perceptual input table.
        cmsHPROFILE clut = cmsCreateRGBProfile(&d50, &srgb, one);
        cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, grid));
        cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsWriteTag(clut, cmsSigAToB0Tag, table);
        cmsPipelineFree(table);
        save("clut.icc", clut);
        for (int i = 0; i < 11; ++i)
            save(QStringLiteral("many%1.icc").arg(i), cmsCreateRGBProfile(&d50, &srgb, one));
        // An ERIMM profile: its private tag holds a 16-bit table (written once
        // the manager has taught Little CMS the tag).
        ICCManager::instance();
        cmsHPROFILE erimm = cmsCreateRGBProfile(&d50, &srgb, one);
        cmsSetProfileVersion(erimm, 2.1);
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, grid));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsWriteTag(erimm, kErimmTag, lut);
        cmsPipelineFree(lut);
        save("erimm.icc", erimm);
        cmsFreeToneCurve(linear);
        cmsFreeToneCurve(g22);
        cmsFreeToneCurve(g18);
    }
    BString path(const QString& name) const { return BString(m_dir.filePath(name)); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    void save(const QString& name, cmsHPROFILE profile)
    {
        cmsSaveProfileToFile(profile, m_dir.filePath(name).toLocal8Bit().constData());
        cmsCloseProfile(profile);
    }
    QTemporaryDir m_dir;
};

Profiles& profiles()
{
    static Profiles p;
    return p;
}

QSharedPointer<ICCTransform> transform(std::initializer_list<const char*> names, int flags)
{
    std::vector<BString> chain;
    for (const char* name : names)
        chain.push_back(profiles().path(QLatin1String(name)));
    return ICCManager::instance()->getTransform(int(chain.size()), chain.data(), false, flags, nullptr);
}

void fillRgb(BImage& image, quint32 seed)
{
    QRandomGenerator random(seed);
    const qint64 samples = image.planeBytes / 2 * 3;
    for (qint64 i = 0; i < samples; ++i)
        image.data16[i] = quint16(random.bounded(65536));
}

} // namespace

TEST(ICCManager, NamesAndWorkingSpaces)
{
    EXPECT_EQ(ICCManager::workingSpace(1).toQString(), QStringLiteral("srgb.icm"));
    EXPECT_EQ(ICCManager::workingSpace(13).toQString(), QStringLiteral("rimm.icm"));
    for (int index : {14, -1, 1000})
        EXPECT_EQ(ICCManager::workingSpace(index).toQString(), QStringLiteral("Zandrel Linear RGB.icc"));

    ICCManager* manager = ICCManager::instance();
    BString out("unchanged");
    BString empty;
    manager->getProfileFullPathName(empty, out);
    EXPECT_EQ(out.toQString(), QStringLiteral("unchanged"));
    BString windows("C:\\Profiles\\x.icc");
    manager->getProfileFullPathName(windows, out);
    EXPECT_EQ(out.toQString(), QStringLiteral("C:\\Profiles\\x.icc"));
    BString bare("x.icc");
    manager->getProfileFullPathName(bare, out);
    EXPECT_TRUE(out.toQString().endsWith(QStringLiteral("/Profiles/x.icc")));

    // Names read from image files never reach outside the profiles folder.
    EXPECT_EQ(ICCManager::bareProfileName(QStringLiteral("../../etc/passwd")), QStringLiteral("passwd"));
    EXPECT_EQ(ICCManager::bareProfileName(QStringLiteral("C:\\Windows\\sRGB.icm")), QStringLiteral("sRGB.icm"));
    EXPECT_EQ(ICCManager::bareProfileName(QStringLiteral("..")), QString());
    EXPECT_EQ(ICCManager::bareProfileName(QStringLiteral("a/")), QString());
}

TEST(ICCManager, ProfileCacheKeepsTheTenMostRecent)
{
    ICCManager* manager = ICCManager::instance();
    manager->cleanUp();
    std::vector<QSharedPointer<ICCProfile>> loaded;
    for (int i = 0; i < 11; ++i) {
        BString name = profiles().path(QStringLiteral("many%1.icc").arg(i));
        loaded.push_back(manager->getProfile(name, nullptr, eDefaultEngine));
        ASSERT_TRUE(loaded.back());
    }
    EXPECT_EQ(manager->profileCacheCount(), 10);
    BString second = profiles().path(QStringLiteral("many1.icc"));
    EXPECT_EQ(manager->getProfile(second, nullptr, eLittleCms), loaded[1]); // a hit
    BString first = profiles().path(QStringLiteral("many0.icc"));
    EXPECT_NE(manager->getProfile(first, nullptr, eDefaultEngine), loaded[0]); // was evicted
    BString missing = profiles().path(QStringLiteral("missing.icc"));
    EXPECT_FALSE(manager->getProfile(missing, nullptr, eDefaultEngine));
    BString none;
    EXPECT_FALSE(manager->getProfile(none, nullptr, eDefaultEngine));
    EXPECT_THROW(manager->getProfile(missing, nullptr, color_managers(2)), BError);
}

TEST(ICCManager, EmbeddedProfilesAreKeyedByTheirBytes)
{
    ICCManager* manager = ICCManager::instance();
    QFile file(profiles().file(QStringLiteral("gamma22.icc")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // An image naming its profile after one of the program's gets its own
    // profile, and a name with a path is never opened for it.
    BString name("srgb.icm");
    BString other("../../elsewhere/other.icm");
    QSharedPointer<ICCProfile> a = manager->getProfile(name, &bytes, eDefaultEngine);
    QSharedPointer<ICCProfile> b = manager->getProfile(other, &bytes, eDefaultEngine);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b); // equal bytes, one object (so transforms cache)
    EXPECT_EQ(a->name.toQString(), QStringLiteral("srgb.icm"));
    // No such file: the program's own sRGB made from its definition, never
    // the embedded profile that borrowed the name.
    const QSharedPointer<ICCProfile> own = manager->getProfile(name, nullptr, eDefaultEngine);
    ASSERT_TRUE(own);
    EXPECT_NE(own, a);
    EXPECT_NE(own->data(), a->data());
    // Its parameters come from its bytes, not from a file of that name.
    ASSERT_NE(a->rgbToXyzParam(), nullptr);
    EXPECT_EQ(a->rgbToXyzParam()->nNumCurves, 1);

    // data() serialises an equivalent profile.
    QByteArray serialised = a->data();
    cmsHPROFILE reopened = cmsOpenProfileFromMem(serialised.constData(), cmsUInt32Number(serialised.size()));
    ASSERT_NE(reopened, nullptr);
    auto* red = static_cast<cmsCIEXYZ*>(cmsReadTag(reopened, cmsSigRedColorantTag));
    ASSERT_NE(red, nullptr);
    EXPECT_NEAR(red->X, a->rgbToXyzParam()->rgbToXyz[0][0], 1e-3);
    cmsCloseProfile(reopened);
}

TEST(ICCManager, OwnTransformModesAndLittleCmsFallback)
{
    struct Case
    {
        std::initializer_list<const char*> chain;
        int flags;
        int expectedType;
        int expectedMode;
    };
    const Case cases[] = {
        {{"linear.icc", "gamma22.icc"}, 161, 5, 0},
        {{"gamma22.icc", "linear.icc"}, 161, 5, 2},
        {{"linear.icc", "three.icc"}, 161, 5, 1},
        {{"gamma22.icc", "three.icc"}, 161, 5, 4},
        {{"three.icc", "three.icc"}, 161, 5, 5},
        {{"three.icc", "gamma22.icc"}, 161, 5, 3},
        {{"linear.icc", "gamma22.icc"}, 273, 5, 0},
        {{"linear.icc", "gamma22.icc"}, 163, 1, -1}, // intent bits 3
        {{"linear.icc", "gamma22.icc"}, 162, 1, -1}, // absolute colorimetric
        {{"linear.icc", "gamma22.icc", "gamma22.icc", "lab.icc"}, 161, 1, -1}, // more than two profiles
        {{"clut.icc", "gamma22.icc"}, 161, 1, -1}, // not matrix-only
        {{"gamma22.icc", "lab.icc"}, 161, 1, -1},
    };
    for (const Case& c : cases) {
        QSharedPointer<ICCTransform> t = transform(c.chain, c.flags);
        ASSERT_TRUE(t) << *c.chain.begin() << " " << c.flags << " " << c.chain.size() << " " << c.expectedMode;
        EXPECT_EQ(t->getType(), c.expectedType) << *c.chain.begin() << " " << c.flags;
        if (c.expectedMode >= 0) {
            auto* own = dynamic_cast<TarvelIccTransform*>(t.data());
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->mode(), c.expectedMode) << *c.chain.begin() << " " << c.flags;
            // Shared and stateless: found again.
            EXPECT_EQ(transform(c.chain, c.flags), t);
        }
        t->releaseTransform();
    }
    EXPECT_FALSE(ICCManager::instance()->getTransform(0, static_cast<BString*>(nullptr), false, 161, nullptr));
}

TEST(ICCManager, UnsharedTransformsUntilReleased)
{
    QSharedPointer<ICCTransform> first = transform({"gamma22.icc", "lab.icc"}, 161);
    QSharedPointer<ICCTransform> second = transform({"gamma22.icc", "lab.icc"}, 161);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    first->releaseTransform();
    EXPECT_EQ(transform({"gamma22.icc", "lab.icc"}, 161), first);
    first->releaseTransform();
    second->releaseTransform();

    // Eight threads take and give back the same chains; every request is
    // served and the cache stays bounded.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&failures, k] {
            for (int i = 0; i < 30; ++i) {
                QSharedPointer<ICCTransform> t = k % 2 ? transform({"gamma22.icc", "lab.icc"}, 161)
                                                       : transform({"linear.icc", "gamma22.icc"}, 161);
                if (!t)
                    failures.fetch_add(1);
                else
                    t->releaseTransform();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(ICCManager::instance()->transformCacheCount(), ICCManager::kTransformCacheSize);
}

// Embedded profiles judged from many threads at once while others build
// transforms: each profile gets one verdict, the one a single thread finds
// (an RGB profile serves; Lab and grey ones are refused with their reason),
// whichever thread asks first. Each round's profiles are new bytes (a
// seeded gamma), so every round races for a verdict not made yet.
TEST(ICCManager, EmbeddedProfileVerdictsAgreeAcrossThreads)
{
    const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE srgb = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const auto bytesOf = [](cmsHPROFILE profile) {
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(profile, nullptr, &size);
        QByteArray bytes(int(size), '\0');
        cmsSaveProfileToMem(profile, bytes.data(), &size);
        cmsCloseProfile(profile);
        return bytes;
    };
    struct Kind {
        const char* name;
        bool fits;
        const char* reason;
    };
    const Kind kinds[] = {{"rgb", true, ""},
                          {"lab", false, "its colour space is not RGB"},
                          {"grey", false, "its colour space is not RGB"}};
    QRandomGenerator random(20261231);
    constexpr int kRounds = 12;
    constexpr int kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.2 + random.bounded(2.0));
        cmsToneCurve* three[3] = {curve, curve, curve};
        const QByteArray bytes[] = {bytesOf(cmsCreateRGBProfile(&d50, &srgb, three)),
                                    bytesOf(cmsCreateLab4Profile(&d50)),
                                    bytesOf(cmsCreateGrayProfile(&d50, curve))};
        cmsFreeToneCurve(curve);
        std::atomic<int> wrong{0};
        std::atomic<int> transformsMissing{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                if (t % 4 == 3) {
                    // Beside the verdicts, the transform cache is busy.
                    for (int i = 0; i < 6; ++i) {
                        QSharedPointer<ICCTransform> made = transform({"gamma22.icc", "linear.icc"}, 161);
                        if (made)
                            made->releaseTransform();
                        else
                            transformsMissing.fetch_add(1);
                    }
                    return;
                }
                for (int k = 0; k < 3; ++k) {
                    const int which = (k + t) % 3;
                    QByteArray data = bytes[which];
                    BString name(QStringLiteral("embedded-%1").arg(QLatin1String(kinds[which].name)));
                    const QSharedPointer<ICCProfile> profile =
                        ICCManager::instance()->getProfile(name, &data, eDefaultEngine);
                    QString reason;
                    const bool fits = ICCManager::instance()->fitsRgbSource(profile, &reason);
                    if (fits != kinds[which].fits || reason != QLatin1String(kinds[which].reason))
                        wrong.fetch_add(1);
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(transformsMissing.load(), 0);
    }
}

TEST(ICCManager, OwnTransformAgreesWithLittleCms)
{
    QSharedPointer<ICCTransform> own = transform({"linear.icc", "gamma22.icc"}, 161);
    ASSERT_EQ(own->getType(), 5);
    // The same chain through Little CMS: the intent bits 3 refuse the own transform.
    QSharedPointer<ICCTransform> lcms = transform({"linear.icc", "gamma22.icc"}, 165 - 2);
    ASSERT_EQ(lcms->getType(), 1);
    BImage a(1, 32, 8, 3, 2, true, 4), b(1, 32, 8, 3, 2, true, 4);
    fillRgb(a, 3);
    fillRgb(b, 3);
    bool volatile cancel = false;
    ASSERT_TRUE(own->Apply(&a, cancel, 0, 0, false, 0));
    ASSERT_TRUE(lcms->Apply(&b, cancel, 0, 0, false, 0));
    lcms->releaseTransform();
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) {
                const qint64 i = c * a.planeBytes / 2 + (y + 4) * a.rowBytes / 2 + x + 4;
                worst = std::max(worst, std::abs(a.data16[i] - b.data16[i]));
            }
    // Single-precision matrix and 16-bit tables against Little CMS's own pipeline.
    EXPECT_LE(worst, 330) << worst;

    // ApplyFast without the fast flag is exactly Apply.
    BImage c(1, 16, 4, 3, 2, true, 4), d(1, 16, 4, 3, 2, true, 4);
    fillRgb(c, 5);
    fillRgb(d, 5);
    own->Apply(&c, cancel, 0, 0, false, 0);
    own->ApplyFast(&d, cancel, 0, 0, false, 0);
    EXPECT_EQ(std::memcmp(c.data8, d.data8, size_t(c.planeBytes * 3)), 0);
}

// Pairs of one set of primaries convert each channel on its own: Apply
// looks samples up in tables the routine made, and must give the routine's
// pixels in each of its forms, pads and the vector forms' overrun included,
// for full-range samples and for widened 8-bit ones (a decoded preview).
TEST(ICCManager, SamePrimariesGiveTheRoutinesPixelsThroughChannelTables)
{
    struct Case
    {
        std::initializer_list<const char*> chain;
        bool separable;
    };
    const Case cases[] = {
        {{"gamma22.icc", "gamma22.icc"}, true},   {{"gamma22.icc", "three.icc"}, true},
        {{"three.icc", "gamma22.icc"}, true},     {{"three.icc", "three.icc"}, true},
        {{"linearsrgb.icc", "gamma22.icc"}, true}, {{"linearsrgb.icc", "three.icc"}, true},
        {{"linear.icc", "gamma22.icc"}, false},   {{"gamma22.icc", "linear.icc"}, false},
    };
    std::vector<QSharedPointer<ICCTransform>> chains;
    for (const Case& c : cases) {
        chains.push_back(transform(c.chain, 161));
        ASSERT_TRUE(chains.back()) << *c.chain.begin();
    }
    // The preview's own pair: an sRGB JPEG shown on the default monitor.
    chains.push_back(transform({"srgb.icm", "DefaultMonitor.icm"}, 161));
    ASSERT_TRUE(chains.back());

    QRandomGenerator random(4711);
    const bool savedWide = CLabbyConversion::s_bWideMatrix;
    const int savedLevel = CLabbyConversion::s_nSIMDVersion;
    for (size_t k = 0; k < chains.size(); ++k) {
        auto* own = dynamic_cast<TarvelIccTransform*>(chains[k].data());
        ASSERT_NE(own, nullptr) << k;
        for (int form = 0; form < 3; ++form) {
            if (form == 2 && !__builtin_cpu_supports("avx2"))
                continue;
            CLabbyConversion::s_nSIMDVersion = form == 0 ? 1 : std::max(savedLevel, 2);
            CLabbyConversion::s_bWideMatrix = form == 2;
            ASSERT_EQ(own->convertsThroughChannelTables(), k >= std::size(cases) || cases[k].separable)
                << "chain " << k << " form " << form;
            for (int round = 0; round < 4; ++round) {
                const int width = 61 + 7 * round, height = 37, pad = round % 3;
                BImage a(1, width, height, 3, 2, true, pad), b(1, width, height, 3, 2, true, pad);
                const qint64 samples = 3 * a.planeBytes / 2;
                const bool widened = round % 2 == 1;
                for (qint64 i = 0; i < samples; ++i) {
                    const quint32 pick = random.bounded(16u);
                    a.data16[i] = widened ? quint16(random.bounded(256u) << 8)
                                          : pick == 0 ? 65535 : pick == 1 ? 0 : quint16(random.bounded(65536u));
                }
                std::memcpy(b.data8, a.data8, size_t(a.planeBytes * 3));
                bool volatile cancel = false;
                ASSERT_TRUE(own->Apply(&a, cancel, 0, 0, false, 0));
                ASSERT_TRUE(own->applyRoutine(&b));
                ASSERT_EQ(std::memcmp(a.data8, b.data8, size_t(a.planeBytes * 3)), 0)
                    << "chain " << k << " form " << form << " round " << round;
            }
        }
    }
    CLabbyConversion::s_bWideMatrix = savedWide;
    CLabbyConversion::s_nSIMDVersion = savedLevel;
    for (const QSharedPointer<ICCTransform>& t : chains)
        t->releaseTransform();
}

TEST(ICCManager, QImagesAndCancel)
{
    QSharedPointer<ICCTransform> lcms = transform({"gamma22.icc", "linear.icc"}, 163);
    ASSERT_EQ(lcms->getType(), 1);
    BImage source(1, 4, 2, 3, 2, true, 0);
    fillRgb(source, 1);
    QImage target(4, 2, QImage::Format_ARGB32);
    target.fill(qRgba(1, 2, 3, 4));
    bool volatile cancel = true;
    EXPECT_FALSE(lcms->ApplyToQImage(&source, &target, cancel, 0, 0, false, 0));
    EXPECT_EQ(target.pixel(0, 0), qRgba(1, 2, 3, 4));
    cancel = false;
    EXPECT_FALSE(lcms->ApplyToQImage(&source, &target, cancel, 0, 0, false, 1));
    EXPECT_TRUE(lcms->ApplyToQImage(&source, &target, cancel, 0, 0, false, 0));
    EXPECT_EQ(qAlpha(target.pixel(0, 0)), 4);
    lcms->releaseTransform();

    // The own transform on a QImage: identity chain keeps the pixels.
    QSharedPointer<ICCTransform> own = transform({"gamma22.icc", "gamma22.icc"}, 273);
    ASSERT_EQ(own->getType(), 5);
    QImage image(3, 1, QImage::Format_ARGB32);
    image.fill(qRgba(200, 100, 50, 9));
    EXPECT_TRUE(own->ApplyToQImage(&image, cancel, 0, 0, false, 0));
    const QRgb p = image.pixel(1, 0);
    EXPECT_NEAR(qRed(p), 200, 1);
    EXPECT_NEAR(qGreen(p), 100, 1);
    EXPECT_NEAR(qBlue(p), 50, 1);
    EXPECT_EQ(qAlpha(p), 9);
}

TEST(ICCManager, ValidityChecks)
{
    EXPECT_TRUE(ICCManager::isRgbProfile(profiles().file(QStringLiteral("gamma22.icc"))));
    EXPECT_FALSE(ICCManager::isRgbProfile(profiles().file(QStringLiteral("lab.icc"))));
    EXPECT_FALSE(ICCManager::isRgbProfile(profiles().file(QStringLiteral("missing.icc"))));
    BString names[2] = {profiles().path(QStringLiteral("linear.icc")), profiles().path(QStringLiteral("three.icc"))};
    EXPECT_TRUE(ICCManager::validProfiles(names));
}

TEST(ICCManager, CameraProfileSourceForTheReaders)
{
    ICCCameraProfiles* source = ICCCameraProfiles::instance();
    QSharedPointer<CameraProfileSource::Profile> profile = source->getProfile(profiles().path(QStringLiteral("gamma22.icc")));
    ASSERT_TRUE(profile);
    profile->lock();
    EXPECT_NE(profile->handle(), nullptr);
    profile->unlock();
    cmsMAT3 matrix;
    ASSERT_TRUE(profile->xyzToRgb(matrix));
    BString name = profiles().path(QStringLiteral("gamma22.icc"));
    QSharedPointer<ICCProfile> same = ICCManager::instance()->getProfile(name, nullptr, eDefaultEngine);
    EXPECT_EQ(float(matrix.v[0].n[0]), same->rgbToXyzParam()->xyzToRgb[0][0]);
    cmsMAT3 unused;
    EXPECT_FALSE(source->getProfile(profiles().path(QStringLiteral("clut.icc")))->xyzToRgb(unused));
    EXPECT_FALSE(source->getProfile(profiles().path(QStringLiteral("missing.icc"))));
}

TEST(ICCManager, WhitePoints)
{
    for (int kelvin : {4000, 5003, 6504, 9000}) {
        cmsCIExyY xy;
        cmsWhitePointFromTemp(&xy, kelvin);
        EXPECT_NEAR(Robertson(&xy), kelvin, kelvin * 0.01) << kelvin;
        EXPECT_NEAR(tempFromWhitePoint(&xy), kelvin, kelvin * 0.02) << kelvin;
        int tint = 99;
        ICCManager::identifyTint(xy, kelvin, tint);
        EXPECT_EQ(tint, 0) << kelvin; // on the daylight locus
    }
    // Named points: D65 as tabled, daylight by hundreds of kelvin.
    cmsCIExyY d65 = {0.3127, 0.3291, 1.0};
    cmsCIEXYZ xyz;
    cmsxyY2XYZ(&xyz, &d65);
    int temperature = 0, tint = 0;
    ICCManager::identifyWhitePoint(&xyz, temperature, tint);
    EXPECT_EQ(temperature, 6500);
    cmsCIExyY d55;
    cmsWhitePointFromTemp(&d55, 5500);
    cmsxyY2XYZ(&xyz, &d55);
    ICCManager::identifyWhitePoint(&xyz, temperature, tint);
    EXPECT_EQ(temperature, 5500);
    EXPECT_EQ(tint, 0);
    // Off the table: Robertson, with a tint below the locus negative.
    cmsCIExyY greenish = {0.3300, 0.3700, 1.0};
    cmsxyY2XYZ(&xyz, &greenish);
    ICCManager::identifyWhitePoint(&xyz, temperature, tint);
    EXPECT_GT(temperature, 5000);
    EXPECT_LT(temperature, 6000);
    EXPECT_GT(tint, 0);
    cmsCIExyY magenta = {0.3300, 0.3200, 1.0};
    cmsxyY2XYZ(&xyz, &magenta);
    ICCManager::identifyWhitePoint(&xyz, temperature, tint);
    EXPECT_LT(tint, 0);
}

TEST(ICCManager, ErimmChains)
{
    BString erimmName = profiles().path(QStringLiteral("erimm.icc"));
    QSharedPointer<ICCProfile> erimm = ICCManager::instance()->getProfile(erimmName, nullptr, eDefaultEngine);
    ASSERT_TRUE(erimm);
    ASSERT_TRUE(erimm->isErimm());
    // With a second profile that has an AToB0 table: one pipeline of both.
    QSharedPointer<ICCTransform> t = transform({"erimm.icc", "clut.icc"}, 161);
    ASSERT_TRUE(t);
    auto* lcms = dynamic_cast<LCMSICCTransform*>(t.data());
    ASSERT_NE(lcms, nullptr);
    EXPECT_NE(lcms->erimmPipeline, nullptr);
    EXPECT_EQ(lcms->transform, nullptr);
    BImage image(1, 4, 2, 3, 2, true, 0);
    fillRgb(image, 6);
    const quint16 before = image.data16[3];
    bool volatile cancel = false;
    EXPECT_TRUE(t->Apply(&image, cancel, 0, 0, false, 0));
    EXPECT_NEAR(image.data16[3], before, 2); // identity tables both
    t->releaseTransform();
    // Without one (and with an intent the own transform refuses): no transform.
    EXPECT_FALSE(transform({"erimm.icc", "gamma22.icc"}, 163));
}

TEST(ICCManager, CacheHitsReadNoFileAndBuiltInProfilesComeFirst)
{
    ICCManager* manager = ICCManager::instance();
    // A cached profile is found again after its file is gone.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.icc"));
    ASSERT_TRUE(QFile::copy(profiles().file(QStringLiteral("gamma22.icc")), copy));
    BString name(copy);
    QSharedPointer<ICCProfile> first = manager->getProfile(name, nullptr, eDefaultEngine);
    ASSERT_TRUE(first);
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_EQ(manager->getProfile(name, nullptr, eDefaultEngine), first);

    // A bare name resolves to the built-in camera profile before the profiles folder.
    BString bare("TestCamera.icc");
    BString resolved;
    manager->getProfileFullPathName(bare, resolved);
    EXPECT_EQ(resolved.toQString(), QStringLiteral(":/profiles/cameras/TestCamera.icc"));
    QSharedPointer<ICCProfile> camera = manager->getProfile(bare, nullptr, eDefaultEngine);
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->isRgb());
}

// The messages the manager logs while one of these lives.
class ProfileMessages
{
public:
    ProfileMessages() { m_previous = qInstallMessageHandler(&ProfileMessages::collect); }
    ~ProfileMessages() { qInstallMessageHandler(m_previous); }
    // How many logged messages name `text`.
    static int naming(const QString& text)
    {
        std::lock_guard<std::mutex> locker(s_lock);
        int n = 0;
        for (const QString& message : qAsConst(s_messages))
            n += message.contains(text) ? 1 : 0;
        return n;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> locker(s_lock);
        s_messages.append(message);
    }
    QtMessageHandler m_previous = nullptr;
    static std::mutex s_lock;
    static QStringList s_messages;
};
std::mutex ProfileMessages::s_lock;
QStringList ProfileMessages::s_messages;

TEST(ICCManager, AMissingProfileIsOpenedOnceUntilItsFileAppears)
{
    // The monitor's profile is asked for by every picture drawn: a missing
    // one is not opened (nor reported) again for each, and is found as soon
    // as its file is there.
    ICCManager* manager = ICCManager::instance();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("monitor.icc"));
    BString name(file);
    ProfileMessages messages;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(manager->getProfile(name, nullptr, eDefaultEngine));
    EXPECT_EQ(ProfileMessages::naming(file), 1) << "the missing file was opened again";

    ASSERT_TRUE(QFile::copy(profiles().file(QStringLiteral("gamma22.icc")), file));
    QSharedPointer<ICCProfile> found = manager->getProfile(name, nullptr, eDefaultEngine);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isRgb());

    // A file that is there but does not load is tried every time.
    const QString broken = dir.filePath(QStringLiteral("broken.icc"));
    {
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a profile");
    }
    BString brokenName(broken);
    const int refused = ProfileMessages::naming(QStringLiteral("error opening LCMS profile"));
    EXPECT_FALSE(manager->getProfile(brokenName, nullptr, eDefaultEngine));
    EXPECT_FALSE(manager->getProfile(brokenName, nullptr, eDefaultEngine));
    EXPECT_EQ(ProfileMessages::naming(QStringLiteral("error opening LCMS profile")), refused + 2);
}

TEST(ICCManager, LabFastPathConvertsOneStripe)
{
    // Lab to the destination's RGB: Little CMS serves the chain, the fast
    // path converts with the destination's parameter set.
    QSharedPointer<ICCTransform> t = transform({"lab.icc", "gamma22.icc"}, 161);
    ASSERT_TRUE(t);
    BImage image(2, 8, 4, 3, 2, true, 0), expected(1, 8, 2, 3, 2, true, 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const quint16 v = c == 0 ? quint16(x * 8000) : quint16(32768 + (y - 2) * 2000 * (c == 1 ? 1 : -1));
                *reinterpret_cast<quint16*>(image.rowTable[y] + x * 2 + c * image.planeBytes) = v;
                if (y >= 2)
                    *reinterpret_cast<quint16*>(expected.rowTable[y - 2] + x * 2 + c * expected.planeBytes) = v;
            }
    bool volatile cancel = false;
    ASSERT_TRUE(t->ApplyFast(&image, cancel, 0, 0, true, 1));
    CLabbyConversion conversion;
    conversion.param = *t->profiles[1]->rgbToXyzParam();
    conversion.ConvertLabToRGBSingle(&expected);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(*reinterpret_cast<quint16*>(image.rowTable[y + 2] + x * 2 + c * image.planeBytes),
                          *reinterpret_cast<quint16*>(expected.rowTable[y] + x * 2 + c * expected.planeBytes));
    // The other stripe is untouched.
    EXPECT_EQ(*reinterpret_cast<quint16*>(image.rowTable[0] + 2 + 0 * image.planeBytes), 8000);
    EXPECT_FALSE(t->ApplyFast(&image, cancel, 0, 0, true, 5));
    t->releaseTransform();
}

TEST(ICCManager, TransformCacheKeepsTheFortyMostRecent)
{
    ICCManager* manager = ICCManager::instance();
    manager->cleanUp();
    // 41 distinct chains of two profiles out of four.
    std::vector<QSharedPointer<ICCTransform>> built;
    const char* const names[] = {"many0.icc", "many1.icc", "many2.icc", "many3.icc"};
    const int flagWords[] = {161, 164, 273};
    for (int flags : flagWords)
        for (const char* a : names)
            for (const char* b : names)
                if (built.size() < 41)
                    built.push_back(transform({a, b}, flags));
    ASSERT_EQ(built.size(), 41u);
    for (const auto& t : built)
        ASSERT_TRUE(t);
    EXPECT_EQ(manager->transformCacheCount(), ICCManager::kTransformCacheSize);
    EXPECT_EQ(transform({"many2.icc", "many0.icc"}, 273), built[40]); // the newest is kept
    EXPECT_NE(transform({"many0.icc", "many0.icc"}, 161), built[0]);  // the oldest was dropped
}

TEST(ICCManager, PlanarLabIsVersionTwoEncodedBothWays)
{
    // The 16-bit Lab planes the pipe uses: L × 652.8, (a + 128) × 256, as
    // Little CMS's chunky version-2 format, into and out of Lab.
    cmsHPROFILE rgb = cmsOpenProfileFromFile(profiles().file(QStringLiteral("gamma22.icc")).toLocal8Bit().constData(), "r");
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    struct Case {
        std::initializer_list<const char*> chain;
        cmsHPROFILE from;
        cmsUInt32Number fromFormat;
        cmsHPROFILE to;
        cmsUInt32Number toFormat;
    };
    const Case cases[] = {{{"gamma22.icc", "lab.icc"}, rgb, TYPE_RGB_16, lab, TYPE_LabV2_16},
                          {{"lab.icc", "gamma22.icc"}, lab, TYPE_LabV2_16, rgb, TYPE_RGB_16}};
    for (const Case& c : cases) {
        QSharedPointer<ICCTransform> t = transform(c.chain, 161);
        ASSERT_TRUE(t);
        BImage image(1, 16, 4, 3, 2, true, 0);
        fillRgb(image, 21);
        BImage source(1, 16, 4, 3, 2, true, 0);
        memcpy(source.data8, image.data8, size_t(image.planeBytes * 3));
        bool volatile cancel = false;
        ASSERT_TRUE(t->Apply(&image, cancel, 0, 0, false, 0));
        t->releaseTransform();
        cmsHTRANSFORM oracle = cmsCreateTransform(c.from, c.fromFormat, c.to, c.toFormat, INTENT_PERCEPTUAL,
                                                  cmsFLAGS_NOOPTIMIZE);
        const qint64 plane = image.planeBytes / 2;
        int worst = 0;
        for (qint64 i = 0; i < plane; ++i) {
            cmsUInt16Number in[3] = {source.data16[i], source.data16[plane + i], source.data16[2 * plane + i]};
            cmsUInt16Number out[3];
            cmsDoTransform(oracle, in, out, 1);
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(out[k]) - int(image.data16[k * plane + i])));
        }
        EXPECT_LE(worst, 2) << *c.chain.begin();
        cmsDeleteTransform(oracle);
    }
    cmsCloseProfile(rgb);
    cmsCloseProfile(lab);
}

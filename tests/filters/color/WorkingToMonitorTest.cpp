#include "filters/color/WorkingToMonitor.h"

#include "color/CLabbyConversion.h"
#include "color/ICCManager.h"
#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/TileStack.h"
#include "tasks/memory/MemoryManager.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace filtertest;

namespace {

const QString kColord = QStringLiteral("/usr/share/color/icc/colord/");

cmsHPROFILE open(const QString& path)
{
    return cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
}

// Runs a Little CMS transform over the tile's samples (pad included) into a
// new tile.
std::unique_ptr<BImage> throughTransform(const BImage& source, cmsHTRANSFORM t)
{
    auto out = std::make_unique<BImage>(1, 16, 16, 3, 2, true, 2);
    for (int y = -2; y < 18; ++y)
        for (int x = -2; x < 18; ++x) {
            quint16 in[3];
            quint16 result[3];
            for (int c = 0; c < 3; ++c)
                in[c] = sample(const_cast<BImage&>(source), x, y, c);
            cmsDoTransform(t, in, result, 1);
            for (int c = 0; c < 3; ++c)
                sample(*out, x, y, c) = result[c];
        }
    return out;
}

// A version with the default develop settings.
class PlainVersion : public PipeVersion
{
public:
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    ProcessingSettings* processingSettingsAcquire() override { return developSettings().release(); }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }
};

class WorkingToMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(kColord + QStringLiteral("WideGamutRGB.icc")))
            GTEST_SKIP() << "colord profiles are not installed";
        globals->monitorProfile = BString(kColord + QStringLiteral("WideGamutRGB.icc"));
        linear = env.profilesFolder() + QStringLiteral("/Zandrel Linear RGB.icc");
    }
    void TearDown() override { WorkingToMonitor::setDisplayState({}); }

    ColorEnvironment env;
    QString linear;
};

} // namespace

TEST_F(WorkingToMonitorTest, PlainChainMatchesLittleCms)
{
    WorkingToMonitor filter;
    EXPECT_EQ(filter.name(), QStringLiteral("WorkingToMonitor"));
    auto source = randomTile(11, 65536);
    auto tile = copyOf(*source);
    WorkingToMonitor::convert(tile.get(), {});

    cmsHPROFILE in = open(linear);
    cmsHPROFILE out = open(globals->monitorProfile.toQString());
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    auto oracle = throughTransform(*source, t);
    // Near black the monitor's encoding rises by over 100 per linear step,
    // so a sample agrees when it is within 2 in the monitor's encoding or,
    // decoded by the monitor's own tone curve, within 8 linear steps (float
    // matrix against Little CMS's double arithmetic on sums of large terms).
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c)
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x) {
                const int encoded = std::abs(int(sample(*tile, x, y, c)) - int(sample(*oracle, x, y, c)));
                auto* trc = static_cast<cmsToneCurve*>(cmsReadTag(out, trcs[c]));
                const double linearDiff =
                    65535.0 * std::abs(cmsEvalToneCurveFloat(trc, sample(*tile, x, y, c) / 65535.0f) -
                                       cmsEvalToneCurveFloat(trc, sample(*oracle, x, y, c) / 65535.0f));
                EXPECT_TRUE(encoded <= 2 || linearDiff <= 8) << x << "," << y << "," << c << ": " << encoded;
            }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}

TEST_F(WorkingToMonitorTest, SoftProofMatchesLittleCmsProofingAndFallsBack)
{
    const QString proof = kColord + QStringLiteral("SMPTE-C-RGB.icc");
    WorkingToMonitor::DisplayState state;
    state.softProofing = true;
    state.proofProfile = proof;
    auto source = randomTile(12, 65536);
    auto tile = copyOf(*source);
    WorkingToMonitor::convert(tile.get(), state);

    cmsHPROFILE in = open(linear);
    cmsHPROFILE monitor = open(globals->monitorProfile.toQString());
    cmsHPROFILE target = open(proof);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateProofingTransform(in, TYPE_RGB_16, monitor, TYPE_RGB_16, target, INTENT_PERCEPTUAL,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_SOFTPROOFING);
    auto oracle = throughTransform(*source, t);
    cmsHTRANSFORM toLab = cmsCreateTransform(monitor, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    double sum = 0;
    double worst = 0;
    int count = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            quint16 a[3];
            quint16 b[3];
            for (int c = 0; c < 3; ++c) {
                a[c] = sample(*tile, x, y, c);
                b[c] = sample(*oracle, x, y, c);
            }
            cmsCIELab la;
            cmsCIELab lb;
            cmsDoTransform(toLab, a, &la, 1);
            cmsDoTransform(toLab, b, &lb, 1);
            const double e = cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
            sum += e;
            worst = std::max(worst, e);
            ++count;
        }
    EXPECT_LE(sum / count, 0.5);
    EXPECT_LE(worst, 2.0);
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(t);
    for (cmsHPROFILE p : {in, monitor, target, lab})
        cmsCloseProfile(p);

    // A proof profile that does not load: the plain chain, for this run.
    auto plain = copyOf(*source);
    WorkingToMonitor::convert(plain.get(), {});
    state.proofProfile = env.path(QStringLiteral("missing.icc"));
    auto fallback = copyOf(*source);
    WorkingToMonitor::convert(fallback.get(), state);
    EXPECT_EQ(maxDifference(*fallback, *plain), 0);
    // Switched on without a profile name: the plain chain too.
    state.proofProfile.clear();
    auto unnamed = copyOf(*source);
    WorkingToMonitor::convert(unnamed.get(), state);
    EXPECT_EQ(maxDifference(*unnamed, *plain), 0);
}

TEST_F(WorkingToMonitorTest, ClippingWarningMarksBeforeConversionAndStateIsPublishedWhole)
{
    auto source = randomTile(13, 65536);
    for (int c = 0; c < 3; ++c) {
        sample(*source, 0, 0, c) = 65535; // highlight
        sample(*source, 1, 0, c) = 100;   // shadow
    }
    auto expected = copyOf(*source);
    expected->warnImage(1, 254);
    WorkingToMonitor::convert(expected.get(), {});

    globals->useSoftProofing = false;
    globals->shadowWarn = 1;
    globals->hilightWarn = 254;
    WorkingToMonitor::publishDisplayState(true);
    globals->hilightWarn = 10; // a later write is not seen until published
    const WorkingToMonitor::DisplayState state = WorkingToMonitor::displayState();
    EXPECT_TRUE(state.clippingWarning);
    EXPECT_EQ(state.highlightWarn, 254);
    auto tile = copyOf(*source);
    WorkingToMonitor::convert(tile.get(), state);
    EXPECT_EQ(maxDifference(*tile, *expected), 0);

    // Without any monitor profile only the warning applies.
    globals->monitorProfile = BString(env.path(QStringLiteral("none.icc")));
    QFile::remove(env.profilesFolder() + QStringLiteral("/DefaultMonitor.icm"));
    ICCManager::instance()->cleanUp();
    WorkingToMonitor filter;
    PipeFor p(PipeSettings::eJpegFile, nullptr);
    if (!filter.needsToRun(*developSettings(), p.pipe)) {
        auto marked = copyOf(*source);
        WorkingToMonitor::convert(marked.get(), state);
        EXPECT_EQ(sample(*marked, 0, 0, 2), 32768);
        EXPECT_EQ(sample(*marked, 0, 0, 0), 0);
        EXPECT_EQ(sample(*marked, 1, 0, 0), 32768);
    } else {
        ADD_FAILURE() << "a monitor profile was still found";
    }
}

// A tile at the image's right or bottom edge converts only the part inside
// the image and the pad around it, each sample there as the whole tile's
// conversion gives it: from the linear working space and from the spaces
// previews are stored in, to a monitor of other primaries and to one of the
// working space's own (whose conversion goes through per-channel tables),
// with samples of any value and widened 8-bit ones (which the eight-lane
// form looks up in its small tables), in the SSE2 and the eight-lane form.
// The rows below that part keep their values.
TEST_F(WorkingToMonitorTest, AnEdgeTileConvertsItsPartInsideTheImageAndThePadAroundIt)
{
    struct Chain
    {
        QString monitor;
        BString source;
    };
    const QString otherPrimaries = globals->monitorProfile.toQString();
    const QString samePrimaries = env.profilesFolder() + QStringLiteral("/ProPhotoRGB.icm");
    const Chain chains[] = {{otherPrimaries, BString()},
                            {otherPrimaries, ICCManager::workingSpace(0)},
                            {otherPrimaries, ICCManager::workingSpace(1)},
                            {samePrimaries, BString()}};
    const QSize parts[] = {QSize(16, 16), QSize(5, 16), QSize(16, 3), QSize(1, 1), QSize(9, 7)};
    const bool savedWide = CLabbyConversion::s_bWideMatrix;
    quint32 seed = 40;
    for (const Chain& chain : chains) {
        globals->monitorProfile = BString(chain.monitor);
        for (const bool wide : {false, true}) {
            CLabbyConversion::s_bWideMatrix = wide;
            for (const bool widened : {false, true})
                for (const QSize part : parts) {
                    SCOPED_TRACE(testing::Message()
                                 << qPrintable(chain.monitor) << " from " << qPrintable(chain.source.toQString())
                                 << (wide ? ", eight lanes" : ", SSE2") << (widened ? ", widened, " : ", ")
                                 << part.width() << "x" << part.height());
                    auto source = randomTile(++seed, 65536);
                    for (int c = 0; c < 3 && widened; ++c)
                        for (int y = -2; y < 18; ++y)
                            for (int x = -2; x < 18; ++x)
                                sample(*source, x, y, c) &= 0xff00;
                    auto whole = copyOf(*source);
                    WorkingToMonitor::convert(whole.get(), {}, chain.source);
                    auto edge = copyOf(*source);
                    WorkingToMonitor::convert(edge.get(), {}, chain.source, part);
                    int differing = 0, changedBelow = 0;
                    for (int c = 0; c < 3; ++c)
                        for (int y = -2; y < 18; ++y)
                            for (int x = -2; x < 18; ++x) {
                                if (y < part.height() + 2 && x < part.width() + 2)
                                    differing += sample(*edge, x, y, c) != sample(*whole, x, y, c);
                                else if (y >= part.height() + 2)
                                    changedBelow += sample(*edge, x, y, c) != sample(*source, x, y, c);
                            }
                    EXPECT_EQ(differing, 0);
                    EXPECT_EQ(changedBelow, 0);
                    EXPECT_GT(maxDifference(*whole, *source), 0);
                }
        }
    }
    CLabbyConversion::s_bWideMatrix = savedWide;
}

// Through a stack whose second column of tiles is 40 pixels wide: the stage
// converts each tile's part inside the image at its own step, pad included,
// as the whole tile's conversion would, and leaves the rest of the edge tile.
TEST_F(WorkingToMonitorTest, TheStageConvertsTheImagePartOfItsTiles)
{
    MemoryManager::instance();
    // Kept for the process: completion notices may outlive the run.
    static WorkingToMonitor stage;
    static PlainVersion version;
    const int tile = TileSize::s_width;
    const int pad = TileSize::s_pad;
    static RampSource source(QSize(tile + 40, 50));
    static ImagePipeline pipeline;
    if (pipeline.count() == 0) {
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&stage, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, false));
    for (int column : {0, 1}) {
        AssetPtr<StackTile> t = stack->tileAt(column, 0);
        const int error = filtertest::waitComputed(t);
        ASSERT_EQ(error, 0);
        BImage ramp(1, tile, tile, 3, 2, true, pad);
        BImage converted(1, tile, tile, 3, 2, true, pad);
        for (int k = 0; k < 3; ++k)
            for (int y = -pad; y < tile + pad; ++y)
                for (int x = -pad; x < tile + pad; ++x)
                    sample(ramp, x, y, k) = sample(converted, x, y, k) = quint16(rampSample(t->x() + x, y, k));
        WorkingToMonitor::convert(&converted, {});
        const int width = column ? 40 : tile;
        int wrong = 0;
        for (int k = 0; k < 3; ++k)
            for (int y = -pad; y < tile + pad; ++y)
                for (int x = -pad; x < tile + pad; ++x) {
                    const bool inside = x < width + pad && y < 50 + pad;
                    if (inside || y >= 50 + pad)
                        wrong += sample(*t->image(), x, y, k) != sample(inside ? converted : ramp, x, y, k);
                }
        EXPECT_EQ(wrong, 0) << "column " << column;
    }
}

#include "../GeometryRig.h"

#include "core/state/Globals.h"
#include "filters/geometry/PostImageFilter.h"
#include "tasks/threads/TMReturnStatus.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>

#include <map>
#include <mutex>
#include <cmath>

using filtertest::GeometryRig;
using filtertest::hashedSample;
using filtertest::Planes;
using filtertest::firstDifference;

namespace {

const quint32 kPostImageSeed = 77;
const QSize kPostImageInput(600, 400);
const QString kPostImageColord = QStringLiteral("/usr/share/color/icc/colord/");

struct Job
{
    double scale = 1.0;
    int top = 0, left = 0, bottom = -1, right = -1;
    bool sharpen = false;
    double radius = 1.0;
    int threshold = 1, amount = 1;
    QString source{}, output{};
};

PostImageExtraPipeSettings* extraFor(const Job& job)
{
    auto* extra = new PostImageExtraPipeSettings;
    extra->scale = job.scale;
    extra->top = job.top;
    extra->left = job.left;
    extra->bottom = job.bottom;
    extra->right = job.right;
    extra->sharpenOn = job.sharpen;
    extra->sharpenRadius = job.radius;
    extra->sharpenThreshold = job.threshold;
    extra->sharpenAmount = job.amount;
    extra->sourceProfile = BString(job.source);
    extra->outputProfile = BString(job.output);
    return extra;
}

inline quint16 limited(float v)
{
    return v < 0 ? 0 : v > 65535 ? 65535 : quint16(v);
}

// The output image evaluated pixel by pixel from the kernel's definition.
class PostImageReference
{
public:
    PostImageReference(const Job& job, QSize in, int pad) : m_job(job), m_in(in), m_pad(pad)
    {
        m_left = job.bottom == -1 && job.right == -1 && job.top == 0 && job.left == 0 ? 0 : job.left;
        m_top = job.bottom == -1 && job.right == -1 && job.top == 0 && job.left == 0 ? 0 : job.top;
    }

    // Resampled sample at any absolute output position.
    quint16 resampled(int k, int X, int Y) const
    {
        const int w = m_in.width(), h = m_in.height();
        if (m_job.scale == 1.0) {
            const int sx = std::min(std::max(X + m_left, -m_pad), w - 1 + m_pad);
            const int sy = std::min(std::max(Y + m_top, -m_pad), h - 1 + m_pad);
            return hashedSample(kPostImageSeed, k, sx, sy);
        }
        int cols[64], rows[64];
        float wx[64], wy[64];
        const int n = taps(X, m_left, w, cols, wx);
        taps(Y, m_top, h, rows, wy);
        float value = 0;
        for (int t = 0; t < n; ++t) {
            float across = 0;
            for (int j = 0; j < n; ++j)
                across += wx[j] * float(hashedSample(kPostImageSeed, k, cols[j], rows[t]));
            value += wy[t] * float(limited(across));
        }
        return limited(value);
    }

    // The whole output, sharpened where asked.
    Planes image(QSize out) const
    {
        Planes planes;
        planes.size = out;
        const int w = out.width(), h = out.height();
        planes.samples.resize(size_t(w) * size_t(h) * 3);
        const bool sharpen = m_job.sharpen && m_job.radius > 0;
        const int end = sharpen ? int(std::ceil(2.0f * float(m_job.radius))) : 0;
        const int rw = w + 2 * end, rh = h + 2 * end;
        std::vector<float> weight;
        if (sharpen) {
            const float r = float(m_job.radius);
            float total = 0;
            for (int t = -end; t <= end; ++t) {
                weight.push_back(std::exp(-float(t * t) / (r * r)));
                total += weight.back();
            }
            for (float& x : weight)
                x /= total;
        }
        for (int k = 0; k < 3; ++k) {
            std::vector<quint16> r(size_t(rw) * size_t(rh));
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < rw; ++x)
                    r[size_t(y) * rw + x] = resampled(k, x - end, y - end);
            auto R = [&](int x, int y) { return r[size_t(y + end) * rw + size_t(x + end)]; };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    quint16 v = R(x, y);
                    if (sharpen) {
                        float b = 0;
                        for (int t = -end; t <= end; ++t) {
                            float across = 0;
                            for (int c = -end; c <= end; ++c)
                                across += weight[size_t(c + end)] * float(R(x + c, y + t));
                            b += weight[size_t(t + end)] * float(across > 65535 ? 65535 : quint16(across));
                        }
                        b = std::min(b, 65535.0f);
                        long long d = (long long)(b - float(v));
                        const long long T = m_job.threshold * 128LL, T2 = T / 2, a = std::llabs(d);
                        if (a < T)
                            d = a < T2 ? 0 : d > 0 ? a * (d - T2) / T2 : a * (d + T2) / T2;
                        const long long s = v - (long long)(float(d) * (float(m_job.amount) / 100.0f));
                        v = quint16(std::min(std::max(s, 0LL), 65535LL));
                    }
                    planes.samples[(size_t(k) * h + y) * w + x] = v;
                }
        }
        return planes;
    }

private:
    // The taps of output position X along an axis of `limit` samples.
    int taps(int X, int offset, int limit, int* index, float* weight) const
    {
        const double s = m_job.scale;
        const double u = X / s + offset;
        const int base = int(u);
        const double bounded = std::min(std::max(u, 0.0), double(limit - 1));
        const float f = float(bounded - std::trunc(bounded));
        int n;
        if (s > 1) {
            n = 4;
            const float x[4] = {1 + f, f, 1 - f, 2 - f};
            for (int j = 0; j < 4; ++j) {
                index[j] = base - 1 + j;
                weight[j] = PostImageFilter::cubic(x[j]);
            }
        } else {
            int e = int(std::floor(2 / s + 1));
            e += e & 1;
            n = 2 * e;
            const float o = 2.0f / float(e);
            const float q = float(int(f * float(n) + 0.5f)) / float(n);
            for (int t = 1 - e; t <= e; ++t) {
                index[t - 1 + e] = base + t;
                weight[t - 1 + e] = PostImageFilter::cubic(std::fabs(float(t) - q) * o) * o;
            }
        }
        for (int j = 0; j < n; ++j)
            index[j] = std::min(std::max(index[j], 0), limit - 1);
        return n;
    }

    Job m_job;
    QSize m_in;
    int m_pad;
    int m_left = 0, m_top = 0;
};

struct PostRig : GeometryRig
{
    PostRig() : GeometryRig(kPostImageInput, kPostImageSeed) { add(&post); }
    Planes run(const Job& job) { return render(extraFor(job)); }
    PostImageFilter post;
};

} // namespace

TEST(PostImage, KernelAndGeometry)
{
    // The kernel: its pieces, and four weights summing to one at any fraction.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
        const float want = t < 1 ? t * t * t - 2 * t * t + 1 : t < 2 ? -t * t * t + 5 * t * t - 8 * t + 4 : 0;
        EXPECT_NEAR(PostImageFilter::cubic(t), want, 1e-6) << t;
        EXPECT_EQ(PostImageFilter::cubic(-t), PostImageFilter::cubic(t));
    }
    for (float f = 0; f < 1; f += 0.0625f)
        EXPECT_NEAR(PostImageFilter::cubic(1 + f) + PostImageFilter::cubic(f) + PostImageFilter::cubic(1 - f)
                        + PostImageFilter::cubic(2 - f),
                    1.0, 1e-6);

    PostImageFilter filter;
    ProcessingSettings settings;
    struct Case
    {
        Job job;
        QSize size;
        QPointF corner; // where input (left, top) lands
    };
    const Case cases[] = {
        {{1.0}, {600, 400}, {0, 0}},
        {{2.0}, {1200, 800}, {0, 0}},
        {{0.37}, {222, 148}, {0, 0}},
        {{1.0, 10, 20, 109, 219}, {200, 100}, {0, 0}},
        {{0.5, 10, 21, 109, 219}, {100, 50}, {0, 0}},
    };
    for (const Case& c : cases) {
        PipeSettings pipe(0, false, nullptr, extraFor(c.job));
        EXPECT_TRUE(filter.needsToRun(settings, pipe));
        EXPECT_EQ(filter.size(settings, pipe, kPostImageInput), c.size) << c.job.scale;
        const QTransform t = filter.transform(settings, pipe, kPostImageInput);
        EXPECT_EQ(t.map(QPointF(c.job.left, c.job.top)), c.corner);
        EXPECT_EQ(t.map(QPointF(c.job.left + 10, c.job.top)), QPointF(10 * c.job.scale, 0));
    }
    PipeSettings none(0, false, nullptr, nullptr);
    EXPECT_FALSE(filter.needsToRun(settings, none));
    PipeSettings other(0, false, nullptr, new SimpleJpegExtraPipeSettings);
    EXPECT_FALSE(filter.needsToRun(settings, other));
    // Sharpening wider than the pad widens the working border.
    Job wide;
    wide.sharpen = true;
    wide.radius = 3;
    PipeSettings sharp(0, false, nullptr, extraFor(wide));
    EXPECT_EQ(PostImageFilter::workingPad(sharp), 6);
    EXPECT_TRUE(filter.isLargeRadius(settings, sharp));
    wide.radius = 0.8;
    PipeSettings narrow(0, false, nullptr, extraFor(wide));
    EXPECT_EQ(PostImageFilter::workingPad(narrow), narrow.pad);
}

TEST(PostImage, ResamplingAndSharpeningMatchTheKernel)
{
    PostRig rig;
    Job crop;
    crop.top = 33, crop.left = 51, crop.bottom = 390, crop.right = 560;
    auto with = [](Job job, double scale) {
        job.scale = scale;
        return job;
    };
    auto sharpened = [](Job job, double radius, int threshold, int amount) {
        job.sharpen = true;
        job.radius = radius;
        job.threshold = threshold;
        job.amount = amount;
        return job;
    };
    const Job cases[] = {
        with({}, 2.0),
        with({}, 3.0),
        with({}, 0.5),
        with({}, 0.25),
        with(crop, 0.37),
        with(crop, 1.7),
        with(crop, 1.0),
        sharpened({}, 0.8, 0, 100),
        sharpened({}, 2.0, 1, 250),
        sharpened(with({}, 0.5), 5.0, 0, 80),
        sharpened(with(crop, 1.7), 3.0, 2, 150),
    };
    for (const Job& job : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << job.scale << " radius " << (job.sharpen ? job.radius : 0));
        const Planes got = rig.run(job);
        ASSERT_EQ(got.failedTiles, 0);
        const Planes want = PostImageReference(job, kPostImageInput, rig.stack->pipeSettings().pad).image(got.size);
        EXPECT_EQ(firstDifference(got, want), "");
        if (job.scale == 2.0 && !job.sharpen) {
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < 400; y += 7)
                    for (int x = 0; x < 600; x += 5)
                        ASSERT_EQ(got.at(k, 2 * x, 2 * y), hashedSample(kPostImageSeed, k, x, y));
        }
    }

    // The edge case of the crop at scale 1: 200 x 100, (0, 0) from (20, 10).
    Job small;
    small.top = 10, small.left = 20, small.bottom = 109, small.right = 219;
    const Planes cut = rig.run(small);
    ASSERT_EQ(cut.size, QSize(200, 100));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(cut.at(k, 0, 0), hashedSample(kPostImageSeed, k, 20, 10));

    // Scale 1 without offset or sharpening passes the input through with no
    // prerequisites; amount 0 changes nothing.
    const Planes plain = rig.run({});
    EXPECT_EQ(firstDifference(plain, PostImageReference({}, kPostImageInput, 4).image(kPostImageInput)), "");
    EXPECT_TRUE(rig.post.prerequisites(ProcessingSettings(), rig.stack->pipeSettings(), *rig.tiles.first()).isEmpty());
    EXPECT_EQ(firstDifference(rig.run(sharpened({}, 2.0, 0, 0)), plain), "");
}

TEST(PostImage, UnusableScaleOrCropFailsTheTiles)
{
    PostRig rig;
    for (double scale : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        Job job;
        job.scale = scale;
        const Planes got = rig.run(job);
        EXPECT_EQ(got.size, kPostImageInput) << scale;
        EXPECT_EQ(got.failedTiles, rig.tiles.size()) << scale;
    }
    Job empty;
    empty.top = 50, empty.left = 10, empty.bottom = 40, empty.right = 100;
    EXPECT_EQ(rig.run(empty).failedTiles, rig.tiles.size());
}

TEST(PostImage, ConvertsBetweenTwoProfiles)
{
    if (!QFile::exists(kPostImageColord + QStringLiteral("AdobeRGB1998.icc")))
        GTEST_SKIP() << "colord profiles are not installed";
    PostRig rig;
    Job job;
    job.source = kPostImageColord + QStringLiteral("AdobeRGB1998.icc");
    job.output = kPostImageColord + QStringLiteral("sRGB.icc");
    const Planes got = rig.run(job);
    ASSERT_EQ(got.failedTiles, 0);

    cmsHPROFILE in = cmsOpenProfileFromFile(job.source.toLocal8Bit().constData(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(job.output.toLocal8Bit().constData(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    int changed = 0;
    for (int y = 0; y < kPostImageInput.height(); y += 3)
        for (int x = 0; x < kPostImageInput.width(); x += 3) {
            cmsUInt16Number source[3], want[3];
            for (int k = 0; k < 3; ++k)
                source[k] = hashedSample(kPostImageSeed, k, x, y);
            cmsDoTransform(t, source, want, 1);
            for (int k = 0; k < 3; ++k) {
                const int have = got.at(k, x, y);
                changed += have != source[k];
                // Within 2 in the output's encoding, or 8 linear steps decoded
                // by its tone curve (float matrix against double arithmetic).
                auto* trc = static_cast<cmsToneCurve*>(cmsReadTag(out, trcs[k]));
                const double linear = 65535.0 * std::fabs(cmsEvalToneCurveFloat(trc, have / 65535.0f)
                                                          - cmsEvalToneCurveFloat(trc, want[k] / 65535.0f));
                ASSERT_TRUE(std::abs(have - int(want[k])) <= 2 || linear <= 8)
                    << x << "," << y << "," << k << ": " << have << " want " << want[k];
            }
        }
    EXPECT_GT(changed, 0);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);

    // The same name twice, or either name empty: no conversion.
    const Planes plain = PostImageReference({}, kPostImageInput, 4).image(kPostImageInput);
    for (auto names : {std::make_pair(job.source, job.source), std::make_pair(QString(), job.output),
                       std::make_pair(job.source, QString())}) {
        Job same;
        same.source = names.first;
        same.output = names.second;
        EXPECT_EQ(firstDifference(rig.run(same), plain), "");
    }
}

// The program's linear working space resolves with no support folder set
// up; a profile that cannot be had fails every tile instead of writing the
// unconverted pixels.
TEST(PostImage, WorkingSpaceResolvesAnywhereAndAMissingTransformFailsTheTiles)
{
    if (!QFile::exists(kPostImageColord + QStringLiteral("sRGB.icc")))
        GTEST_SKIP() << "colord profiles are not installed";
    // No state object, so no support folder to find profiles in.
    struct NoGlobals {
        Globals* saved = globals;
        NoGlobals() { globals = nullptr; }
        ~NoGlobals() { globals = saved; }
    } noGlobals;
    PostRig rig;
    const Planes plain = PostImageReference({}, kPostImageInput, 4).image(kPostImageInput);
    struct Case {
        QString source, output;
        bool converts;
    };
    const Case cases[] = {
        {QStringLiteral("Zandrel Linear RGB.icc"), kPostImageColord + QStringLiteral("sRGB.icc"), true},
        {kPostImageColord + QStringLiteral("sRGB.icc"), QStringLiteral("Zandrel Linear RGB.icc"), true},
        {QStringLiteral("Zandrel Linear RGB.icc"), QStringLiteral("/nonexistent/output.icc"), false},
        {QStringLiteral("no such profile.icc"), kPostImageColord + QStringLiteral("sRGB.icc"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.source + QStringLiteral(" -> ") + c.output).toStdString());
        Job job;
        job.source = c.source;
        job.output = c.output;
        const Planes got = rig.run(job);
        if (c.converts) {
            EXPECT_EQ(got.failedTiles, 0);
            EXPECT_NE(firstDifference(got, plain), "");
        } else {
            EXPECT_EQ(got.failedTiles, rig.tiles.size());
        }
    }
}

TEST(PostImage, MissingSourceTileRunsTheTileAgainWithTheSameResult)
{
    Job job;
    job.scale = 1.7;
    job.top = 33, job.left = 51, job.bottom = 390, job.right = 560;
    job.sharpen = true;
    job.radius = 3;
    GeometryRig rig(kPostImageInput, kPostImageSeed);
    filtertest::TightStage<PostImageFilter> tight;
    rig.add(&tight);
    const Planes got = rig.render(extraFor(job));
    ASSERT_EQ(got.failedTiles, 0);
    EXPECT_EQ(firstDifference(got, PostImageReference(job, kPostImageInput, 4).image(got.size)), "");
    // A tile that misses its dropped source runs once more, no tile twice.
    EXPECT_FALSE(tight.requeues.empty());
    for (const auto& entry : tight.requeues)
        EXPECT_EQ(entry.second, 1) << entry.first.first << "," << entry.first.second;
}

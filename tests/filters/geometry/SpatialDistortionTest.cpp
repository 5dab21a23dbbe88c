#include "../GeometryRig.h"

#include "core/base/BError.h"
#include "filters/geometry/GeometryStages.h"
#include "filters/geometry/SpatialDistortionFilter.h"
#include "settings/SpatialDistortionHook.h"
#include "pipe/engine/PipeStages.h"
#include "lens/LensDB.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/TMReturnStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

using filtertest::GeometryRig;
using filtertest::hashedSample;
using filtertest::Planes;
using filtertest::firstDifference;

namespace {

const quint32 kSeed = 91;
const QSize kSpatialDistortionInput(700, 460);

struct Warp
{
    double angle = 0; // degrees
    bool on = false;
    double a = 0, b = 0, c = 0;
    bool resize = false;
    bool caOn = false;
    double rc = 0, by = 0;
};

void apply(Settings& s, const Warp& w)
{
    OptionList* o = s.layerByID(0)->options;
    if (w.angle != 0)
        o->setDouble(FactoryOption::rotateangle, 0, w.angle, false);
    o->setBool(FactoryOption::warpon, 0, w.on, false);
    o->setDouble(FactoryOption::warpa, 0, w.a, false);
    o->setDouble(FactoryOption::warpb, 0, w.b, false);
    o->setDouble(FactoryOption::warpc, 0, w.c, false);
    o->setBool(FactoryOption::warpresize, 0, w.resize, false);
    o->setBool(FactoryOption::warpcaon, 0, w.caOn, false);
    o->setDouble(FactoryOption::warpcarc, 0, w.rc, false);
    o->setDouble(FactoryOption::warpcaby, 0, w.by, false);
}

std::unique_ptr<ProcessingSettings> settingsFor(const Warp& w)
{
    filtertest::RawVersion version;
    version.configure = [w](Settings& s) { apply(s, w); };
    return std::unique_ptr<ProcessingSettings>(version.processingSettingsAcquire());
}

const OptionList* optionsOf(const ProcessingSettings& settings)
{
    return settings.layerByID(0)->options;
}

// The stage's output at (X, Y) evaluated from the definition of the mapping,
// reading the source's samples directly.
class Reference
{
public:
    Reference(const Warp& w, QSize in, quint16 fill) : m_in(in), m_fill(fill)
    {
        auto settings = settingsFor(w);
        m_c = SpatialDistortionFilter::coefficients(optionsOf(*settings), in);
        // The stage hands the angle on in single precision.
        m_angle = double(float(w.angle * M_PI / 180.0));
        const int W = in.width(), H = in.height();
        cx = W / 2;
        cy = H / 2;
        const float diag = std::sqrt(float(W * W + H * H));
        const double theta = std::atan2(double(H), double(W));
        if (m_angle != 0) {
            mh = (diag * std::max(std::fabs(std::cos(-theta - m_angle)), std::fabs(std::cos(theta - m_angle))) - W) * 0.5;
            mv = (diag * std::max(std::fabs(std::sin(theta - m_angle)), std::fabs(std::sin(-theta - m_angle))) - H) * 0.5;
        }
        rmax = float(double(diag) * 2 / std::min(W, H));
    }

    quint16 at(int k, int X, int Y) const
    {
        const int W = m_in.width(), H = m_in.height();
        const float cosA = float(std::cos(m_angle)), sinA = float(std::sin(m_angle));
        const bool lens = m_c.a != 0 || m_c.b != 0 || m_c.c != 0;
        const double d = k == 0 ? m_c.dr : k == 1 ? m_c.dg : m_c.db;
        if (!lens && m_c.dr == 1 && m_c.dg == 1 && m_c.db == 1 && m_angle != 0) {
            const float u = float(cx) - (float(X) - float(mh)), v = float(cy) - (float(Y) - float(mv));
            const float xs5 = -u * cosA - v * sinA + float(cx) + 0.5f, ys5 = u * sinA - v * cosA + float(cy) + 0.5f;
            const int U = int(xs5), V = int(ys5);
            if (U < 0 || V < 0 || U >= W || V >= H)
                return m_fill;
            const float fx = xs5 - float(U), fy = ys5 - float(V);
            const float top = s(k, U, V) + fx * (s(k, U + 1, V) - s(k, U, V));
            const float bottom = s(k, U, V + 1) + fx * (s(k, U + 1, V + 1) - s(k, U, V + 1));
            const float value = top + fy * (bottom - top);
            return value <= 0 ? 0 : value >= 65535 ? 65535 : quint16(value);
        }
        const float u = float(cx - (X - mh)), v = float(cy - (Y - mv));
        float f = float(d);
        if (lens) {
            const float r = std::sqrt(u * u + v * v) * (2.0f / float(std::min(W, H)));
            f = r <= rmax ? float(((m_c.a * r + m_c.b) * r + m_c.c) * r + d) : 1000.0f;
        }
        const float u1 = f * u, v1 = f * v;
        const float xs = m_angle != 0 ? float(cx) - (u1 * cosA + v1 * sinA) : float(cx) - u1;
        const float ys = m_angle != 0 ? float(cy) + (u1 * sinA - v1 * cosA) : float(cy) - v1;
        int U = int(std::floor(xs + 0.5f)), V = int(std::floor(ys + 0.5f));
        const float fx = (xs + 0.5f) - float(U), fy = (ys + 0.5f) - float(V);
        U = std::min(std::max(U, 0), W - 1);
        V = std::min(std::max(V, 0), H - 1);
        if (U >= W - 1 || V >= H - 1)
            return quint16(s(k, U, V));
        const float top = s(k, U, V) + fx * (s(k, U + 1, V) - s(k, U, V));
        const float bottom = s(k, U, V + 1) + fx * (s(k, U + 1, V + 1) - s(k, U, V + 1));
        const float value = top + fy * (bottom - top);
        return value >= 65535 ? 65535 : value <= 0 ? 0 : quint16(std::floor(value));
    }

    Planes image(QSize out) const
    {
        Planes planes;
        planes.size = out;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    planes.samples.push_back(at(k, x, y));
        return planes;
    }

private:
    static float s(int k, int x, int y) { return hashedSample(kSeed, k, x, y); }

    QSize m_in;
    quint16 m_fill;
    warpCoeff_tag m_c;
    double m_angle = 0;
    int cx = 0, cy = 0;
    double mh = 0, mv = 0;
    float rmax = 0;
};

struct WarpRig : GeometryRig
{
    explicit WarpRig(PipeFilter* stage) : GeometryRig(kSpatialDistortionInput, kSeed) { add(stage); }
    Planes run(const Warp& w, int mip = 0)
    {
        version.configure = [w](Settings& s) { apply(s, w); };
        return render(nullptr, mip);
    }
};

} // namespace

TEST(SpatialDistortion, OptionsAngleAndTransform)
{
    struct Case
    {
        Warp warp;
        bool warpOn;
    };
    const Case cases[] = {
        {{}, false},
        {{0, true}, false},                      // lens on, all coefficients 0
        {{0, true, 0, 0, 0.01}, true},
        {{0, false, 0.02}, false},               // coefficients without the switch
        {{0, false, 0, 0, 0, false, true}, false}, // CA on without shifts
        {{0, false, 0, 0, 0, false, true, 0, 3}, true},
    };
    for (const Case& c : cases) {
        auto settings = settingsFor(c.warp);
        EXPECT_EQ(SpatialDistortionFilter::isWarpOn(optionsOf(*settings)), c.warpOn);
    }
    // CA only: a, b, c stay 0 and the shifts move red and blue.
    Warp ca;
    ca.caOn = true;
    ca.rc = 4;
    ca.by = -2;
    warpCoeff_tag c = SpatialDistortionFilter::coefficients(optionsOf(*settingsFor(ca)), kSpatialDistortionInput);
    EXPECT_EQ(c.a, 0);
    EXPECT_DOUBLE_EQ(c.dr, 1.02);
    EXPECT_EQ(c.dg, 1);
    EXPECT_DOUBLE_EQ(c.db, 0.99);
    // With the resize the lens database's constant terms replace 1 - (a + b + c).
    Warp lens{0, true, 0.01, -0.03, 0.02, true};
    c = SpatialDistortionFilter::coefficients(optionsOf(*settingsFor(lens)), kSpatialDistortionInput);
    warpCoeff_tag resized{0.01, -0.03, 0.02, 1, 1, 1};
    LensDB::calcResizeRadius(resized, kSpatialDistortionInput.width(), kSpatialDistortionInput.height());
    EXPECT_EQ(c.dg, resized.dg);
    lens.resize = false;
    EXPECT_DOUBLE_EQ(SpatialDistortionFilter::coefficients(optionsOf(*settingsFor(lens)), kSpatialDistortionInput).dr, 1.0);

    for (auto call : {+[] { SpatialDistortionFilter::isWarpOn(nullptr); },
                      +[] { SpatialDistortionFilter::rotateAngleRadians(nullptr); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const BError& error) {
            EXPECT_EQ(error.type(), 1002);
        }
    }
    EXPECT_EQ(SpatialDistortionFilter::rotateAngleRadians(optionsOf(*settingsFor({}))), 0.0);
    EXPECT_DOUBLE_EQ(SpatialDistortionFilter::rotateAngleRadians(optionsOf(*settingsFor({90}))), M_PI / 2);

    SpatialDistortionFilter filter;
    PipeSettings pipe(0, false, nullptr, nullptr);
    EXPECT_TRUE(SpatialDistortionFilter::createTransform(0, kSpatialDistortionInput).isIdentity());
    EXPECT_FALSE(filter.needsToRun(*settingsFor({}), pipe));
    EXPECT_EQ(filter.size(*settingsFor({}), pipe, kSpatialDistortionInput), kSpatialDistortionInput);
    EXPECT_EQ(filter.size(*settingsFor({0, true, 0.01, -0.02, 0.01}), pipe, kSpatialDistortionInput), kSpatialDistortionInput);
    for (double degrees : {3.0, 90.0, 135.0, -170.0, 200.0}) {
        const double a = degrees * M_PI / 180;
        const QTransform t = SpatialDistortionFilter::createTransform(a, kSpatialDistortionInput);
        const QRectF box = t.mapRect(QRectF(QPointF(0, 0), QSizeF(kSpatialDistortionInput)));
        EXPECT_NEAR(box.left(), 0, 1e-9) << degrees;
        EXPECT_NEAR(box.top(), 0, 1e-9) << degrees;
        const double W = kSpatialDistortionInput.width(), H = kSpatialDistortionInput.height();
        EXPECT_NEAR(box.width(), W * std::fabs(std::cos(a)) + H * std::fabs(std::sin(a)), 1e-6);
        // Points rotate about the integer centre.
        const double cx = kSpatialDistortionInput.width() / 2, cy = kSpatialDistortionInput.height() / 2;
        const QPointF centre = t.map(QPointF(cx, cy));
        const QPointF p = t.map(QPointF(10, 20));
        EXPECT_NEAR(p.x() - centre.x(), (10 - cx) * std::cos(a) - (20 - cy) * std::sin(a), 1e-9);
        EXPECT_NEAR(p.y() - centre.y(), (10 - cx) * std::sin(a) + (20 - cy) * std::cos(a), 1e-9);
        const QSize size = filter.size(*settingsFor({degrees}), pipe, kSpatialDistortionInput);
        EXPECT_EQ(size, QSize(int(std::floor(box.width() + 0.5)), int(std::floor(box.height() + 0.5))));
    }
    EXPECT_EQ(filter.size(*settingsFor({90}), pipe, kSpatialDistortionInput), kSpatialDistortionInput.transposed());
}

TEST(SpatialDistortion, RendersTheMappingOnEveryTile)
{
    SpatialDistortionFilter stage;
    WarpRig rig(&stage);
    const Warp cases[] = {
        {3},
        {90},
        {135},
        {-170},
        {0, true, 0.01, -0.03, 0.02, true},           // lens with the resize
        {0, true, 0.0, 0.05, 0.0, false},             // f > 1 near the corners: edge pixels
        {0, false, 0, 0, 0, false, true, 6, -4},      // CA only
        {3, true, 0.01, -0.03, 0.02, true, true, 2, 2}, // everything at once
    };
    for (const Warp& w : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << w.angle << " lens " << w.on << " ca " << w.caOn);
        const Planes got = rig.run(w);
        ASSERT_EQ(got.failedTiles, 0);
        EXPECT_EQ(got.size, stage.size(*settingsFor(w), rig.stack->pipeSettings(), kSpatialDistortionInput));
        EXPECT_EQ(firstDifference(got, Reference(w, kSpatialDistortionInput, 32768).image(got.size)), "");
    }
    // A rotation's corners come from outside: the fill value, 3507 for RAW.
    rig.version.camera = QStringLiteral("Canon EOS 5D");
    const Planes raw = rig.run({3});
    ASSERT_EQ(raw.failedTiles, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(raw.at(k, 0, 0), 3507);
    EXPECT_EQ(firstDifference(raw, Reference({3}, kSpatialDistortionInput, 3507).image(raw.size)), "");
}

TEST(SpatialDistortion, MissedSourceTilesRunTheTileAgainWithTheSameResult)
{
    for (const Warp& w : {Warp{0, true, 0.02, -0.05, 0.03, true, true, 3, -3}, Warp{4}}) {
        for (int mip = 0; mip <= 3; ++mip) {
            SCOPED_TRACE(testing::Message() << "mip " << mip << " angle " << w.angle);
            filtertest::TightStage<SpatialDistortionFilter> tight;
            WarpRig rig(&tight);
            const Planes got = rig.run(w, mip);
            ASSERT_EQ(got.failedTiles, 0);
            const QSize in(kSpatialDistortionInput.width() >> mip, kSpatialDistortionInput.height() >> mip);
            EXPECT_EQ(firstDifference(got, Reference(w, in, 32768).image(got.size)), "");
            if (rig.tiles.size() > 1) {
                EXPECT_FALSE(tight.requeues.empty());
            }
            for (const auto& entry : tight.requeues)
                EXPECT_EQ(entry.second, 1);
        }
    }
}

TEST(SpatialDistortion, RegistersTheRotationForTheSettingsLoad)
{
    registerGeometryStages();
    const SpatialDistortionHook* hook = SpatialDistortionHook::installed();
    ASSERT_NE(hook, nullptr);
    settingsFor({}); // builds the option tables
    Settings settings(true);
    apply(settings, {135});
    EXPECT_DOUBLE_EQ(hook->rotateAngleRadians(settings), 135 * M_PI / 180);
    EXPECT_EQ(hook->createTransform(0.5, kSpatialDistortionInput), SpatialDistortionFilter::createTransform(0.5, kSpatialDistortionInput));
    std::unique_ptr<PipeFilter> stage(PipeStages::global().create(QStringLiteral("SpatialDistortion"), false));
    EXPECT_EQ(stage->name(), QStringLiteral("SpatialDistortion"));
    stage.reset(PipeStages::global().create(QStringLiteral("PostImage"), false));
    EXPECT_EQ(stage->name(), QStringLiteral("PostImage"));
}

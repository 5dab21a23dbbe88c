// The queries of the lens menus and the distortion coefficients, on the
// fixture profiles: lens lists, the lens a name means, coefficients at a
// focal length, and the resize term of the distortion filter.
#include "LensTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using lenstest::LogCapture;

namespace {

class LensQueriesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = lenstest::load().release(); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    static LensDB* s_db;
};

LensDB* LensQueriesTest::s_db = nullptr;

QStringList lensNames(const LensDB::LensMap& map)
{
    QStringList names;
    for (const auto& entry : map)
        names << QString(entry.first + "/" + entry.second.menu_lens + "/" + QByteArray::number(entry.second.multiplier));
    return names;
}

} // namespace

TEST(StrMatchesTest, TrimsAndIgnoresCase)
{
    const struct {
        const char* a;
        const char* b;
        bool matches;
    } rows[] = {
        {" Group\t", "group", true},
        {"begin LENS\r\n", "begin lens", true},
        {nullptr, "  ", true},
        {nullptr, nullptr, true},
        {"begin lens # x", "begin lens", false},
        {"canon", "canonef", false},
        {"canon ef", "canon\tef", false},
        {"a ", "a\t", true},
        // Beyond ASCII: Unicode case and white space (a no-break space trims).
        {"  \xC3\x9C" "ber Lens ", "\xC3\xBC" "BER lens", true},
        {"Lens\xC2\xA0", "lens", true},
        {"Lens \xC3\xA9", "lens e", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(strMatches(row.a, row.b), row.matches) << (row.a ? row.a : "null") << " / " << (row.b ? row.b : "null");
}

TEST_F(LensQueriesTest, MakersAndModelsAreSortedByteWiseOnce)
{
    QStringList makers;
    s_db->getMakers(makers);
    EXPECT_EQ(makers, (QStringList{"Alpha Compact", "Alpha SLR", "Canon SLR", "Nikon SLR", "Olympus Micro 4/3",
                                   "Panasonic Micro 4/3"}));
    QStringList models{"stale"};
    s_db->getModels(models, QStringLiteral(" alpha slr "));
    EXPECT_EQ(models, (QStringList{"A100", "A900 Full", "Hash Multiplier", "Mark: II", "No Multiplier"}));
    s_db->getModels(models, QStringLiteral("Nobody"));
    EXPECT_TRUE(models.isEmpty());
}

TEST_F(LensQueriesTest, LensListShowsTheCamerasOwnLensesBeforeTheGenericOnes)
{
    QStringList lenses;
    s_db->getLensesForCamera(lenses, QStringLiteral("Alpha SLR"), QStringLiteral("A100"));
    // The "Twin 35mm" of both groups appears once; the 1.6 Sigma fits a 1.6 camera.
    EXPECT_EQ(lenses, (QStringList{"Alpha 17-40mm f/4", "Alpha 70-200mm f/2.8 + 1.4x",
                                   "Alpha 70-200mm f/2.8 + 1.4x fitted", "Sigma 17-70mm f/2.8-4.5 DC: Macro",
                                   "Twin 35mm", "Uncalibrated 50mm", "Generic 24-70mm f/2.8", "Generic 50mm"}));

    const struct {
        const char* make;
        const char* model;
    } empty[] = {{"Alpha SLR", "A900 Full"},     // full frame, lenses calibrated for 1.5
                 {"Alpha SLR", "No Multiplier"}, // 0.0 fits nothing
                 {"Manufacturer", "A100"},
                 {"Alpha SLR", "Model"},
                 {"", "A100"},
                 {"Alpha SLR", "A101"}};
    for (const auto& row : empty) {
        lenses = QStringList{"stale"};
        s_db->getLensesForCamera(lenses, QString::fromLatin1(row.make), QString::fromLatin1(row.model));
        EXPECT_TRUE(lenses.isEmpty()) << row.make << "/" << row.model;
    }
}

TEST_F(LensQueriesTest, OneLensPerNameFitOnlyKeepsTheGreaterMultiplier)
{
    const std::unique_ptr<CameraNode_tag> camera(s_db->getCamera(QStringLiteral("Alpha SLR"), QStringLiteral("A100")));
    ASSERT_TRUE(camera);
    LensDB::LensMap fitting;
    s_db->getLensesForCamera(fitting, *camera, true);
    LensDB::LensMap all;
    all.insert({"stale", LensNode_tag()});
    s_db->getLensesForCamera(all, *camera, false);
    EXPECT_TRUE(lensNames(fitting).contains("alphamount/Twin 35mm/1.5"));
    EXPECT_FALSE(lensNames(fitting).contains("genericSLR/Twin 35mm/1"));
    // Without fitOnly the lens met later (second group) wins.
    EXPECT_TRUE(lensNames(all).contains("genericSLR/Twin 35mm/1"));
    EXPECT_FALSE(lensNames(all).contains("alphamount/Twin 35mm/1.5"));
    EXPECT_EQ(all.count("stale"), 0u);
    EXPECT_EQ(fitting.size(), 8u);
    EXPECT_EQ(all.size(), 8u);

    // A camera record that differs from the stored one is answered for itself.
    CameraNode_tag fullFrame = *camera;
    fullFrame.multiplier = 1.0f;
    LensDB::LensMap generic;
    s_db->getLensesForCamera(generic, fullFrame, true);
    EXPECT_EQ(lensNames(generic), (QStringList{"genericSLR/Generic 24-70mm f/2.8/1", "genericSLR/Generic 50mm/1",
                                               "genericSLR/Twin 35mm/1"}));

    const std::unique_ptr<LensNode_tag> twin(s_db->getLens(camera.get(), QStringLiteral("twin 35MM")));
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->group, QByteArray("alphamount"));
    EXPECT_EQ(twin->multiplier, 1.5f);
    EXPECT_EQ(s_db->getLens(nullptr, QStringLiteral("Twin 35mm")), nullptr);
    EXPECT_EQ(s_db->getLens(camera.get(), QStringLiteral("Hidden Lens")), nullptr);
    EXPECT_EQ(s_db->getCamera(QStringLiteral("Alpha SLR"), QStringLiteral("a100")), nullptr);
}

TEST_F(LensQueriesTest, CoefficientsAtAFocalLength)
{
    // Alpha 17-40mm: sets at 17, 24 and 40 mm, multiplier 1.5 (A100: 1.6,
    // so k = 0.9375; "Mark: II": 1.5, so no scaling).
    const float k = 1.5f / 1.6f;
    ASSERT_EQ(k, 0.9375f);
    const float t = (30.0f - 24.0f) / (40.0f - 24.0f);
    ASSERT_EQ(t, 0.375f);
    const struct {
        const char* model;
        float focal;
        int result;
        float a, b, c, outFocal;
    } rows[] = {
        {"Mark: II", 30.0f, 0, 0.02f + t * (0.03f - 0.02f), -0.04f + t * (-0.06f - -0.04f), 0.006f + t * (0.009f - 0.006f), -7.0f},
        {"Mark: II", 24.0f, 0, 0.02f, -0.04f, 0.006f, 24.0f},
        {"Mark: II", 44.0f, 0, 0.03f, -0.06f, 0.009f, 40.0f}, // within 1.1 x 40
        {"Mark: II", 16.0f, 0, 0.01f, -0.02f, 0.003f, 17.0f}, // not below 0.9 x 17
        {"Mark: II", 45.0f, -1, -7.0f, -7.0f, -7.0f, -7.0f},
        {"Mark: II", 15.0f, -1, -7.0f, -7.0f, -7.0f, -7.0f},
        {"A100", 24.0f, 0, 0.02f * (k * k * k), -0.04f * (k * k), 0.006f * k, 24.0f},
        {"A900 Full", 24.0f, -1, -7.0f, -7.0f, -7.0f, -7.0f}, // the lens does not fit
        {"A101", 24.0f, -1, -7.0f, -7.0f, -7.0f, -7.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " at " + std::to_string(row.focal));
        Coefficients_tag out{-7.0f, -7.0f, -7.0f, -7.0f};
        bool calibrated = false;
        EXPECT_EQ(s_db->getCoefficients(QStringLiteral("Alpha SLR"), QString::fromLatin1(row.model),
                                        QStringLiteral("Alpha 17-40mm f/4"), row.focal, out, calibrated),
                  row.result);
        EXPECT_EQ(out.a, row.a);
        EXPECT_EQ(out.b, row.b);
        EXPECT_EQ(out.c, row.c);
        EXPECT_EQ(out.focal, row.outFocal);
        EXPECT_EQ(calibrated, row.result == 0 || std::string(row.model) == "Mark: II");
    }
}

TEST_F(LensQueriesTest, CoefficientQueriesThatFindNothingLeaveOutAlone)
{
    LogCapture log;
    bool calibrated = true;
    Coefficients_tag out{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(s_db->getCoefficients(QStringLiteral("Manufacturer"), QStringLiteral("A100"),
                                    QStringLiteral("Alpha 17-40mm f/4"), 24.0f, out, calibrated),
              -1);
    EXPECT_FALSE(calibrated);
    EXPECT_EQ(s_db->getCoefficients(QStringLiteral("Alpha SLR"), QStringLiteral("Model"),
                                    QStringLiteral("Alpha 17-40mm f/4"), 24.0f, out, calibrated),
              -1);
    EXPECT_EQ(s_db->getCoefficients(QStringLiteral("Alpha SLR"), QStringLiteral("A100"), QStringLiteral("Nothing"),
                                    24.0f, out, calibrated),
              -1);
    EXPECT_EQ(out.focal, 1.0f);
    EXPECT_EQ(out.c, 4.0f);
    EXPECT_EQ(log.lines(), QStringList{"LensDB::getCoefficients() - Couldn't find lens Nothing"});

    EXPECT_EQ(s_db->getCoefficients(QStringLiteral("Alpha SLR"), QStringLiteral("Mark: II"),
                                    QStringLiteral("Uncalibrated 50mm"), 50.0f, out, calibrated),
              0);
    EXPECT_FALSE(calibrated);
    EXPECT_EQ(out.c, 0.03f);
    LensNode_tag empty;
    EXPECT_EQ(s_db->getCoefficients(&empty, 1.0f, 50.0f, out), -1);
}

TEST(LensResizeTest, ConstantTermKeepsEdgesFilled)
{
    const auto g = [](float a, float b, float c, float r) { return a * r * r * r + b * r * r + c * r; };
    const float rmax = std::sqrt(1.5f * 1.5f + 1.0f);
    const struct {
        const char* what;
        double a, b, c;
        int w, h;
        double d;
    } rows[] = {
        {"no lens", 0, 0, 0, 3000, 2000, 1.0},
        // Pure pincushion: g rises to the corner.
        {"landscape", 0.01, 0.0, 0.0, 3000, 2000, double(1.0f - g(0.01f, 0, 0, rmax))},
        {"portrait", 0.01, 0.0, 0.0, 2000, 3000, double(1.0f - g(0.01f, 0, 0, rmax))},
        // a = 0, b < 0: g(r) = -0.1 r^2 + 0.3 r peaks at r = 1.5, inside [1, rmax].
        {"a zero, b not", 0.0, -0.1, 0.3, 3000, 2000, double(1.0f - g(0, -0.1f, 0.3f, -0.3f / (2 * -0.1f)))},
        // b^2 - 3ac < 0: no stationary point; the larger of g(1) and g(rmax).
        {"negative discriminant", 0.1, 0.0, 0.1, 3000, 2000, double(1.0f - g(0.1f, 0, 0.1f, rmax))},
        // The stationary point at r = 1.53 (a maximum) beats both ends.
        {"inner maximum", -0.1, 0.3, -0.216, 3000, 2000, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        warpCoeff_tag coeff;
        coeff.a = row.a;
        coeff.b = row.b;
        coeff.c = row.c;
        LensDB::calcResizeRadius(coeff, row.w, row.h);
        if (std::string(row.what) == "inner maximum") {
            // g'(r) = -0.3 r^2 + 0.6 r - 0.216 = 0 at r = 0.47 (outside) and 1.53 (inside).
            const float a = -0.1f, b = 0.3f, c = -0.216f;
            const float root = std::sqrt(b * b - 3.0f * a * c);
            const float r = (-b - root) / (3.0f * a);
            ASSERT_GT(g(a, b, c, r), std::max(a + b + c, g(a, b, c, rmax)));
            EXPECT_EQ(coeff.dr, double(1.0f - g(a, b, c, r)));
        } else {
            EXPECT_EQ(coeff.dr, row.d);
        }
        EXPECT_EQ(coeff.dg, coeff.dr);
        EXPECT_EQ(coeff.db, coeff.dr);
    }

    for (const auto& size : {std::pair<int, int>{0, 2000}, {3000, 0}, {-4, 3}}) {
        warpCoeff_tag coeff;
        coeff.a = 0.1;
        coeff.dr = 0.5;
        coeff.dg = 0.6;
        coeff.db = 0.7;
        LensDB::calcResizeRadius(coeff, size.first, size.second);
        EXPECT_EQ(coeff.dr, 0.5);
        EXPECT_EQ(coeff.dg, 0.6);
        EXPECT_EQ(coeff.db, 0.7);
    }
}

// The loaded database is read from many threads at once without a lock.
TEST_F(LensQueriesTest, EightThreadsQueryAtOnce)
{
    const auto answers = [] {
        QStringList out;
        QStringList list;
        s_db->getMakers(list);
        out += list;
        s_db->getLensesForCamera(list, QStringLiteral("Alpha SLR"), QStringLiteral("A100"));
        out += list;
        for (float focal : {17.0f, 20.0f, 30.0f, 44.0f}) {
            Coefficients_tag c;
            bool calibrated = false;
            const int result = s_db->getCoefficients(QStringLiteral("Alpha SLR"), QStringLiteral("A100"),
                                                     QStringLiteral("Alpha 17-40mm f/4"), focal, c, calibrated);
            out << QStringLiteral("%1 %2 %3 %4").arg(result).arg(c.a).arg(c.b).arg(c.c);
        }
        BString make, model;
        s_db->getMenuMakeModel(QStringLiteral("Canon"), QStringLiteral("Canon EOS 5D"), make, model);
        out << make.toQString() << model.toQString();
        return out;
    };
    const QStringList expected = answers();
    std::vector<QStringList> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 200; ++round) {
                const QStringList got = answers();
                if (got != expected) {
                    results[i] = got;
                    return;
                }
            }
            results[i] = expected;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const QStringList& result : results)
        EXPECT_EQ(result, expected);
}

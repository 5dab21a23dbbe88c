// Reading the lens profile folder: the index, the camera and lens blocks
// with every rule of their syntax (one fixture line each), the lens-id
// tables, and damaged files.
#include "LensTestSupport.h"
#include "common/TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using lenstest::LogCapture;

namespace {

struct CameraRow {
    const char* key;
    QList<QByteArray> groups;
    float multiplier;
};

struct LensRow {
    const char* group;
    const char* name;
    float multiplier;
    int sets;
    float flMin;
    float flMax;
    bool calibrated;
};

QList<const LensNode_tag*> lensesNamed(const LensDB& db, const QByteArray& name)
{
    QList<const LensNode_tag*> found;
    for (const auto& entry : db.lenses())
        if (entry.second.menu_lens == name)
            found << &entry.second;
    return found;
}

// Everything a load produced, as text, so two loads can be compared.
QStringList dump(const LensDB& db)
{
    QStringList out;
    for (const auto& entry : db.cameras()) {
        const CameraNode_tag& c = entry.second;
        out << QStringLiteral("camera %1|%2|%3|%4|%5")
                   .arg(QString(entry.first), QString(c.menu_make), QString(c.menu_model))
                   .arg(c.multiplier)
                   .arg(QString(c.groups.join(',')));
    }
    for (const auto& entry : db.lenses()) {
        const LensNode_tag& l = entry.second;
        QString line = QStringLiteral("lens %1|%2|%3|%4|%5|%6|%7|%8|%9")
                           .arg(QString(entry.first), QString(l.menu_lens))
                           .arg(l.multiplier)
                           .arg(l.converter_factor)
                           .arg(l.converter_detected)
                           .arg(l.flMin)
                           .arg(l.flMax)
                           .arg(l.aperture)
                           .arg(l.calibrated);
        for (const Coefficients_tag& s : l.coefficients)
            line += QStringLiteral(" (%1 %2 %3 %4)").arg(s.focal).arg(s.a).arg(s.b).arg(s.c);
        out << line;
    }
    for (int t = 0; t < LensDB::kIdTableCount; ++t)
        for (const auto& entry : db.idTable(LensDB::IdTable(t)))
            out << QStringLiteral("id %1 %2|%3").arg(t).arg(QString(entry.first), QString(entry.second));
    return out;
}

} // namespace

TEST(LensProfileFilesTest, CameraBlocksFollowTheSyntaxRules)
{
    LogCapture log;
    const auto db = lenstest::load();
    const CameraRow expected[] = {
        {"Alpha CompactC1", {"alphacompact1"}, 6.0f},
        {"Alpha SLRA100", {"alphamount", "genericSLR"}, 1.6f}, // the first of two blocks
        {"Alpha SLRA900 Full", {"alphamount"}, 1.0f},          // leading tab, no blank after the colon
        {"Alpha SLRHash Multiplier", {"alphamount"}, 1.0f},    // "1.6 # APS-C" is no number here
        {"Alpha SLRMark: II", {"alphamount"}, 1.5f},           // the model keeps its colon
        {"Alpha SLRNo Multiplier", {"alphamount"}, 0.0f},      // no multiplier line
        {"Canon SLREOS 5D", {"canonef", "genericSLR"}, 1.0f},
        {"Nikon SLRD40", {"nikonsingle"}, 1.5f},
        {"Nikon SLRD70", {"nikonf"}, 1.5f},
        {"Nikon SLRD80", {"nikonf", "nikonstd"}, 1.5f},
        {"Nikon SLRD90", {"nikonempty"}, 1.5f},
        {"Olympus Micro 4/3E-P1", {"micro43"}, 2.0f},
        {"Panasonic Micro 4/3DMC-G1", {"micro43"}, 2.0f},
    };
    ASSERT_EQ(db->cameras().size(), std::size(expected));
    auto it = db->cameras().begin();
    for (const CameraRow& row : expected) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(it->first, QByteArray(row.key));
        EXPECT_EQ(it->second.groups, row.groups);
        EXPECT_EQ(it->second.multiplier, row.multiplier);
        EXPECT_FALSE(it->second.skip);
        ++it;
    }
    for (const char* dropped : {"Alpha SLR A100", "Alpha SLR No Group", "Alpha SLR Switched Off"})
        EXPECT_EQ(log.count(QStringLiteral("LensDB  inserting camera %1 failed").arg(QLatin1String(dropped))), 1)
            << dropped;
}

TEST(LensProfileFilesTest, LensBlocksFollowTheSyntaxRules)
{
    LogCapture log;
    const auto db = lenstest::load();
    const LensRow expected[] = {
        {"alphamount", "Alpha 17-40mm f/4", 1.5f, 3, 17.0f, 40.0f, true},
        // The name keeps the text after its first colon; "1.6 # APS-C" reads 1.6 in a lens block.
        {"alphamount", "Sigma 17-70mm f/2.8-4.5 DC: Macro", 1.6f, 2, 17.0f, 70.0f, true},
        // The converter multiplies the focal lengths; the range spans before and after.
        {"alphamount", "Alpha 70-200mm f/2.8 + 1.4x", 1.5f, 2, 70.0f, 280.0f, true},
        {"alphamount", "Alpha 70-200mm f/2.8 + 1.4x fitted", 1.5f, 2, 70.0f, 200.0f, true},
        {"alphamount", "Uncalibrated 50mm", 1.5f, 1, 50.0f, 50.0f, false},
        {"alphamount", "Twin 35mm", 1.5f, 1, 35.0f, 35.0f, true},
        {"genericSLR", "Twin 35mm", 1.0f, 1, 35.0f, 35.0f, true},
        {"genericSLR", "Generic 50mm", 1.0f, 1, 50.0f, 50.0f, true},
        // A "begin lens" inside a block is an unknown key.
        {"alphacompact1", "standard", 6.0f, 2, 6.0f, 18.0f, true},
    };
    for (const LensRow& row : expected) {
        SCOPED_TRACE(row.name);
        const LensNode_tag* lens = nullptr;
        for (const LensNode_tag* candidate : lensesNamed(*db, row.name))
            if (candidate->group == row.group)
                lens = candidate;
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->multiplier, row.multiplier);
        EXPECT_EQ(lens->coefficients.size(), row.sets);
        EXPECT_EQ(lens->flMin, row.flMin);
        EXPECT_EQ(lens->flMax, row.flMax);
        EXPECT_EQ(lens->calibrated, row.calibrated);
    }
    const LensNode_tag* converted = lensesNamed(*db, "Alpha 70-200mm f/2.8 + 1.4x").first();
    EXPECT_FLOAT_EQ(converted->coefficients[0].focal, 98.0f);
    EXPECT_FLOAT_EQ(converted->coefficients[1].focal, 280.0f);
    EXPECT_EQ(converted->converter_detected, 1);
    const LensNode_tag* sigma = lensesNamed(*db, "Sigma 17-70mm f/2.8-4.5 DC: Macro").first();
    EXPECT_FLOAT_EQ(sigma->aperture, 2.8f);
    EXPECT_FLOAT_EQ(sigma->coefficients[1].b, 0.005f);
    EXPECT_EQ(sigma->coefficients[1].c, 0.0f) << "a missing number counts as 0";
    const LensNode_tag* first = lensesNamed(*db, "Alpha 17-40mm f/4").first();
    EXPECT_FLOAT_EQ(first->coefficients[2].focal, 40.0f);
    EXPECT_FLOAT_EQ(first->coefficients[2].a, 0.03f);
    EXPECT_FLOAT_EQ(first->coefficients[2].b, -0.06f);
    EXPECT_FLOAT_EQ(first->coefficients[2].c, 0.009f);

    // Dropped: no group, switched off, behind a "#" line, still open at the end.
    for (const char* name : {"No Group", "Skipped Lens", "Hidden Lens", "Unfinished Lens"})
        EXPECT_TRUE(lensesNamed(*db, name).isEmpty()) << name;
    EXPECT_EQ(log.count(QStringLiteral("LensDB - inserting lens failed")), 2);
    EXPECT_EQ(db->lenses().size(), std::size(expected) + 12u);
    // Equal groups keep file order.
    QList<QByteArray> generic;
    for (auto range = db->lenses().equal_range("genericSLR"); range.first != range.second; ++range.first)
        generic << range.first->second.menu_lens;
    EXPECT_EQ(generic, (QList<QByteArray>{"Twin 35mm", "Generic 50mm", "Generic 24-70mm f/2.8"}));
}

TEST(LensProfileFilesTest, IndexSkipsMissingFilesAndOtherLines)
{
    LogCapture log;
    const auto db = lenstest::load();
    EXPECT_EQ(log.count(QStringLiteral("LensDB : Problems opening file %1missing.txt").arg(lenstest::fixtureFolder())),
              1);
    // Both listed files were read, the one behind "#" was not asked for.
    EXPECT_EQ(db->cameras().count("Canon SLREOS 5D"), 1u);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("old.txt"))) << line.toStdString();
}

TEST(LensProfileFilesTest, LensIdTablesKeepTheirFirstEntries)
{
    LogCapture log;
    const auto db = lenstest::load();
    const LensDB::IdMap& canon = db->idTable(LensDB::kCanon);
    const LensDB::IdMap expected = {
        {"137", "EF 28-135mm f/3.5-5.6 IS or Sigma 28-135mm"},
        {"137.1", "Sigma 28-135mm"},
        {"137.2", "Tamron 28-135mm"},
        {"200", "EF 50mm f/1.8"},
        {"201", "Some Other Lens"},
        {"300", ""},
        {"a", "b|c"},
    };
    EXPECT_EQ(canon, expected);
    EXPECT_EQ(log.count(QStringLiteral("duplicate canon lens table id 137")), 1);
    EXPECT_EQ(log.count(QStringLiteral("duplicate nikon lens table id 10")), 1);
    EXPECT_EQ(db->idTable(LensDB::kNikon).at("10"), QByteArray("Nikkor 18-70mm"));
    const std::pair<LensDB::IdTable, size_t> sizes[] = {{LensDB::kNikon, 2},   {LensDB::kPentax, 1},
                                                        {LensDB::kMinolta, 2}, {LensDB::kOlympus, 1},
                                                        {LensDB::kPanasonic, 1}, {LensDB::kSonyEMount, 1}};
    for (const auto& [table, size] : sizes)
        EXPECT_EQ(db->idTable(table).size(), size) << table;
}

TEST(LensProfileFilesTest, CarriageReturnLineEndsReadTheSame)
{
    QTemporaryDir dir;
    lenstest::copyFolder(lenstest::fixtureFolder(), dir.path(), true);
    const auto lf = lenstest::load();
    const auto crlf = lenstest::load(dir.path() + QLatin1Char('/'));
    EXPECT_EQ(dump(*crlf), dump(*lf));
    EXPECT_FALSE(dump(*lf).isEmpty());
}

TEST(LensProfileFilesTest, MissingIndexLoadsNothing)
{
    QTemporaryDir dir;
    lenstest::copyFolder(lenstest::fixtureFolder(), dir.path(), false);
    QFile::remove(dir.filePath(QStringLiteral("profile.txt")));
    LogCapture log;
    LensDB db;
    BString folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(db.LoadLensProfiles(folder), -1);
    EXPECT_EQ(log.count(QStringLiteral("LensDB - Problems opening %1profile.txt").arg(folder.toQString())), 1);
    EXPECT_TRUE(db.cameras().empty());
    EXPECT_TRUE(db.lenses().empty());
    for (int t = 0; t < LensDB::kIdTableCount; ++t)
        EXPECT_TRUE(db.idTable(LensDB::IdTable(t)).empty()) << t;
}

TEST(LensProfileFilesTest, FileNamedTwiceStoresItsLensesTwice)
{
    QTemporaryDir dir;
    lenstest::copyFolder(lenstest::fixtureFolder(), dir.path(), false);
    testsupport::writeFile(dir.filePath(QStringLiteral("profile.txt")), "file: beta.txt\nFILE : beta.txt\n");
    LogCapture log;
    const auto db = lenstest::load(dir.path() + QLatin1Char('/'));
    EXPECT_EQ(db->cameras().size(), 7u);
    EXPECT_EQ(db->lenses().size(), 2u * 12u);
    EXPECT_EQ(log.count(QStringLiteral("LensDB  inserting camera Canon SLR EOS 5D failed")), 1);
    EXPECT_EQ(log.count(QStringLiteral("LensDB  inserting camera Nikon SLR D90 failed")), 1);
}

// Damaged files (cut short, bytes changed, very long lines) are read
// without crashing, and whatever is stored still passes the storing checks.
TEST(LensProfileFilesTest, DamagedFilesNeverBreakTheStoredRecords)
{
    QRandomGenerator random(20261217);
    const QByteArray alpha = testsupport::readFile(lenstest::fixtureFolder() + QStringLiteral("alpha.txt"));
    const QByteArray beta = testsupport::readFile(lenstest::fixtureFolder() + QStringLiteral("beta.txt"));
    const QByteArray noise(":\t\r\n #|begin lensendgroup", 26);
    LogCapture quiet;
    for (int round = 0; round < 60; ++round) {
        QTemporaryDir dir;
        QByteArray a = alpha;
        QByteArray b = beta.left(random.bounded(beta.size() + 1));
        for (int n = random.bounded(40); n > 0; --n)
            a[random.bounded(a.size())] = random.bounded(2) ? char(random.bounded(256)) : noise[random.bounded(noise.size())];
        if (round % 5 == 0)
            a.insert(random.bounded(a.size()), QByteArray(600 + random.bounded(400), 'x'));
        testsupport::writeFile(dir.filePath(QStringLiteral("a.txt")), a);
        testsupport::writeFile(dir.filePath(QStringLiteral("b.txt")), b);
        testsupport::writeFile(dir.filePath(QStringLiteral("profile_canonlenstable.txt")), a.left(300));
        testsupport::writeFile(dir.filePath(QStringLiteral("profile.txt")), "file: a.txt\nfile: b.txt\n");
        const auto db = lenstest::load(dir.path() + QLatin1Char('/'));
        for (const auto& entry : db->cameras()) {
            EXPECT_FALSE(entry.second.groups.isEmpty());
            EXPECT_FALSE(entry.second.menu_make.isEmpty() || entry.second.menu_model.isEmpty());
            EXPECT_FALSE(entry.second.skip);
            EXPECT_EQ(entry.first, entry.second.menu_make + entry.second.menu_model);
            EXPECT_TRUE(std::isfinite(entry.second.multiplier) && entry.second.multiplier >= 0.0f);
        }
        for (const auto& entry : db->lenses()) {
            EXPECT_FALSE(entry.first.isEmpty());
            EXPECT_EQ(entry.first, entry.second.group);
            EXPECT_FALSE(entry.second.skip);
            EXPECT_TRUE(std::isfinite(entry.second.multiplier) && entry.second.multiplier > 0.0f);
            EXPECT_TRUE(std::isfinite(entry.second.converter_factor) && entry.second.converter_factor > 0.0f);
        }
    }
}

TEST(LensProfileFilesTest, UnusableFactorsAndNumbersSkipTheirBlock)
{
    // A factor scales focal lengths and divides coefficients: only a
    // positive finite one is stored. Other numbers must be finite.
    struct Case {
        const char* name;
        const char* lines; // the block's number lines
        const char* refusal; // the key named by the log line; null: stored
    };
    const Case cases[] = {
        {"negative multiplier", "multiplier: -1\ncal_abc: 50 0.01 0.02 0.03\n", "multiplier"},
        {"zero multiplier", "multiplier: 0\ncal_abc: 50 0.01 0.02 0.03\n", "multiplier"},
        {"nan multiplier", "multiplier: nan\ncal_abc: 50 0.01 0.02 0.03\n", "multiplier"},
        {"infinite multiplier", "multiplier: -inf\ncal_abc: 50 0.01 0.02 0.03\n", "multiplier"},
        {"multiplier past the float range", "multiplier: 1e39\ncal_abc: 50 0.01 0.02 0.03\n", "multiplier"},
        {"zero converter", "multiplier: 1.5\nconverter_factor: 0\ncal_abc: 50 0.01 0.02 0.03\n", "converter_factor"},
        {"converter taking focal lengths past the float range",
         "multiplier: 1.5\nconverter_factor: 1e37\ncal_abc: 50 0.01 0.02 0.03\n", "converter"},
        {"coefficient not a number", "multiplier: 1.5\ncal_abc: 50 nan 0.02 0.03\n", "cal_abc"},
        {"coefficient past the float range", "multiplier: 1.5\ncal_abc: 50 0.01 1e39 0.03\n", "cal_abc"},
        {"aperture not finite", "multiplier: 1.5\naperture: inf\ncal_abc: 50 0.01 0.02 0.03\n", "aperture"},
        {"good multiplier", "multiplier: 1.5\ncal_abc: 50 0.01 0.02 0.03\n", nullptr},
        {"unreadable multiplier reads 1", "multiplier: one\ncal_abc: 50 0.01 0.02 0.03\n", nullptr},
    };
    QByteArray profile =
        "begin camera\nmenu_make: Zeta\nmenu_model: Unknown\ngroup: zeta\nend\n"
        "begin camera\nmenu_make: Zeta\nmenu_model: Crop\ngroup: zeta\nmultiplier: 1.6\nend\n";
    const char* const badCameras[] = {"-1", "0", "nan", "inf", "1e39"};
    for (const char* multiplier : badCameras)
        profile += QByteArray("begin camera\nmenu_make: Zeta\nmenu_model: Bad ") + multiplier
            + "\ngroup: zeta\nmultiplier: " + multiplier + "\nend\n";
    for (const Case& c : cases)
        profile += QByteArray("begin lens\ngroup: zeta\nmenu_lens: ") + c.name + "\n" + c.lines + "end\n";
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("zeta.txt")), profile);
    testsupport::writeFile(dir.filePath(QStringLiteral("profile.txt")), "file: zeta.txt\n");
    LogCapture log;
    const auto db = lenstest::load(dir.path() + QLatin1Char('/'));

    // Cameras: an absent crop factor stays 0 (unknown); a given one must be usable.
    EXPECT_EQ(db->cameras().at("ZetaUnknown").multiplier, 0.0f);
    EXPECT_EQ(db->cameras().at("ZetaCrop").multiplier, 1.6f);
    for (const char* multiplier : badCameras) {
        EXPECT_EQ(db->cameras().count(QByteArray("ZetaBad ") + multiplier), 0u) << multiplier;
        EXPECT_EQ(log.lines().filter(QStringLiteral("camera Zeta Bad %1 skipped").arg(QLatin1String(multiplier))).size(), 1)
            << multiplier;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<const LensNode_tag*> stored = lensesNamed(*db, c.name);
        const QStringList refusals = log.lines().filter(QStringLiteral("lens %1 skipped").arg(QLatin1String(c.name)));
        Coefficients_tag out{-7.0f, -7.0f, -7.0f, -7.0f};
        bool calibrated = false;
        if (c.refusal) {
            EXPECT_TRUE(stored.isEmpty());
            ASSERT_EQ(refusals.size(), 1);
            EXPECT_TRUE(refusals.first().contains(QLatin1String(c.refusal))) << refusals.first().toStdString();
            EXPECT_EQ(db->getCoefficients(BString("Zeta"), BString("Crop"), BString(c.name), 50.0f, out, calibrated), -1);
            EXPECT_EQ(out.a, -7.0f) << "a refused query leaves out untouched";
        } else {
            ASSERT_EQ(stored.size(), 1);
            EXPECT_TRUE(refusals.isEmpty());
            ASSERT_EQ(db->getCoefficients(BString("Zeta"), BString("Crop"), BString(c.name), 50.0f, out, calibrated), 0);
            EXPECT_TRUE(std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c));
            // The camera of unknown crop factor fits no lens.
            out = Coefficients_tag{-7.0f, -7.0f, -7.0f, -7.0f};
            EXPECT_EQ(db->getCoefficients(BString("Zeta"), BString("Unknown"), BString(c.name), 50.0f, out, calibrated), -1);
            EXPECT_EQ(out.a, -7.0f);
        }
    }
}

TEST(LensProfileFilesTest, CoefficientsAreNeverReportedNonFinite)
{
    // The lens form of the query is open to any lens and crop factor: every
    // case that cannot give finite coefficients answers -1 and leaves `out`
    // as it was.
    LensNode_tag lens;
    lens.multiplier = 1.5f;
    lens.flMin = 24.0f;
    lens.flMax = 70.0f;
    lens.coefficients = {{24.0f, 0.01f, 0.02f, 0.03f}, {70.0f, 0.02f, 0.04f, 0.06f}};
    LensNode_tag huge = lens;
    huge.coefficients = {{24.0f, 3e38f, 0.0f, 0.0f}, {70.0f, 3e38f, 0.0f, 0.0f}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        const LensNode_tag* lens;
        float cameraMultiplier;
        float focal;
        int result;
    } cases[] = {
        {"usable", &lens, 1.6f, 50.0f, 0},
        {"same crop factor, no scaling", &lens, 1.5f, 50.0f, 0},
        {"unknown crop factor", &lens, 0.0f, 50.0f, -1},
        {"negative crop factor", &lens, -1.0f, 50.0f, -1},
        {"crop factor not a number", &lens, nan, 50.0f, -1},
        {"infinite crop factor", &lens, inf, 50.0f, -1},
        {"focal length not a number", &lens, 1.6f, nan, -1},
        {"scaling overflows", &huge, 0.5f, 50.0f, -1},
    };
    LensDB db;
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Coefficients_tag out{-7.0f, -7.0f, -7.0f, -7.0f};
        ASSERT_EQ(db.getCoefficients(c.lens, c.cameraMultiplier, c.focal, out), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c));
            EXPECT_NE(out.a, -7.0f);
        } else {
            EXPECT_EQ(out.a, -7.0f);
            EXPECT_EQ(out.b, -7.0f);
            EXPECT_EQ(out.c, -7.0f);
        }
    }
}

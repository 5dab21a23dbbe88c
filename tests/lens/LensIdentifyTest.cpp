// Identifying a version's camera and lens from EXIF data and filling its
// lens-correction options, on real EXIF and option lists and the fixture
// profiles (invented lenses under real menu names).
#include "LensTestSupport.h"

#include "exif/ExifList.h"
#include "options/OptionList.h"

#include <gtest/gtest.h>

#include <memory>

using lenstest::LogCapture;

namespace {

class LensIdentifyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(true);
        ExifList::buildFactoryDefaults();
        s_db = lenstest::load().release();
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    struct Shot {
        QString make;
        QString model;
        double focal = 0, focalMin = 0, focalMax = 0, aperture = 0, maxAperture = 0;
        QString lensId;
    };

    static std::unique_ptr<ExifList> exifFor(const Shot& shot)
    {
        auto exif = std::make_unique<ExifList>();
        if (!shot.make.isNull())
            exif->setString(ExifList::kTIFFTAG_MAKE, 0, shot.make, false);
        if (!shot.model.isNull())
            exif->setString(ExifList::kTIFFTAG_MODEL, 0, shot.model, false);
        const std::pair<int, double> numbers[] = {{ExifList::kTIFFTAG_FOCALLENGTH, shot.focal},
                                                  {ExifList::kTIFFTAG_FOCALMIN, shot.focalMin},
                                                  {ExifList::kTIFFTAG_FOCALMAX, shot.focalMax},
                                                  {ExifList::kTIFFTAG_APERTURE, shot.aperture},
                                                  {ExifList::kTIFFTAG_MAXAPERTURE, shot.maxAperture}};
        for (const auto& [id, value] : numbers)
            if (value != 0)
                exif->setDouble(id, 0, value, false);
        if (!shot.lensId.isEmpty())
            exif->setString(ExifList::kEL_TIFFTAG_LENSID, 0, shot.lensId, false);
        return exif;
    }

    static QString guess(const char* make, const char* model, float focal, float focalMin, float focalMax,
                         float aperture, float maxAperture, const char* lensId)
    {
        BString lens = QString::fromUtf8(lensId);
        s_db->guessBestLens(QString::fromUtf8(make), QString::fromUtf8(model), focal, focalMin, focalMax, aperture,
                            maxAperture, lens);
        return lens.toQString();
    }

    static LensDB* s_db;
};

LensDB* LensIdentifyTest::s_db = nullptr;

QString text(const OptionList& options, const char* name)
{
    return options.getString(QString::fromLatin1(name)).toQString();
}

} // namespace

TEST_F(LensIdentifyTest, LensIdsTranslateThroughTheMakersTable)
{
    const auto camera = [](const char* make, const char* model) {
        return std::unique_ptr<CameraNode_tag>(s_db->getCamera(QString::fromUtf8(make), QString::fromUtf8(model)));
    };
    QStringList names{"stale"};
    // Canon keeps alternatives: the name up to " or ", then the numbered ids whole.
    EXPECT_TRUE(s_db->LensLookUp(QStringLiteral(" 137 "), camera("Canon SLR", "EOS 5D").get(), names));
    EXPECT_EQ(names, (QStringList{"EF 28-135mm f/3.5-5.6 IS", "Sigma 28-135mm", "Tamron 28-135mm"}));
    EXPECT_TRUE(s_db->LensLookUp(QStringLiteral("300"), camera("Canon SLR", "EOS 5D").get(), names));
    EXPECT_EQ(names, QStringList{""});
    EXPECT_FALSE(s_db->LensLookUp(QStringLiteral("999"), camera("Canon SLR", "EOS 5D").get(), names));
    EXPECT_TRUE(names.isEmpty());
    // One group, two makers: the Olympus table for Olympus, the Panasonic one for Panasonic.
    EXPECT_TRUE(s_db->LensLookUp(QStringLiteral("5"), camera("Olympus Micro 4/3", "E-P1").get(), names));
    EXPECT_EQ(names, QStringList{"Zuiko 14-42mm"});
    EXPECT_TRUE(s_db->LensLookUp(QStringLiteral("5"), camera("Panasonic Micro 4/3", "DMC-G1").get(), names));
    EXPECT_EQ(names, QStringList{"Lumix 14-45mm"});
    EXPECT_TRUE(s_db->LensLookUp(QStringLiteral("10"), camera("Nikon SLR", "D70").get(), names));
    EXPECT_EQ(names, QStringList{"Nikkor 18-70mm"});
    // A group no test names has no table.
    EXPECT_FALSE(s_db->LensLookUp(QStringLiteral("1"), camera("Alpha SLR", "A100").get(), names));
    EXPECT_FALSE(s_db->LensLookUp(QStringLiteral("137"), nullptr, names));
    EXPECT_TRUE(s_db->LensMinoltaMapLookUp(QStringLiteral("25501"), names));
    EXPECT_EQ(names, (QStringList{"Minolta AF 50mm f/1.7", "Sigma 50mm"}));
}

TEST_F(LensIdentifyTest, BestLensChoices)
{
    LogCapture log;
    const struct {
        const char* what;
        const char* make;
        const char* model;
        float focal, focalMin, focalMax, aperture, maxAperture;
        const char* id;
        const char* lens;
    } rows[] = {
        // Several names for an id: the candidates, searched by id. A widest f/4.5 (4.34 APEX) matches
        // neither aperture; both are below it, and the later rank-1 choice replaces the earlier.
        {"id, several names, rank 1", "Canon SLR", "EOS 5D", 50, 28, 135, 4.0f, 4.34f, "137", "Sigma 28-135mm"},
        {"id, several names, aperture match", "Canon SLR", "EOS 5D", 50, 28, 135, 4.0f, 3.85f, "137", "Sigma 28-135mm"},
        // Outside every candidate's range: nothing ranks, the first candidate is the fallback.
        {"id, several names, fallback", "Canon SLR", "EOS 5D", 300, 0, 0, 4.0f, 3.0f, "137", "EF 28-135mm f/3.5-5.6 IS"},
        {"id, one name", "Canon SLR", "EOS 5D", 50, 0, 0, 0, 0, "200", "EF 50mm f/1.8"},
        {"id, one name not in the camera's lenses", "Canon SLR", "EOS 5D", 50, 0, 0, 0, 0, "201", "Some Other Lens"},
        // Not by id: the exact focal range, then the aperture.
        {"range and aperture", "Canon SLR", "EOS 5D", 35, 24, 70, 4.0f, 3.0f, "", "EF 24-70mm f/2.8"},
        {"range, aperture within 0.1", "Canon SLR", "EOS 5D", 35, 24, 70, 4.0f, 4.0f, "", "EF 24-70mm f/4"},
        {"range, no aperture match, first at most N", "Canon SLR", "EOS 5D", 35, 24, 70, 4.0f, 5.0f, "", "EF 24-70mm f/2.8"},
        {"no focal range", "Canon SLR", "EOS 5D", 35, 0, 0, 4.0f, 3.0f, "", ""},
        {"unknown id: search not by id", "Canon SLR", "EOS 5D", 35, 24, 70, 4.0f, 3.0f, "999", "EF 24-70mm f/2.8"},
        {"unknown id, nothing fits: empty", "Canon SLR", "EOS 5D", 35, 0, 0, 4.0f, 3.0f, "999", ""},
        // A camera whose groups hold no lens keeps the id text.
        {"no lenses", "Nikon SLR", "D90", 35, 0, 0, 4.0f, 3.0f, "999", "999"},
        {"single candidate", "Nikon SLR", "D40", 200, 0, 0, 0, 0, "", "Nikkor 55mm"},
        {"standard lens", "Nikon SLR", "D80", 35, 0, 0, 4.0f, 3.0f, "", "Standard"},
        {"no camera", "Nikon SLR", "D1", 35, 18, 70, 4.0f, 3.0f, "10", "10"},
        {"micro43 Olympus id", "Olympus Micro 4/3", "E-P1", 20, 14, 42, 0, 0, "5", "Zuiko 14-42mm"},
        {"micro43 Panasonic id", "Panasonic Micro 4/3", "DMC-G1", 20, 14, 45, 0, 0, "5", "Lumix 14-45mm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(guess(row.make, row.model, row.focal, row.focalMin, row.focalMax, row.aperture, row.maxAperture,
                        row.id),
                  QString::fromUtf8(row.lens));
    }
    EXPECT_EQ(log.count(QStringLiteral("LensDB:: Could not find lens in database: Tamron 28-135mm")), 3);
    EXPECT_EQ(log.count(QStringLiteral("LensDB: guessBestLens choosing the standard lens")), 1);
}

TEST_F(LensIdentifyTest, OptionsFilledFromExif)
{
    Shot shot;
    shot.make = QStringLiteral(" Canon ");
    shot.model = QStringLiteral("Canon EOS 5D");
    shot.focal = 100;
    shot.focalMin = 28;
    shot.focalMax = 135;
    shot.aperture = 5.0;
    shot.maxAperture = 3.85;
    shot.lensId = QStringLiteral("137");
    auto exif = exifFor(shot);
    OptionList options(true);
    EXPECT_FALSE(s_db->getSettingsFromEXIF(exif.get(), &options, true));
    EXPECT_EQ(text(options, "profilemake"), QStringLiteral("Canon SLR"));
    EXPECT_EQ(text(options, "profilemodel"), QStringLiteral("EOS 5D"));
    EXPECT_EQ(text(options, "profilelens"), QStringLiteral("Sigma 28-135mm"));
    EXPECT_EQ(text(options, "lens"), QStringLiteral("Sigma 28-135mm"));
    bool ok = false;
    EXPECT_EQ(exif->getString(ExifList::kTIFFTAG_LENS, 0, ok).toQString(), QStringLiteral("Sigma 28-135mm"));
    EXPECT_EQ(options.getDouble(QStringLiteral("warpfocal")), 100.0);
    // Sets at 28 and 135 mm, interpolated at 100 mm in single precision.
    const float t = (100.0f - 28.0f) / (135.0f - 28.0f);
    EXPECT_EQ(options.getDouble(QStringLiteral("warpa")), double(0.05f + t * (0.06f - 0.05f)));
    EXPECT_EQ(options.getDouble(QStringLiteral("warpb")), double(0.06f + t * (0.07f - 0.06f)));
    EXPECT_EQ(options.getDouble(QStringLiteral("warpc")), double(0.07f + t * (0.08f - 0.07f)));

    // Without overwrite, lens options already set stay; "lens" is still filled while it reads "Lens".
    OptionList kept(true);
    kept.setString(QStringLiteral("profilemake"), 0, QStringLiteral("Alpha SLR"));
    kept.setString(QStringLiteral("profilelens"), 0, QStringLiteral("Twin 35mm"));
    kept.setDouble(QStringLiteral("warpa"), 0, 0.5);
    kept.setDouble(QStringLiteral("warpfocal"), 0, 35.0);
    auto second = exifFor(shot);
    s_db->getSettingsFromEXIF(second.get(), &kept, false);
    EXPECT_EQ(text(kept, "profilemake"), QStringLiteral("Alpha SLR"));
    EXPECT_EQ(text(kept, "profilemodel"), QStringLiteral("EOS 5D"));
    EXPECT_EQ(text(kept, "profilelens"), QStringLiteral("Twin 35mm"));
    EXPECT_EQ(text(kept, "lens"), QStringLiteral("Sigma 28-135mm"));
    EXPECT_EQ(kept.getDouble(QStringLiteral("warpa")), 0.5);
    EXPECT_EQ(kept.getDouble(QStringLiteral("warpfocal")), 35.0);
    // Once "lens" holds a name, a further reading leaves it.
    kept.setString(QStringLiteral("lens"), 0, QStringLiteral("Named By Hand"));
    EXPECT_TRUE(s_db->getSettingsFromEXIF(second.get(), &kept, false));
    EXPECT_EQ(text(kept, "lens"), QStringLiteral("Named By Hand"));
}

TEST_F(LensIdentifyTest, CamerasWithoutAProfileKeepThePlaceholders)
{
    const struct {
        const char* what;
        const char* make;
        const char* model;
        const char* lensId;
        const char* menuMake;
        const char* menuModel;
        const char* lens;
    } rows[] = {
        {"unknown model of a known make", "Canon", "Canon EOS 9000X", "137", "Canon SLR", "Model", "Lens"},
        {"empty menu make", "SEIKO EPSON CORP.", "R-D1s", "", "Manufacturer", "R-D1s", "Lens"},
        {"unknown make", "Zeta", "Z1", "", "Manufacturer", "Model", "Lens"},
        {"no model", "Canon", "", "", "Manufacturer", "Model", "Lens"},
        // The id text itself becomes the lens; no coefficients are found for it.
        {"id of a camera without lenses", "NIKON CORPORATION", "NIKON D90", "999", "Nikon SLR", "D90", "999"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Shot shot;
        shot.make = QString::fromUtf8(row.make);
        shot.model = QString::fromUtf8(row.model);
        shot.focal = 35;
        shot.lensId = QString::fromUtf8(row.lensId);
        auto exif = exifFor(shot);
        OptionList options(true);
        options.setDouble(QStringLiteral("warpa"), 0, 0.25);
        s_db->getSettingsFromEXIF(exif.get(), &options, true);
        EXPECT_EQ(text(options, "profilemake"), QString::fromUtf8(row.menuMake));
        EXPECT_EQ(text(options, "profilemodel"), QString::fromUtf8(row.menuModel));
        EXPECT_EQ(text(options, "profilelens"), QString::fromUtf8(row.lens));
        EXPECT_EQ(text(options, "lens"), QString::fromUtf8(row.lens));
        const bool lensFound = QByteArray(row.lens) != "Lens";
        // Zero coefficients are written only when a lens name was chosen.
        EXPECT_EQ(options.getDouble(QStringLiteral("warpa")), lensFound ? 0.0 : 0.25);
        bool ok = false;
        EXPECT_EQ(exif->getString(ExifList::kTIFFTAG_LENS, 0, ok).toQString(),
                  QString::fromUtf8(row.lens));
    }
}

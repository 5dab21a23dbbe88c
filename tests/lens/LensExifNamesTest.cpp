// The built-in EXIF camera name table and the translation of EXIF names
// into menu names.
#include "LensTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(LensExifNamesTest, TableHasItsRowsKeysAndMakes)
{
    int count = 0;
    const LensDB::ExifNameRow* rows = LensDB::exifNameRows(count);
    EXPECT_EQ(count, 566);
    LensDB db;
    const auto& map = db.exifMap();
    EXPECT_EQ(map.size(), 554);
    QMap<QString, int> keysPerMake;
    for (auto it = map.begin(); it != map.end(); ++it)
        ++keysPerMake[it->first];
    const QMap<QString, int> expected = {
        {"Canon", 81},   {"Canon SLR", 77},       {"Casio", 11},      {"Fujifilm", 18},
        {"Fujifilm SLR", 4}, {"Kodak SLR", 8},    {"Konica Minolta", 18}, {"Konica Minolta SLR", 9},
        {"Leica", 15},   {"Leica Camera AG", 4},  {"MAMIYA", 1},      {"Nikon", 19},
        {"Nikon 1", 7},  {"Nikon SLR", 47},       {"Olympus", 24},    {"Olympus Micro 4/3", 13},
        {"Olympus SLR", 20}, {"Panasonic", 31},   {"Panasonic Micro 4/3", 17}, {"Pentax", 11},
        {"Pentax SLR", 27}, {"Ricoh", 14},        {"Samsung", 9},     {"Sigma SLR", 3},
        {"Sony", 65},    {"", 1},
    };
    EXPECT_EQ(keysPerMake, expected);
    // Every row's key is in the map; a repeated key keeps its last row.
    QMap<QString, QPair<QString, QString>> last;
    for (int i = 0; i < count; ++i)
        last[QString::fromUtf8(rows[i].key)] = qMakePair(QString::fromUtf8(rows[i].menuMake), QString::fromUtf8(rows[i].menuModel));
    EXPECT_EQ(last, map);
    EXPECT_EQ(map.firstKey(), QStringLiteral("Asahi Optical Co.,LtdPENTAX Optio 430"));
    EXPECT_EQ(map.first().first, QStringLiteral("Pentax"));
}

TEST(LensExifNamesTest, RowsThatShowTheRules)
{
    const struct {
        const char* key;
        const char* make;
        const char* model;
        const char* earlier; // models of earlier rows of the key, "|"-separated
    } rows[] = {
        {"CanonCanon EOS 350D", "Canon SLR", "EOS 350D", "EOS 350D"},
        {"CanonCanon EOS-1Ds Mark III", "Canon SLR", "EOS-1Ds Mark III", "EOS-1Ds Mark III"},
        {"FUJIFILMFinePix F810", "Fujifilm", "F810 widescreen mode", "F810"},
        {"OLYMPUS OPTICAL CO.,LTDC4100Z,C4000Z", "Olympus", "C-4100Z", "C-4000Z"},
        {"PanasonicDMC-GF3", "Panasonic Micro 4/3", "DMC-GF3", "DMC-GF3"},
        {"PanasonicDMC-GF5", "Panasonic Micro 4/3", "DMC-GF5", "DMC-GF5"},
        {"PENTAX CorporationPENTAX Optio 330GS", "Pentax", "Optio 330GS", "Optio 230GS"},
        {"SONYCYBERSHOT", "Sony", "DSC-S85", "DSC-F707|DSC-F717|DSC-S75"},
        {"SONYSLT-A37", "Sony", "a37", "a37"},
        {"SONYNEX-7", "Sony", "NEX-7", "NEX-7"},
        {"CanonCanon EOS Kiss Digital", "Canon SLR", "Digital Kiss", ""},
        {"CanonCanon EOS DIGITAL REBEL XT", "Canon SLR", "Digital Rebel XT", ""},
        {"CanonCanon EOS Kiss X6i", "Canon SLR", "EOS 650D", ""},
        {"CanonCanon EOS 40D sRaw", "Canon SLR", "EOS 40D", ""},
        {"Canon EOS-1D Mark IIEOS-1D Mark II", "Canon SLR", "EOS-1D Mark II", ""},
        {"CanonCanon DIGITAL IXUS i", "Canon", "IXUS I", ""},
        {"CanonCanon PowerShot S1 IS", "Canon", "S1", ""},
        {"FUJIFILMFinePix2800ZOOM", "Fujifilm", "2800Z", ""},
        {"FUJIFILMFinePixS1Pro", "Fujifilm SLR", "S1", ""},
        {"KodakDCS Pro 14N", "Kodak SLR", "DCS-14n", ""},
        {"LEICAD-LUX2", "Leica", "D-LUX 2 (16:9)", ""},
        {"Leica Camera AGM9 Digital Camera", "Leica", "M9", ""},
        {"LeicaR9 - Digital Back DMR", "Leica Camera AG", "R9 - Digital Back DMR", ""},
        {"Mamiya-OP Co.,Ltd.MAMIYA ZD", "MAMIYA", "MAMIYA ZD", ""},
        {"NIKON D100D100", "Nikon SLR", "D100", ""},
        {"NIKOND70", "Nikon SLR", "D70", ""},
        {"NIKON CORPORATIONNIKON D800E", "Nikon SLR", "D800", ""},
        {"NIKON CORPORATIONNIKON 1 J1", "Nikon 1", "1 J1", ""},
        {"NIKONE4200", "Nikon", "CP4200", ""},
        {"OLYMPUS OPTICAL CO.,LTDE-20,E-20N,E-20P", "Olympus SLR", "E-20", ""},
        {"OLYMPUS IMAGING CORP.SP310", "Olympus", "SP-310", ""},
        {"OLYMPUS IMAGING CORP.u-miniD,Stylus V", "Olympus", "Stylus Verve S", ""},
        {"PanasonicDMC-LX3", "Panasonic", "DMC-LX3 (16:9)", ""},
        {"PENTAX CorporationPENTAX K-7", "Pentax SLR", "K7", ""},
        {"PENTAX CorporationPENTAX K100D Super", "Pentax SLR", "K100D", ""},
        {"RICOHRICOH GX200", "Ricoh", "Caplio GX200", ""},
        {"SAMSUNG TECHWIN Co.SAMSUNG GX10", "Samsung", "GX-10", ""},
        {"SEIKO EPSON CORP.R-D1s", "", "R-D1s", ""},
        {"SONYDSLR-A100", "Sony", "a100", ""},
        {"SONYSLT-A55V", "Sony", "a55V", ""},
        {"SONYILCE-7", "Sony", "NEX-A7", ""},
        {"SONYDSC-RX100M2", "Sony", "RX100II", ""},
        {"NIKON CORPORATIONNIKON D70S", "Nikon SLR", "D70s", ""},
        {"NIKON CORPORATIONNIKON D70s", "Nikon SLR", "D70s", ""},
    };
    int count = 0;
    const LensDB::ExifNameRow* table = LensDB::exifNameRows(count);
    LensDB db;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const auto pair = db.exifMap().value(QString::fromUtf8(row.key), qMakePair(QStringLiteral("?"), QStringLiteral("?")));
        EXPECT_EQ(pair.first, QString::fromUtf8(row.make));
        EXPECT_EQ(pair.second, QString::fromUtf8(row.model));
        QStringList models;
        for (int i = 0; i < count; ++i)
            if (QByteArray(table[i].key) == row.key)
                models << QString::fromUtf8(table[i].menuModel);
        EXPECT_EQ(models.takeLast(), QString::fromUtf8(row.model));
        EXPECT_EQ(models.join('|'), QString::fromUtf8(row.earlier));
    }
}

TEST(LensExifNamesTest, ExifNamesBecomeMenuNames)
{
    LensDB db;
    const struct {
        const char* make;
        const char* model;
        bool found;
        const char* menuMake;
        const char* menuModel;
    } rows[] = {
        {"Canon", "Canon EOS 5D", true, "Canon SLR", "EOS 5D"},
        // Unknown models of a make take the menu make of its first key; the model stays.
        {"Canon", "Canon EOS 9000X", true, "Canon SLR", "(kept)"},
        {"NIKON CORPORATION", "NIKON Z 9", true, "Nikon 1", "(kept)"},
        // Keys compare exactly: another letter case is not the key.
        {"NIKON CORPORATION", "NIKON D70S", true, "Nikon SLR", "D70s"},
        {"NIKON CORPORATION", "nikon d70s", true, "Nikon 1", "(kept)"},
        {"SONY", "CYBERSHOT", true, "Sony", "DSC-S85"},
        {"SEIKO EPSON CORP.", "R-D1s", true, "", "R-D1s"},
        {"canon", "Canon EOS 5D", false, "(kept)", "(kept)"},
        {"Zeta Cameras", "Z1", false, "(kept)", "(kept)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.make) + "/" + row.model);
        BString make = QStringLiteral("(kept)");
        BString model = QStringLiteral("(kept)");
        EXPECT_EQ(db.getMenuMakeModel(QString::fromUtf8(row.make), QString::fromUtf8(row.model), make, model),
                  row.found);
        EXPECT_EQ(make.toQString(), QString::fromUtf8(row.menuMake));
        EXPECT_EQ(model.toQString(), QString::fromUtf8(row.menuModel));
    }
}

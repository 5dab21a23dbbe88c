// Loading preset files: what passes the source check and loads, and what
// is refused before anything of it runs.
#include "PythonTestSupport.h"

#include "python/CropToolOptionsParam.h"
#include "python/PresetSourceCheck.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <tuple>

#include <gtest/gtest.h>

namespace {
auto options(const CropToolOptionsParam& crop)
{
    return std::make_tuple(crop.cropRect, crop.mode, crop.units, crop.selectedArea, crop.cropAsNewImage, crop.autoFit,
                           crop.rotationAngle, crop.printWidth, crop.printHeight);
}

const QByteArray kDefault = PythonTest::kDefaultCropPreset;

QByteArray presetReturning(const QByteArray& value)
{
    return "def Preset_Crop():\n    return " + value + "\n";
}
} // namespace

TEST(PresetReader, WrittenFormsLoad)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_r.KdmScript"));
    QByteArray crlf = kDefault;
    crlf.replace("\n", "\r\n");
    const QByteArray forms[] = {
        kDefault,
        "\xEF\xBB\xBF" + kDefault,
        crlf,
        kDefault + "  \t\r\n\n\n   ",
        "# " + QByteArray(1025024, 'c') + "\n" + kDefault,
        kDefault.left(kDefault.size() - 2),
    };
    for (const QByteArray& form : forms) {
        ASSERT_TRUE(PythonTest::writeFile(path, form.left(kDefault.size() - 200) + form.mid(kDefault.size() - 200)));
        CropToolOptionsParam crop;
        crop.mode = 0;
        crop.rotationAngle = 3;
        EXPECT_TRUE(crop.loadParamsFromFile(path)) << form.left(40).constData();
        EXPECT_EQ(crop.mode, 1);
        EXPECT_EQ(crop.rotationAngle, 0.0);
    }
}

TEST(PresetReader, AnythingButValuesIsRefusedUnrun)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_r.KdmScript"));
    const QByteArray canary = folder.path(QStringLiteral("canary")).toUtf8();
    QByteArray deep = "{'Mode': " + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
    const QByteArray refused[] = {
        "",
        "x",
        "import os\n" + presetReturning("{}"),
        "from ZDPApp import App\n" + presetReturning("{}"),
        "from ZDPApp import *\nfrom ZDPApp import *\n" + presetReturning("{}"),
        presetReturning("{'Mode': open('" + canary + "', 'w')}"),
        presetReturning("{'Mode': len('x')}"),
        presetReturning("{'Mode': set()}"),
        presetReturning("{'Mode': [x for x in 'ab']}"),
        presetReturning("{'Mode': Mode}"),
        presetReturning("{'Mode': 1 + 1}") + "x = 1\n",
        presetReturning("{}") + presetReturning("{}"),
        "def Preset_Crop(a):\n    return {}\n",
        "def Preset_Crop(*a):\n    return {}\n",
        "@staticmethod\ndef Preset_Crop():\n    return {}\n",
        "def Preset_Crop():\n    raise SystemExit\n",
        "def Preset_Crop():\n    x = 1\n    return {}\n",
        "def Preset_Crop():\n    return\n",
        "def ScriptProperties():\n    return {'Host Version': u'1'}\n",
        "def Other():\n    return {}\n" + presetReturning("{}"),
        presetReturning("{'Mode': 1}") + QByteArray(1, '\0'),
        presetReturning("{'Mode': lambda: 1}"),
        presetReturning("{'Mode': (yield)}"),
        "import random\nrandom._os.system('touch " + canary + "')\n" + presetReturning("{}"),
        "class A: pass\n" + presetReturning("{}"),
        presetReturning(deep),
        presetReturning("{"),
    };
    for (const QByteArray& source : refused) {
        ASSERT_TRUE(PythonTest::writeFile(path, source));
        CropToolOptionsParam crop;
        crop.mode = 0;
        QString error;
        EXPECT_FALSE(PresetSourceCheck::check(path, QStringLiteral("Preset_Crop"), &error)) << source.left(60).constData();
        EXPECT_TRUE(error.startsWith(path + QLatin1Char(':'))) << error.toStdString();
        EXPECT_FALSE(crop.loadParamsFromFile(path)) << source.left(60).constData();
        EXPECT_EQ(crop.mode, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(canary)));

    // Values, but not a dictionary: passes the check, fails the load.
    for (const QByteArray value : {"[1, 2]", "('Mode', 0)", "None"}) {
        ASSERT_TRUE(PythonTest::writeFile(path, presetReturning(value)));
        CropToolOptionsParam crop;
        crop.mode = 0;
        EXPECT_TRUE(PresetSourceCheck::check(path, QStringLiteral("Preset_Crop"))) << value.constData();
        EXPECT_FALSE(crop.loadParamsFromFile(path)) << value.constData();
        EXPECT_EQ(crop.mode, 0);
    }
}

TEST(PresetReader, RefusalsNameTheLine)
{
    PythonTest::Folder folder;
    QString error;
    EXPECT_FALSE(PresetSourceCheck::checkSource("from ZDPApp import *\n\nx = 1\n" + presetReturning("{}"),
                                                QStringLiteral("f"), QStringLiteral("Preset_Crop"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("f:3:"))) << error.toStdString();
    EXPECT_FALSE(PresetSourceCheck::checkSource("\n" + presetReturning("{'a': b}"), QStringLiteral("f"),
                                                QStringLiteral("Preset_Crop"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("f:3:"))) << error.toStdString();
}

TEST(PresetReader, DamagedWriterOutputNeverCrashes)
{
    PythonTest::Folder folder;
    const QString path = folder.path(QStringLiteral("Preset_Crop_f.KdmScript"));
    QRandomGenerator random(20261217);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = kDefault;
        if (round % 2 == 0) {
            bytes.truncate(random.bounded(bytes.size()));
        } else {
            for (int flips = random.bounded(1, 4); flips > 0; --flips)
                bytes[random.bounded(bytes.size())] = static_cast<char>(random.bounded(256));
        }
        ASSERT_TRUE(PythonTest::writeFile(path, bytes));
        CropToolOptionsParam crop;
        crop.printWidth = 55;
        const auto before = options(crop);
        if (!crop.loadParamsFromFile(path)) {
            EXPECT_EQ(options(crop), before) << round;
            continue;
        }
        // What loaded saves and loads again unchanged.
        const auto loaded = options(crop);
        ASSERT_TRUE(crop.saveParamsToFile(path, QStringList() << QString() << QString() << QString()));
        EXPECT_TRUE(crop.loadParamsFromFile(path)) << round;
        EXPECT_EQ(options(crop), loaded) << round;
    }
}

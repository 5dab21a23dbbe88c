// ".hdrParams" preset files: the exact bytes written, what reading makes of
// missing, foreign or damaged content, and that a failed save never leaves a
// cut file in place of a good one.
#include "app/options/ExternalOptimizationParams.h"
#include "app/base/HDRException.h"
#include "app/HDRTypes.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const char* const defaultPresetText = "<MoxletHDRPro>\n"
                                      "<COptParamDatas>\n"
                                      "<COptParamData>\n"
                                      "<WBWhitePointR>255</WBWhitePointR>\n"
                                      "<WBWhitePointG>255</WBWhitePointG>\n"
                                      "<WBWhitePointB>255</WBWhitePointB>\n"
                                      "<WBTemperature>6500</WBTemperature>\n"
                                      "<Vibrance>0</Vibrance>\n"
                                      "<Mode>0</Mode>\n"
                                      "<LocalToneStrength>0</LocalToneStrength>\n"
                                      "<LocalToneBlock>8</LocalToneBlock>\n"
                                      "<EnableWhiteBalance>0</EnableWhiteBalance>\n"
                                      "<DetailShadow>0</DetailShadow>\n"
                                      "<DetailMidtone>0</DetailMidtone>\n"
                                      "<DetailHighlight>0</DetailHighlight>\n"
                                      "<CoarseShadow>0</CoarseShadow>\n"
                                      "<CoarseMidtone>0</CoarseMidtone>\n"
                                      "<CoarseHighlight>0</CoarseHighlight>\n"
                                      "<CoarseContrast>0</CoarseContrast>\n"
                                      "<WBTint>0</WBTint>\n"
                                      "<BWMode>0</BWMode>\n"
                                      "</COptParamData>\n"
                                      "</COptParamDatas>\n"
                                      "</MoxletHDRPro>\n";

QByteArray presetFileBytes(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePresetBytes(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A save file whose device accepts only the first `limit` bytes, as a full
// disk would.
class ShortWritingSaveFile : public QSaveFile
{
public:
    ShortWritingSaveFile(QString const& path, qint64 limit) : QSaveFile(path), m_left(limit) {}

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        const qint64 accepted = qMin(length, m_left);
        m_left -= accepted;
        return accepted > 0 ? QSaveFile::writeData(data, accepted) : (length > 0 ? -1 : 0);
    }

private:
    qint64 m_left;
};

using Key = ExternalOptimizationParams::OptParamType;

} // namespace

TEST(PresetFile, DefaultPresetBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Default.hdrParams");
    PresetOptimizationParamsSaver::saveTo(path, ExternalOptimizationParams());
    EXPECT_EQ(presetFileBytes(path), QByteArray(defaultPresetText));

    const ExternalOptimizationParams read = ExternalOptimizationParams::readFrom(path);
    EXPECT_EQ(read, ExternalOptimizationParams());
    EXPECT_EQ(read.value(ExternalOptimizationParams::WBTemperature), 6500);
    EXPECT_EQ(read.value(ExternalOptimizationParams::LocalToneBlock), 8);
    EXPECT_EQ(read.params().size(), 18);
}

TEST(PresetFile, RandomRecordsRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.hdrParams");
    std::mt19937 rng(41101);
    std::uniform_int_distribution<int> value(-100000, 100000);
    for (int round = 0; round < 50; ++round) {
        ExternalOptimizationParams params;
        for (int key = 0; key < 18; ++key)
            params.setValue(Key(key), round == 0 ? std::numeric_limits<int>::min() + key : value(rng));
        PresetOptimizationParamsSaver::saveTo(path, params);
        const ExternalOptimizationParams read = ExternalOptimizationParams::readFrom(path);
        ASSERT_EQ(read, params) << round;
    }
}

TEST(PresetFile, ReadingForeignAndPartialFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.hdrParams");
    struct Case
    {
        const char* name;
        QByteArray text;
        Key key;
        int expected;
    };
    const QByteArray noTemperature = QByteArray(defaultPresetText).replace("<WBTemperature>6500</WBTemperature>\n", "");
    const QByteArray otherRoot = QByteArray(defaultPresetText).replace("MoxletHDRPro", "SomethingElse");
    const QByteArray rootOnly = "<COptParamData><Vibrance>12</Vibrance><Mode>1</Mode></COptParamData>";
    const QByteArray noDatas = "<MoxletHDRPro><COptParamData><Vibrance>12</Vibrance></COptParamData></MoxletHDRPro>";
    const auto withVibrance = [](const char* text) {
        return QByteArray(defaultPresetText).replace("<Vibrance>0</Vibrance>", QByteArray("<Vibrance>") + text + "</Vibrance>");
    };
    const std::vector<Case> cases = {
        {"missing temperature", noTemperature, ExternalOptimizationParams::WBTemperature, 0},
        {"missing temperature keeps others", noTemperature, ExternalOptimizationParams::WBWhitePointG, 255},
        {"other root", otherRoot, ExternalOptimizationParams::LocalToneBlock, 8},
        {"record as root", rootOnly, ExternalOptimizationParams::Vibrance, 12},
        {"record as root, absent field", rootOnly, ExternalOptimizationParams::WBWhitePointR, 0},
        {"record without its list", noDatas, ExternalOptimizationParams::Vibrance, 0},
        {"empty text", withVibrance(""), ExternalOptimizationParams::Vibrance, 0},
        {"letters after digits", withVibrance("12ab"), ExternalOptimizationParams::Vibrance, 0},
        {"negative", withVibrance("-15"), ExternalOptimizationParams::Vibrance, -15},
        {"not XML at all", "garbage", ExternalOptimizationParams::WBTemperature, 0},
    };
    for (Case const& c : cases) {
        writePresetBytes(path, c.text);
        EXPECT_EQ(ExternalOptimizationParams::readFrom(path).value(c.key), c.expected) << c.name;
    }
    const ExternalOptimizationParams missing = ExternalOptimizationParams::readFrom(dir.filePath("none.hdrParams"));
    for (int key = 0; key < 18; ++key)
        EXPECT_EQ(missing.value(Key(key)), 0) << key;
}

// Cut or bit-flipped files read every value as either what was saved or 0
// (run under the address sanitizer in the sanitizer build).
TEST(PresetFile, DamagedFilesReadValuesOrZeros)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.hdrParams");
    ExternalOptimizationParams saved;
    for (int key = 0; key < 18; ++key)
        saved.setValue(Key(key), 1000 + key);
    PresetOptimizationParamsSaver::saveTo(path, saved);
    const QByteArray good = presetFileBytes(path);
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = good;
        if (round % 2)
            damaged.truncate(int(rng() % unsigned(good.size())));
        else
            damaged[int(rng() % unsigned(good.size()))] = char(damaged[int(rng() % unsigned(good.size()))] ^ (1 << (rng() % 8)));
        writePresetBytes(path, damaged);
        const ExternalOptimizationParams read = ExternalOptimizationParams::readFrom(path);
        for (int key = 0; key < 18; ++key) {
            const int v = read.value(Key(key));
            // A flipped digit may change a value; a value is never invented
            // outside what the digits could say.
            if (round % 2) {
                EXPECT_TRUE(v == 0 || v == 1000 + key) << round << " key " << key << " " << v;
            } else {
                EXPECT_TRUE(v == 0 || (v >= 0 && v < 100000)) << round << " key " << key << " " << v;
            }
        }
    }
}

TEST(PresetFile, SaveFailuresKeepTheOldFile)
{
    QTemporaryDir dir;
    EXPECT_THROW(PresetOptimizationParamsSaver::saveTo(QString(), ExternalOptimizationParams()), std::invalid_argument);

    const QString missingFolder = dir.filePath("nowhere/p.hdrParams");
    try {
        PresetOptimizationParamsSaver::saveTo(missingFolder, ExternalOptimizationParams());
        ADD_FAILURE() << "saved into a missing folder";
    } catch (IOException const& e) {
        EXPECT_EQ(e.message(), "failed to open file" + missingFolder);
    }
    EXPECT_FALSE(QDir(dir.filePath("nowhere")).exists());

    const QString path = dir.filePath("Mine.hdrParams");
    ExternalOptimizationParams first;
    first.setValue(ExternalOptimizationParams::Vibrance, 33);
    PresetOptimizationParamsSaver::saveTo(path, first);
    const QByteArray before = presetFileBytes(path);
    // The new text is one byte shorter (33 becomes 0): the last limit cuts its final byte.
    for (qint64 limit : {qint64(0), qint64(10), qint64(before.size() - 2)}) {
        ShortWritingSaveFile file(path, limit);
        EXPECT_THROW(PresetOptimizationParamsSaver::saveTo(file, ExternalOptimizationParams()), IOException) << limit;
        EXPECT_EQ(presetFileBytes(path), before) << limit;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Mine.hdrParams"});

    // Saving under an existing name replaces it.
    ExternalOptimizationParams second;
    second.setValue(ExternalOptimizationParams::Vibrance, -4);
    PresetOptimizationParamsSaver::saveTo(path, second);
    EXPECT_EQ(ExternalOptimizationParams::readFrom(path).value(ExternalOptimizationParams::Vibrance), -4);
}

TEST(PresetFile, TravelsInAVariant)
{
    registerHDRTypes();
    ExternalOptimizationParams params;
    params.setValue(ExternalOptimizationParams::Mode, 1);
    const QVariant variant = QVariant::fromValue(params);
    EXPECT_STREQ(variant.typeName(), "ExternalOptimizationParams");
    EXPECT_EQ(variant.value<ExternalOptimizationParams>(), params);
}

namespace {

struct ProvidedPreset
{
    const char* name;
    std::vector<std::pair<Key, int>> changes;  // from the defaults
};

// The presets shipped in resources/KDMPProvidePreset, written by the saver.
const std::vector<ProvidedPreset>& providedPresets()
{
    using P = ExternalOptimizationParams;
    static const std::vector<ProvidedPreset> presets = {
        {"Natural", {{P::DetailShadow, 20}, {P::DetailMidtone, 10}, {P::DetailHighlight, 15}, {P::Vibrance, 10}}},
        {"Vivid", {{P::DetailShadow, 40}, {P::DetailMidtone, 30}, {P::DetailHighlight, 30}, {P::Vibrance, 45},
                   {P::CoarseContrast, 15}}},
        {"Soft Local", {{P::Mode, 1}, {P::LocalToneStrength, 35}, {P::LocalToneBlock, 16}, {P::CoarseShadow, 10}}},
        {"Strong Local", {{P::Mode, 1}, {P::LocalToneStrength, 80}, {P::LocalToneBlock, 32}, {P::CoarseContrast, 20},
                          {P::Vibrance, 20}}},
        {"Warm", {{P::EnableWhiteBalance, 1}, {P::WBTemperature, 5200}, {P::WBTint, 5}, {P::DetailMidtone, 15}}},
        {"Black and White", {{P::BWMode, 1}, {P::DetailShadow, 30}, {P::DetailHighlight, 25}, {P::CoarseContrast, 25}}},
    };
    return presets;
}

} // namespace

// Set ZANDREL_REGENERATE_PRESETS=1 to rewrite the shipped files.
TEST(PresetFile, ProvidedPresetsAreTheSaversOutput)
{
    const QString folder = QStringLiteral(ZANDREL_TEST_RESOURCES "/KDMPProvidePreset");
    const bool regenerate = qEnvironmentVariableIsSet("ZANDREL_REGENERATE_PRESETS");
    QTemporaryDir dir;
    QStringList expectedNames;
    for (ProvidedPreset const& preset : providedPresets()) {
        ExternalOptimizationParams params;
        for (auto const& change : preset.changes)
            params.setValue(change.first, change.second);
        const QString fileName = QString::fromLatin1(preset.name) + QStringLiteral(".hdrParams");
        expectedNames << fileName;
        const QString target = regenerate ? folder + QLatin1Char('/') + fileName : dir.filePath(fileName);
        PresetOptimizationParamsSaver::saveTo(target, params);
        EXPECT_EQ(presetFileBytes(folder + QLatin1Char('/') + fileName), presetFileBytes(target)) << preset.name;
        EXPECT_EQ(ExternalOptimizationParams::readFrom(folder + QLatin1Char('/') + fileName), params) << preset.name;
    }
    expectedNames.sort(Qt::CaseInsensitive);
    QDir shipped(folder, QStringLiteral("*.hdrParams"), QDir::Name | QDir::IgnoreCase, QDir::Files);
    EXPECT_EQ(shipped.entryList(), expectedNames);
}

// The batch panel's stored choices: defaults on a first start, what is
// written, and how hand-edited texts read back.
#include "app/base/SettingArchive.h"
#include "app/options/BatchUserOptData.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

class BatchOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        m_org = QCoreApplication::organizationName();
        m_app = QCoreApplication::applicationName();
    }
    void TearDown() override
    {
        QCoreApplication::setOrganizationName(m_org);
        QCoreApplication::setApplicationName(m_app);
        QSettings::setDefaultFormat(QSettings::NativeFormat);
    }

    BatchUserOptData loaded()
    {
        SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
        SettingArchive archive = builder.bulid("BatchOpt");
        BatchUserOptData options;
        options << archive;
        return options;
    }

    QTemporaryDir m_dir;
    QString m_org;
    QString m_app;
};

void expectSameBatchOptions(BatchUserOptData const& a, BatchUserOptData const& b)
{
    EXPECT_EQ(a.m_saveStyle, b.m_saveStyle);
    EXPECT_EQ(a.m_jpegQuality, b.m_jpegQuality);
    EXPECT_EQ(a.m_photoCount, b.m_photoCount);
    EXPECT_EQ(a.m_isSaveFile, b.m_isSaveFile);
    EXPECT_EQ(a.m_isAutoAlign, b.m_isAutoAlign);
    EXPECT_EQ(a.m_isGroupBySets, b.m_isGroupBySets);
    EXPECT_EQ(a.m_isEdgeBased, b.m_isEdgeBased);
    EXPECT_EQ(a.m_isAutoCrop, b.m_isAutoCrop);
}

TEST_F(BatchOptionsTest, FirstStartGivesTheDefaultsAndAStoredRecordComesBack)
{
    const BatchUserOptData first = loaded();
    EXPECT_EQ(first.m_saveStyle, "JPEG");
    EXPECT_EQ(first.m_jpegQuality, 80);
    EXPECT_EQ(first.m_photoCount, 3);
    EXPECT_FALSE(first.m_isSaveFile);
    EXPECT_FALSE(first.m_isAutoAlign);
    EXPECT_TRUE(first.m_isGroupBySets);
    EXPECT_TRUE(first.m_isEdgeBased);
    EXPECT_FALSE(first.m_isAutoCrop);

    // Every field away from its default, so a key written or read under the
    // wrong name shows.
    BatchUserOptData chosen;
    chosen.m_saveStyle = "16 bit TIFF";
    chosen.m_jpegQuality = 37;
    chosen.m_photoCount = 5;
    chosen.m_isSaveFile = true;
    chosen.m_isAutoAlign = true;
    chosen.m_isGroupBySets = false;
    chosen.m_isEdgeBased = false;
    chosen.m_isAutoCrop = true;
    {
        SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
        SettingArchive archive = builder.bulid("BatchOpt");
        chosen >> archive;
    }
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Moxlet", "Zandrel HDR");
    raw.beginGroup("BatchOpt");
    EXPECT_EQ(raw.childKeys().size(), 8);
    EXPECT_EQ(raw.value("SaveStyle").toString(), "16 bit TIFF");
    EXPECT_EQ(raw.value("JPEGQuality").toString(), "37");
    EXPECT_EQ(raw.value("PhotoCount").toString(), "5");
    EXPECT_EQ(raw.value("IsSaveFile").toString(), "1");
    EXPECT_EQ(raw.value("IsAutoAlign").toString(), "1");
    EXPECT_EQ(raw.value("IsGroupBySets").toString(), "0");
    EXPECT_EQ(raw.value("IsEdgeBased").toString(), "0");
    EXPECT_EQ(raw.value("IsAutoCrop").toString(), "1");
    raw.endGroup();

    expectSameBatchOptions(loaded(), chosen);

    // Records drawn at random, so two keys swapped in writing or reading
    // show even where two fields happen to hold the same value above.
    std::mt19937 random(176);
    const QStringList styles = {"JPEG", "8 bit TIFF", "16 bit TIFF"};
    for (int round = 0; round < 32; ++round) {
        BatchUserOptData drawn;
        drawn.m_saveStyle = styles[int(random() % 3)];
        drawn.m_jpegQuality = 1 + int(random() % 99);
        drawn.m_photoCount = 2 + int(random() % 8);
        drawn.m_isSaveFile = random() % 2;
        drawn.m_isAutoAlign = random() % 2;
        drawn.m_isGroupBySets = random() % 2;
        drawn.m_isEdgeBased = random() % 2;
        drawn.m_isAutoCrop = random() % 2;
        {
            SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
            SettingArchive archive = builder.bulid("BatchOpt");
            drawn >> archive;
        }
        SCOPED_TRACE(round);
        expectSameBatchOptions(loaded(), drawn);
    }
}

TEST_F(BatchOptionsTest, HandEditedTextsFallBackAsTheirTypesSay)
{
    struct Case
    {
        char const* key;
        char const* text;
        std::function<bool(BatchUserOptData const&)> holds;
    };
    const std::vector<Case> cases = {
        {"JPEGQuality", "good", [](BatchUserOptData const& o) { return o.m_jpegQuality == 0; }},
        {"PhotoCount", "12", [](BatchUserOptData const& o) { return o.m_photoCount == 12; }},
        {"PhotoCount", "0x5", [](BatchUserOptData const& o) { return o.m_photoCount == 0; }},
        {"IsAutoAlign", "true", [](BatchUserOptData const& o) { return !o.m_isAutoAlign; }},
        {"IsGroupBySets", "yes", [](BatchUserOptData const& o) { return !o.m_isGroupBySets; }},
        {"IsSaveFile", "1", [](BatchUserOptData const& o) { return o.m_isSaveFile; }},
        {"SaveStyle", "JPEG-Datei", [](BatchUserOptData const& o) { return o.m_saveStyle == "JPEG-Datei"; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        {
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Moxlet", "Zandrel HDR");
            raw.clear();
            raw.setValue(QStringLiteral("BatchOpt/") + c.key, QString::fromUtf8(c.text));
            raw.sync();
        }
        const BatchUserOptData o = loaded();
        EXPECT_TRUE(c.holds(o));
        // The other keys are missing and keep their defaults.
        if (std::string(c.key) != "SaveStyle") {
            EXPECT_EQ(o.m_saveStyle, "JPEG");
        }
        if (std::string(c.key) != "IsEdgeBased") {
            EXPECT_TRUE(o.m_isEdgeBased);
        }
    }
}

} // namespace

// The settings archive and the merge options kept in it.
#include "app/base/HDRException.h"
#include "app/images/MergeUserOptData.h"
#include "app/base/SettingArchive.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SettingArchiveTest : public ::testing::Test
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

    QTemporaryDir m_dir;
    QString m_org;
    QString m_app;
};

TEST_F(SettingArchiveTest, EmptyStoreGivesTheDefaultsAndValuesRoundTrip)
{
    SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
    SettingArchive archive = builder.bulid("MergeOpt");
    EXPECT_TRUE(archive.isValid());
    EXPECT_EQ(archive.archiveGroup(), "MergeOpt");
    MergeUserOptData options;
    options << archive;
    EXPECT_EQ(options.m_curveProfile, "Auto Select");
    EXPECT_EQ(options.m_evInterval, 1.0);
    EXPECT_EQ(options.m_brushInColor, 0x00FF00);
    EXPECT_EQ(options.m_brushOutColor, 0xFF0000);
    EXPECT_EQ(options.m_brushSize, 200);
    EXPECT_TRUE(options.m_isMethodEdgeBased);
    EXPECT_FALSE(options.m_isAutoCrop);

    options.m_evInterval = 0.3333333;
    options.m_isAutoCrop = true;
    options.m_brushSize = 55;
    options >> archive;
    QSettings raw;
    EXPECT_EQ(raw.value("MergeOpt/EVInterval").toString(), "0.333333");
    EXPECT_EQ(raw.value("MergeOpt/IsAutoCrop").toString(), "1");
    EXPECT_EQ(raw.value("MergeOpt/IsMethodEdgeBased").toString(), "1");
    EXPECT_EQ(raw.value("MergeOpt/BrushSize").toString(), "55");

    MergeUserOptData back;
    back << archive;
    EXPECT_DOUBLE_EQ(back.m_evInterval, 0.333333);
    EXPECT_TRUE(back.m_isAutoCrop);
    EXPECT_EQ(back.m_brushSize, 55);
}

TEST_F(SettingArchiveTest, StoredTextsConvertAsTheirTypesSay)
{
    SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
    SettingArchive top = builder.bulid(QString());
    EXPECT_EQ(top.archiveGroup(), "");
    QSettings raw;
    raw.setValue("MergeOpt/IsAutoCrop", "true");
    raw.setValue("MergeOpt/BrushSize", "big");
    raw.setValue("MergeOpt/EVInterval", "n/a");
    raw.sync();

    SettingsArchiveBuilder again("Moxlet", "Zandrel HDR");
    SettingArchive archive = again.bulid("MergeOpt");
    MergeUserOptData options;
    options.m_isAutoCrop = true;
    options << archive;
    EXPECT_FALSE(options.m_isAutoCrop);  // only "1" is true
    EXPECT_EQ(options.m_brushSize, 0);
    EXPECT_EQ(options.m_evInterval, 0.0);
}

TEST_F(SettingArchiveTest, MissingRequiredValueAndNullStoreThrow)
{
    SettingsArchiveBuilder builder("Moxlet", "Zandrel HDR");
    SettingArchive archive = builder.bulid("MergeOpt");
    int value = 5;
    DataContractAttributes required;
    required.m_name = "Missing";
    required.m_flags = DataContractConstants::Required;
    try {
        archive >> DataContract<0, int&>(required, value);
        FAIL();
    } catch (InvalidArgumentException const& e) {
        EXPECT_EQ(e.message(), "There is no corresponding parameters.");
    }
    DataContractAttributes optional;
    optional.m_name = "Missing";
    archive >> DataContract<0, int&>(optional, value);
    EXPECT_EQ(value, 5);

    SettingArchive null(nullptr);
    EXPECT_FALSE(null.isValid());
    for (auto&& use : {std::function<void()>([&] { null << DataConstractHelper::create("a", 1); }),
                       std::function<void()>([&] { null >> DataContract<0, int&>(optional, value); })}) {
        try {
            use();
            FAIL();
        } catch (InvalidArgumentException const& e) {
            EXPECT_EQ(e.message(), "QSetting is null.");
        }
    }
}

} // namespace

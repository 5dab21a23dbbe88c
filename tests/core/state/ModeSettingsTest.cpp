// The view modes' panel layouts: their defaults for the area they are made
// for, their stored form, and what loading makes of stored lists that are
// missing, of another version, malformed or with a collapsed viewer.
#include "core/state/Globals.h"
#include "core/state/ModeSettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ModeSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        ModeSettings::installSizeSource([this] { return m_area; });
    }
    void TearDown() override { ModeSettings::installSizeSource(nullptr); }

    static QStringList list(std::initializer_list<const char*> entries)
    {
        QStringList out;
        for (const char* each : entries)
            out << QLatin1String(each);
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    QSize m_area{1024, 600};
    ModeSettings m_records[ModeSettings::kModeCount];
};

TEST_F(ModeSettingsTest, DefaultsFollowTheTableAndTheArea)
{
    // By mode: layout, spare, placement, hidden.
    const struct
    {
        int layout, spare;
        int placement[3];
        bool hidden[3];
    } table[] = {
        {1, 1, {2, 1, 0}, {true, true, false}},  {3, 3, {0, 1, 2}, {false, false, false}},
        {3, 0, {0, 1, 2}, {true, false, false}}, {1, 1, {0, 1, 0}, {true, true, false}},
        {2, 1, {2, 1, 0}, {true, true, false}},  {0, 1, {0, 1, 2}, {false, false, false}},
        {3, 1, {0, 1, 2}, {true, false, false}}, {1, 1, {0, 1, 0}, {true, true, false}},
    };
    const struct
    {
        QSize area;
        QSize size;
        int w75;
    } areas[] = {{{1024, 600}, {768, 480}, 768}, {{1920, 1080}, {1440, 864}, 1440}, {{1001, 999}, {750, 799}, 750}};
    for (const auto& a : areas) {
        m_area = a.area;
        for (int m = 0; m < ModeSettings::kModeCount; ++m) {
            SCOPED_TRACE(testing::Message() << a.area.width() << "x" << a.area.height() << " mode " << m);
            ModeSettings record;
            record.loadDefaultConfig(m);
            EXPECT_EQ(record.mode, m);
            EXPECT_EQ(record.layout, table[m].layout);
            EXPECT_EQ(record.spare, table[m].spare);
            EXPECT_EQ(record.size, a.size);
            for (int panel = 0; panel < 3; ++panel) {
                EXPECT_EQ(record.panelPlacement[panel], table[m].placement[panel]) << "panel " << panel;
                EXPECT_EQ(record.panelHidden[panel], table[m].hidden[panel]) << "panel " << panel;
            }
            QList<int> outer{100, 100};
            QList<int> inner{100, 100};
            if (m == 1 || m == 5)
                outer = {100, a.w75};
            if (m == 1)
                inner = {a.w75, 150};
            if (m == 5)
                inner = {150, a.w75};
            if (m == 2 || m == 6) {
                outer = {100, 620};
                inner = {380, 100};
            }
            if (m == 7)
                inner = {400, 100};
            EXPECT_EQ(record.outerSizes, outer);
            EXPECT_EQ(record.innerSizes, inner);
        }
    }
}

TEST_F(ModeSettingsTest, StoredListsLoadOrFallBackToTheDefaults)
{
    const struct
    {
        const char* name;
        int mode;
        QStringList stored; // empty: key missing
        bool defaults;
        QList<int> inner;
    } cases[] = {
        {"missing", 1, {}, true, {}},
        {"version 2", 5, list({"2", "0", "1", "640", "480", "0", "0", "1", "0", "2", "0", "10", "20", "30"}), true, {}},
        {"version x", 2, list({"x", "0", "1", "640", "480", "0", "0", "1", "0", "2", "0", "10", "20", "30"}), true, {}},
        {"collapsed viewer, mode 1", 1, list({"1", "3", "3", "640", "480", "0", "0", "1", "0", "2", "0", "100", "500", "600", "0"}),
         false, {600, 600}},
        {"collapsed viewer, mode 5", 5, list({"1", "0", "1", "640", "480", "0", "0", "1", "0", "2", "0", "100", "500", "0", "0", "300"}),
         false, {300, 300}},
        {"collapsed thumbnails, mode 1", 1, list({"1", "3", "3", "640", "480", "0", "0", "1", "0", "2", "0", "100", "500", "0", "600"}),
         false, {0, 600}},
        {"collapsed viewer, mode 2 kept", 2, list({"1", "3", "0", "640", "480", "0", "1", "1", "0", "2", "0", "100", "500", "600", "0"}),
         false, {600, 0}},
        {"all collapsed, mode 1", 1, list({"1", "3", "3", "640", "480", "0", "0", "1", "0", "2", "0", "100", "500", "0", "0"}),
         false, {}},
        {"at most three inner sizes", 6, list({"1", "3", "1", "640", "480", "0", "1", "1", "0", "2", "0", "100", "500", "1", "2", "3", "4"}),
         false, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings->clear();
        if (!c.stored.isEmpty())
            m_settings->setValue(ModeSettings::key(c.mode), c.stored);
        ModeSettings::loadAll(*m_settings, m_records);
        const ModeSettings& record = m_records[c.mode];
        ModeSettings defaults;
        defaults.loadDefaultConfig(c.mode);
        if (c.defaults) {
            EXPECT_EQ(record.layout, defaults.layout);
            EXPECT_EQ(record.size, defaults.size);
            EXPECT_EQ(record.outerSizes, defaults.outerSizes);
            EXPECT_EQ(record.innerSizes, defaults.innerSizes);
        } else {
            EXPECT_EQ(record.size, QSize(640, 480));
            EXPECT_EQ(record.outerSizes, QList<int>({100, 500}));
            EXPECT_EQ(record.innerSizes, c.inner);
        }
        EXPECT_EQ(record.mode, c.mode);
    }
}

TEST_F(ModeSettingsTest, WordsAndMissingEntriesReadAsZero)
{
    m_settings->setValue(ModeSettings::key(3), list({"1", "one", "2", "640", "x", "1", "7"}));
    ModeSettings::loadAll(*m_settings, m_records);
    const ModeSettings& record = m_records[3];
    EXPECT_EQ(record.layout, 0);
    EXPECT_EQ(record.spare, 2);
    EXPECT_EQ(record.size, QSize(640, 0));
    EXPECT_EQ(record.panelPlacement[0], 1);
    EXPECT_TRUE(record.panelHidden[0]);
    EXPECT_EQ(record.panelPlacement[1], 0);
    EXPECT_FALSE(record.panelHidden[1]);
    EXPECT_EQ(record.outerSizes, QList<int>({0, 0}));
    EXPECT_TRUE(record.innerSizes.isEmpty());
}

TEST_F(ModeSettingsTest, SavedRecordsLoadBackAsTheyWere)
{
    ModeSettings::loadAll(*m_settings, m_records);
    for (int m = 0; m < ModeSettings::kModeCount; ++m) {
        ModeSettings& record = m_records[m];
        record.layout = (m + 1) % 4;
        record.spare = 10 + m;
        record.size = QSize(300 + m, 200 + m);
        record.outerSizes = {50 + m, 700 - m};
        record.innerSizes = QList<int>({400 + m, 100 + m, 7}).mid(0, 1 + m % 3);
        for (int panel = 0; panel < 3; ++panel) {
            record.panelPlacement[panel] = (panel + m) % 3;
            record.panelHidden[panel] = (panel + m) % 2 != 0;
        }
    }
    ModeSettings::saveAll(*m_settings, m_records);
    EXPECT_EQ(m_settings->value(ModeSettings::key(2)).toStringList(),
              list({"1", "3", "12", "302", "202", "2", "0", "0", "1", "1", "0", "52", "698", "402", "102", "7"}));

    ModeSettings loaded[ModeSettings::kModeCount];
    ModeSettings::loadAll(*m_settings, loaded);
    for (int m = 0; m < ModeSettings::kModeCount; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(loaded[m].mode, m);
        EXPECT_EQ(loaded[m].layout, m_records[m].layout);
        EXPECT_EQ(loaded[m].spare, m_records[m].spare);
        EXPECT_EQ(loaded[m].size, m_records[m].size);
        EXPECT_EQ(loaded[m].outerSizes, m_records[m].outerSizes);
        EXPECT_EQ(loaded[m].innerSizes, m_records[m].innerSizes);
        for (int panel = 0; panel < 3; ++panel) {
            EXPECT_EQ(loaded[m].panelPlacement[panel], m_records[m].panelPlacement[panel]);
            EXPECT_EQ(loaded[m].panelHidden[panel], m_records[m].panelHidden[panel]);
        }
    }
}

TEST_F(ModeSettingsTest, RecordsNeverLoadedAreNotWritten)
{
    m_settings->setValue(ModeSettings::key(4), list({"1", "2", "1", "640", "480"}));
    ModeSettings fresh[ModeSettings::kModeCount];
    EXPECT_FALSE(fresh[4].isLoaded());
    EXPECT_EQ(fresh[4].mode, -1);
    EXPECT_EQ(fresh[4].layout, -1);
    fresh[1].loadDefaultConfig(1);
    ModeSettings::saveAll(*m_settings, fresh);
    EXPECT_EQ(m_settings->value(ModeSettings::key(4)).toStringList(), list({"1", "2", "1", "640", "480"}));
    EXPECT_TRUE(m_settings->contains(ModeSettings::key(1)));
    EXPECT_FALSE(m_settings->contains(ModeSettings::key(0)));
}

TEST_F(ModeSettingsTest, TheApplicationStateWritesItsRecordsWhenItGoes)
{
    QStandardPaths::setTestModeEnabled(true);
    {
        Globals state;
        Globals* before = globals;
        globals = &state;
        state.settings.remove(ModeSettings::key(6));
        ModeSettings::loadAllModes();
        state.modeSettings[6].innerSizes = {123, 45};
        globals = before;
    }
    Globals again;
    const QStringList stored = again.settings.value(ModeSettings::key(6)).toStringList();
    ASSERT_GE(stored.size(), 15);
    EXPECT_EQ(stored.mid(13), list({"123", "45"}));
    for (int m = 0; m < ModeSettings::kModeCount; ++m)
        again.settings.remove(ModeSettings::key(m));
}

} // namespace

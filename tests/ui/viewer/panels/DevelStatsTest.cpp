// The raw statistics of catalogued DNGs, measured against LibRaw's reading
// of the same files, and the panel that shows them.
#include "DngTestWriter.h"
#include "UiTestSupport.h"
#include "ViewerFixture.h"
#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "ui/viewer/panels/DSModel.h"
#include "ui/viewer/panels/DevelStats.h"

#include <libraw/libraw.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

QByteArray statsDng(int width, int height, std::vector<quint8> cfa, int bits, unsigned seed)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(width, height);
    options.cfaPattern = std::move(cfa);
    options.bits = bits;
    options.samples = dngtest::testSamples(width, height, bits, seed);
    return dngtest::dngBytes(options);
}

// Min, max, upper median and average of each set, from LibRaw's raw image
// of the file: samples on the decoders' 14-bit scale, the table's values
// moved back to the sensor's depth where that is at most 14 bits.
std::array<std::array<int, 4>, 6> libRawStatistics(const QString& path, const DSModel::Area& a, int bits)
{
    std::array<std::array<int, 4>, 6> table{};
    LibRaw raw;
    if (raw.open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS ||
        !raw.imgdata.rawdata.raw_image) {
        ADD_FAILURE() << "LibRaw cannot read " << path.toStdString();
        return table;
    }
    const int pitch = int(raw.imgdata.rawdata.sizes.raw_pitch / 2);
    std::array<std::vector<int>, 6> sets;
    for (int y = a.rowStart; y < a.rowStart + a.height; ++y) {
        // Greens of the rows that hold red are "G1".
        const bool redRow = raw.COLOR(y, 0) == 0 || raw.COLOR(y, 1) == 0;
        for (int x = a.colStart; x < a.colStart + a.width; ++x) {
            const int sample = raw.imgdata.rawdata.raw_image[y * pitch + x];
            const int v = bits > 14 ? sample >> (bits - 14) : sample << (14 - bits);
            const int c = raw.COLOR(y, x);
            const int set = c == 0 ? 0 : c == 2 ? 3 : redRow ? 1 : 2;
            sets[size_t(set)].push_back(v);
            if (set == 1 || set == 2)
                sets[4].push_back(v);
            sets[5].push_back(v);
        }
    }
    for (size_t s = 0; s < 6; ++s) {
        std::vector<int>& v = sets[s];
        std::sort(v.begin(), v.end());
        const int shift = std::max(0, 14 - bits);
        long long sum = 0;
        for (int each : v)
            sum += each;
        table[s] = {v.front() >> shift, v.back() >> shift, v[v.size() / 2] >> shift, int(sum / (long long)v.size()) >> shift};
    }
    return table;
}

class DevelStatsTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // Measured as the series measures: the data as the sensor gave it.
        globals->blackSub = false;
        globals->inputScale = false;
        globals->applyGains = false;
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(Version());
        ViewerFixture::TearDown();
    }
    uitest::FakeRunner m_runner;
};

} // namespace

TEST_F(DevelStatsTest, AreaOfTheCentreBand)
{
    const struct
    {
        int w, h;
        bool center;
        DSModel::Area a;
    } cases[] = {
        {4000, 3000, true, {1000, 1000, 1000, 752}},
        {4000, 3000, false, {0, 0, 4000, 3000}},
        // Four times as wide as high: the rows start a quarter down.
        {4000, 1000, true, {248, 1000, 1000, 252}},
        {6000, 4000, true, {1500, 1500, 1500, 1000}},
    };
    for (const auto& c : cases) {
        const DSModel::Area a = DSModel::area(c.w, c.h, c.center);
        EXPECT_EQ(a.rowStart, c.a.rowStart) << c.w << "x" << c.h;
        EXPECT_EQ(a.colStart, c.a.colStart) << c.w << "x" << c.h;
        EXPECT_EQ(a.width, c.a.width) << c.w << "x" << c.h;
        EXPECT_EQ(a.height, c.a.height) << c.w << "x" << c.h;
    }
    // Whatever the shape, the band lies inside the sensor.
    std::mt19937 random(156);
    for (int i = 0; i < 2000; ++i) {
        const int w = 8 + int(random() % 12000), h = 8 + int(random() % 12000);
        const DSModel::Area a = DSModel::area(w, h, true);
        ASSERT_LE(a.colStart + a.width, w) << w << "x" << h;
        ASSERT_LE(a.rowStart + a.height, h) << w << "x" << h;
        ASSERT_GE(a.width, 2);
        ASSERT_GE(a.height, 2);
    }
}

TEST_F(DevelStatsTest, RowFromSamplesShiftsTo14Bits)
{
    DSModel model;
    QVector<unsigned short> samples{16, 4, 12, 8};
    model.calculate(samples, 2);
    // Min 4, max 16, upper median 12, average 10, at 12 bits shifted by 2.
    EXPECT_EQ(model.value(2, 0), 1);
    EXPECT_EQ(model.value(2, 1), 4);
    EXPECT_EQ(model.value(2, 2), 3);
    EXPECT_EQ(model.value(2, 3), 2);
    EXPECT_EQ(model.data(model.index(2, 2)).toInt(), 3);
    EXPECT_FALSE(model.data(model.index(2, 2), Qt::EditRole).isValid());
    EXPECT_EQ(model.headerData(4, Qt::Vertical).toString(), QStringLiteral("G*"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Med"));
}

// Every red position, the centre band and the whole frame, a wide sensor
// and a 12-bit one: the table is LibRaw's statistics of the file.
TEST_F(DevelStatsTest, StatisticsMatchLibRawForEveryFilterPhase)
{
    const struct
    {
        std::vector<quint8> cfa;
        int w, h, bits;
        bool center;
    } cases[] = {
        {{0, 1, 1, 2}, 64, 40, 16, true},  {{1, 0, 2, 1}, 64, 40, 16, true}, {{1, 2, 0, 1}, 64, 40, 16, false},
        {{2, 1, 1, 0}, 64, 40, 16, true},  {{0, 1, 1, 2}, 160, 40, 16, true}, {{1, 0, 2, 1}, 64, 40, 12, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("stats%1.dng").arg(n);
        const Version v = catalogued(name, statsDng(c.w, c.h, c.cfa, c.bits, unsigned(40 + n)));
        ++n;
        ASSERT_TRUE(v) << n;
        DSModel model;
        model.setVersion(v);
        ASSERT_TRUE(model.calculate(c.center, DbID(), nullptr, 0)) << n;
        EXPECT_EQ(model.bitDepth(), c.bits) << n;
        const auto expected = libRawStatistics(imagePath(name), DSModel::area(c.w, c.h, c.center), c.bits);
        for (int set = 0; set < 6; ++set)
            for (int m = 0; m < 4; ++m)
                EXPECT_EQ(model.value(set, m), expected[size_t(set)][size_t(m)])
                    << "case " << n << " set " << set << " measure " << m;
    }
}

// Nothing to measure leaves the table as it was: no version, and a master
// whose file no camera reader takes.
TEST_F(DevelStatsTest, NoVersionOrNoReaderMeasuresNothing)
{
    DSModel model;
    QVector<unsigned short> samples{400, 800};
    model.calculate(samples, 0);
    EXPECT_FALSE(model.calculate(true, DbID(), nullptr, 0));
    testsupport::LogCapture log;
    for (const char* name : {"broken.dng", "notes.xyz"}) {
        const Version broken = versionOf(QLatin1String(name), QByteArray(4096, '\0'));
        ASSERT_TRUE(broken) << name;
        model.setVersion(broken);
        EXPECT_FALSE(model.calculate(true, DbID(), nullptr, 0)) << name;
    }
    EXPECT_EQ(log.count(QStringLiteral("DSModel::calculate() - the raw data did not decode")), 1);
    EXPECT_EQ(log.count(QStringLiteral("DSModel::calculate() - the version has no camera reader")), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(model.value(0, 0), 100);
    EXPECT_EQ(model.value(0, 1), 200);
    EXPECT_EQ(DevelStats::isoOf(Version()), 0);
}

// The panel: buttons only with a hot version, the switches write the
// shared flags, and a series of two versions with the same ISO lists the
// second, with the flags put back afterwards.
TEST_F(DevelStatsTest, PanelFollowsTheHotVersionAndRunsASeries)
{
    DevelStats panel;
    EXPECT_FALSE(panel.calculateButton->isEnabled());
    EXPECT_FALSE(panel.calcSeries->isEnabled());
    EXPECT_FALSE(panel.blackSub->isChecked());

    const Version first = catalogued(QStringLiteral("first.dng"), statsDng(64, 40, {0, 1, 1, 2}, 16, 3));
    const Version second = catalogued(QStringLiteral("second.dng"), statsDng(64, 40, {0, 1, 1, 2}, 16, 9));
    ASSERT_TRUE(first && second);
    Commander::instance()->setHotness(first);
    EXPECT_TRUE(panel.calculateButton->isEnabled());
    EXPECT_EQ(panel.isoLabel->text(), QStringLiteral("Iso: %1").arg(DevelStats::isoOf(first)));

    panel.blackSub->setChecked(true);
    EXPECT_TRUE(globals->blackSub.load());
    panel.chkHighlightRecovery->setChecked(false);
    EXPECT_FALSE(globals->hrON);
    EXPECT_FALSE(globals->settings.value(QStringLiteral("/Preferences/Devel/hrON")).toBool());
    panel.processCenter->setChecked(false);
    EXPECT_FALSE(globals->settings.value(QStringLiteral("/DevelSettings/processCenter")).toBool());

    panel.setSelectionSource([] { return QList<DbID>(); });
    panel.calcSeries->click();
    EXPECT_EQ(panel.lblSeries->text(), QStringLiteral("\"\""));

    panel.setSelectionSource([&] { return QList<DbID>{first->id(), second->id()}; });
    panel.calcSeries->click();
    DSModel alone;
    alone.setVersion(second);
    globals->blackSub = false;
    ASSERT_TRUE(alone.calculate(false, DbID(), nullptr, 0));
    globals->blackSub = true;
    EXPECT_EQ(panel.lblSeries->text(),
              QStringLiteral("\"%1,%2 \"").arg(DevelStats::isoOf(second)).arg(alone.value(4, 2)));
    EXPECT_TRUE(globals->blackSub.load());
    EXPECT_FALSE(globals->hrON);

    // Cancel ends the series after the version under way, flags restored.
    panel.setSelectionSource([&] {
        if (auto* progress = panel.findChild<QProgressDialog*>())
            progress->cancel();
        return QList<DbID>{first->id(), second->id()};
    });
    globals->blackSub = true;
    panel.calcSeries->click();
    DSModel firstAlone;
    firstAlone.setVersion(first);
    globals->blackSub = false;
    ASSERT_TRUE(firstAlone.calculate(false, DbID(), nullptr, 0));
    globals->blackSub = true;
    ASSERT_NE(firstAlone.value(4, 2), alone.value(4, 2));
    EXPECT_EQ(panel.lblSeries->text(),
              QStringLiteral("\"%1,%2 \"").arg(DevelStats::isoOf(first)).arg(firstAlone.value(4, 2)));
    EXPECT_TRUE(globals->blackSub.load());

    // "Calculate" measures the hot version over the whole frame, as asked.
    panel.blackSub->setChecked(false);
    panel.calculateButton->click();
    DSModel hot;
    hot.setVersion(first);
    ASSERT_TRUE(hot.calculate(false, DbID(), nullptr, 0));
    for (int set = 0; set < 6; ++set)
        EXPECT_EQ(panel.model()->value(set, 2), hot.value(set, 2)) << set;
    EXPECT_NE(hot.value(5, 2), alone.value(5, 2));
    panel.resize(540, 380);
    uitest::saveScreenshot(panel, QStringLiteral("devel-stats"));

    Commander::instance()->setHotness(Version());
    EXPECT_FALSE(panel.calcSeries->isEnabled());
}

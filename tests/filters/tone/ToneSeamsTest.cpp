// Every tone and detail stage in pipe order over a 1000×700 image with a
// masked adjustment layer: tiles of 256, 512 and one covering the image,
// rendered on all workers at once, and the same render in child processes
// with 1, 2 and 8 cpu workers, must give the very same pixels.
#include "filters/color/ColorFilter.h"
#include "filters/tone/CurveTableCache.h"
#include "filters/tone/CurvesFilter.h"
#include "filters/tone/ExposureFilter.h"
#include "filters/tone/FillLightFilter.h"
#include "filters/color/SelectiveColorFilter.h"
#include "filters/detail/SharpenFilter.h"
#include "filters/detail/USMFilter.h"

#include "image/TileSize.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/TileStack.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/memory/MemoryManager.h"

#include "FilterTestSupport.h"
#include "../ToneTestSupport.h"
#include "RawPipeSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

using namespace filtertest;
using namespace tonetest;

namespace {

const QSize kImage(1000, 700);
const char kOutputVariable[] = "ZANDREL_TONE_SEAMS_OUT";

int toneSeamsScene(int x, int y, int c)
{
    const int disc = (x - 400) * (x - 400) + (y - 300) * (y - 300) < 150 * 150 ? 22000 : 0;
    const int texture = ((x * 13 + y * 7 + c * 3) % 17) * 180;
    const int bars = (x / 40) % 2 ? 6000 : 0;
    return std::clamp(3000 + x * 20 + y * 30 + c * 4000 + disc + texture + bars - (c == 2 ? y * 20 : 0), 0, 65535);
}

// A soft diagonal mask from the pixel's place in the image.
class GradientRegion : public SettingsRegion
{
public:
    GradientRegion() : SettingsRegion(RegionType(1)) {}
    int xmpVersion() const override { return 1; }
    QString toString() const override { return QString(); }
    bool fromString(QString) override { return false; }
    bool operator==(const SettingsRegion&) const override { return false; }
    void applyTransform(const QTransform&) override {}
    SettingsRegion* duplicate() const override { return new GradientRegion(*this); }
    bool alphaInTile(StackTile&, SettingsLayer*, const PipeSettings&) override { return true; }
    bool renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings&, bool, SettingsLayer*) override
    {
        for (int y = -alpha->padRows; y < alpha->height + alpha->padRows; ++y)
            for (int x = -alpha->padColumns; x < alpha->width + alpha->padColumns; ++x) {
                const int d = (tile.x() + x) + (tile.y() + y) - 700;
                *reinterpret_cast<quint16*>(alpha->origin8 + qint64(y) * alpha->rowBytes + qint64(x) * 2) =
                    quint16(std::clamp(d * 200, 0, 65535));
            }
        return true;
    }
};

void setCurve(OptionList* options, int row, std::initializer_list<int> xs, std::initializer_list<int> ys,
              double gamma)
{
    bool ok = false;
    auto n = qvariant_cast<int2Array>(options->getVariant(FactoryOption::curves_m_cn, 0, ok));
    auto cx = qvariant_cast<int2Array>(options->getVariant(FactoryOption::curves_m_cx, 0, ok));
    auto cy = qvariant_cast<int2Array>(options->getVariant(FactoryOption::curves_m_cy, 0, ok));
    auto g = qvariant_cast<float2Array>(options->getVariant(FactoryOption::curves_m_imid, 0, ok));
    n.set(0, row, quint16(xs.size()));
    int k = 0;
    for (int v : xs)
        cx.set(k++, row, quint16(v));
    k = 0;
    for (int v : ys)
        cy.set(k++, row, quint16(v));
    g.set(0, row, gamma);
    options->setBool(FactoryOption::curveson, 0, true, false);
    options->setVariant(FactoryOption::curves_m_cn, 0, QVariant::fromValue(n), false);
    options->setVariant(FactoryOption::curves_m_cx, 0, QVariant::fromValue(cx), false);
    options->setVariant(FactoryOption::curves_m_cy, 0, QVariant::fromValue(cy), false);
    options->setVariant(FactoryOption::curves_m_imid, 0, QVariant::fromValue(g), false);
}

class SeamsVersion : public PipeVersion
{
public:
    SeamsVersion() : m_reader(new ReaderAsset(&m_fake)) {}
    QString cameraName() const override { return QStringLiteral("Other"); }
    BaseAssetPtr cameraReader() const override { return m_reader; }
    CurveTableCache* curveTables() override { return &m_curves; }
    ProcessingSettings* processingSettingsAcquire() override
    {
        auto settings = developSettings();
        OptionList* base = settings->layerByID(0)->options;
        base->setDouble(FactoryOption::exposureval, 0, 0.3, false);
        base->setDouble(FactoryOption::fillamount, 0, 0.8, false);
        base->setDouble(FactoryOption::fillrange, 0, 0.3, false);
        base->setBool(FactoryOption::lc_enabled, 0, true, false);
        base->setInt(FactoryOption::lc_radius, 0, 30, false);
        base->setInt(FactoryOption::lc_strength, 0, 40, false);
        base->setBool(FactoryOption::sharpenon, 0, true, false);
        base->setInt(FactoryOption::newsharpen, 0, 120, false);
        base->setInt(FactoryOption::sharpensense, 0, 2, false);
        base->setInt(FactoryOption::sat, 0, 20, false);
        base->setInt(FactoryOption::hue, 0, 10, false);
        CSelectiveColorData bands;
        bands.bands[2].hue = 15;
        bands.bands[4].lum = 40;
        base->setString(FactoryOption::selective_color, 0, bands.data(), false);
        setCurve(base, 0, {0, 20000, 65535}, {0, 26000, 65535}, 0.9);

        auto* options = new OptionList(true);
        options->setDouble(FactoryOption::exposureval, 0, -0.5, false);
        options->setDouble(FactoryOption::fillamount, 0, 1.2, false);
        options->setBool(FactoryOption::sharpenon, 0, true, false);
        options->setInt(FactoryOption::newsharpen, 0, 200, false);
        options->setInt(FactoryOption::sharpensense, 0, 0, false);
        options->setInt(FactoryOption::red, 0, 30, false);
        options->setBool(FactoryOption::useHSL, 0, true, false);
        bands.bands[0].sat = -40;
        options->setString(FactoryOption::selective_color, 0, bands.data(), false);
        setCurve(options, 2, {0, 30000, 65535}, {0, 22000, 65535}, 1.0);
        QMap<int, SettingsRegion*> regions;
        auto* region = new GradientRegion;
        region->regionid = 1;
        region->regionpos = 0;
        regions.insert(1, region);
        settings->addLayer(new SettingsLayer(options, regions));
        return settings.release();
    }
    void processingSettingsRelease(ProcessingSettings* settings) override { delete settings; }

private:
    FakeReader m_fake;
    BaseAssetPtr m_reader;
    CurveTableCache m_curves;
};

struct ToneSeamsTileGeometry
{
    explicit ToneSeamsTileGeometry(int side) : m_width(TileSize::s_width), m_height(TileSize::s_height)
    {
        TileSize::s_width = TileSize::s_height = side;
    }
    ~ToneSeamsTileGeometry()
    {
        TileSize::s_width = m_width;
        TileSize::s_height = m_height;
    }
    int m_width, m_height;
};

// The image, three samples a pixel, after every stage, tiles of `side`.
std::vector<quint16> toneSeamsRender(int side)
{
    MemoryManager::instance();
    ToneSeamsTileGeometry geometry(side);
    static SeamsVersion& version = *new SeamsVersion; // outlives stacks the allocator keeps
    // Never deleted: a stack released to its allocator may outlive this
    // call and still name its pipeline's stages.
    auto* pipeline = new ImagePipeline;
    for (PipeFilter* stage : std::initializer_list<PipeFilter*>{
             new ToneFunctionSource(kImage, toneSeamsScene), new ExposureFilter, new FillLightFilter, new USMFilter, new SharpenFilter,
             new ColorFilter, new SelectiveColorFilter, new CurvesFilter})
        pipeline->addFilter(stage, ImagePipeline::eEnd, QString());
    pipeline->numberSteps();
    AssetPtr<TileStack> stack(new TileStack(*pipeline, nullptr, &version, 0, false));
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), kImage));
    renderTiles(tiles);
    std::vector<quint16> image(size_t(kImage.width()) * size_t(kImage.height()) * 3);
    for (const AssetPtr<StackTile>& tile : tiles) {
        EXPECT_EQ(tile->status(), 0);
        BImage* out = tile->image();
        if (!out)
            continue;
        for (int y = 0; y < side && tile->y() + y < kImage.height(); ++y)
            for (int x = 0; x < side && tile->x() + x < kImage.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    image[(size_t(tile->y() + y) * size_t(kImage.width()) + size_t(tile->x() + x)) * 3
                          + size_t(c)] = sample(*out, x, y, c);
    }
    return image;
}

int differences(const std::vector<quint16>& a, const std::vector<quint16>& b)
{
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += a[i] != b[i];
    return count + int(a.size() != b.size());
}

} // namespace

TEST(ToneSeams, WriteImage)
{
    const QByteArray path = qgetenv(kOutputVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "run by AllStagesAgreeAcrossTileSizesAndWorkers";
    const std::vector<quint16> image = toneSeamsRender(512);
    QFile file(QString::fromLocal8Bit(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size() * 2));
}

TEST(ToneSeams, AllStagesAgreeAcrossTileSizesAndWorkers)
{
    const std::vector<quint16> reference = toneSeamsRender(256);
    // The stages did change the image.
    int changed = 0;
    for (int y = 0; y < kImage.height(); y += 7)
        for (int x = 0; x < kImage.width(); x += 5)
            changed += reference[(size_t(y) * size_t(kImage.width()) + size_t(x)) * 3] != toneSeamsScene(x, y, 0);
    EXPECT_GT(changed, 10000);
    EXPECT_EQ(differences(toneSeamsRender(512), reference), 0) << "tiles of 512";
    EXPECT_EQ(differences(toneSeamsRender(1024), reference), 0) << "one tile";

    QTemporaryDir folder;
    for (int cores : {1, 2, 8}) {
        const QString path = folder.filePath(QStringLiteral("cores%1").arg(cores));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORES"), QString::number(cores));
        environment.insert(QString::fromLatin1(kOutputVariable), path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ToneSeams.WriteImage")});
        ASSERT_TRUE(child.waitForFinished(120000)) << cores;
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << cores;
        const QByteArray bytes = file.readAll();
        std::vector<quint16> image(size_t(bytes.size()) / 2);
        memcpy(image.data(), bytes.constData(), image.size() * 2);
        EXPECT_EQ(differences(image, reference), 0) << cores << " workers";
    }
}

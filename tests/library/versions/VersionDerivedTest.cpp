// What a version derives for the pipe: histogram, analyses, exposure tables,
// the shared noise-engine key, the crop rectangle, and the crop that follows
// a rotation sent through the version.
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "cameras/base/CameraReader.h"
#include "filters/tone/ExposureLutAsset.h"
#include "filters/base/HistogramAsset.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/CropFollowsRotation.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "settings/MetaBrowse.h"
#include "settings/Settings.h"
#include "tasks/threads/ResourceManager.h"

namespace {

class VersionDerivedTest : public VersionFixture
{
protected:
    void TearDown() override
    {
        VersionAsset::installChild(VersionAsset::PerfectlyClearSlot, {});
        VersionAsset::installChild(VersionAsset::PerfectlyClearFlagSlot, {});
        VersionFixture::TearDown();
    }
    static void change(const Version& v, const std::function<void(OptionList&)>& set)
    {
        Settings settings(true);
        set(*settings.layerByID(0)->options);
        v->settingsAsset()->changeSettings(&settings);
        tasktest::drainNotifications();
    }
};

TEST_F(VersionDerivedTest, OneAnalysisPerKindAndTheHistogramBeforeAutoLevels)
{
    for (bool cropped : {true, false})
        VersionAsset::installChild(cropped ? VersionAsset::PerfectlyClearSlot : VersionAsset::PerfectlyClearFlagSlot,
                                   [cropped](const AssetPtr<VersionAsset>& v) -> Asset* {
                                       auto* analysis = new ReadyChild(v, tasktest::plainAllocator());
                                       analysis->tag = cropped ? 1 : 0;
                                       return analysis;
                                   });
    const Version v = readyJpegVersion();
    const BaseAssetPtr cropped = v->perfectlyClear();
    EXPECT_EQ(v->perfectlyClear(true), cropped);
    EXPECT_NE(v->perfectlyClear(false), cropped);
    EXPECT_EQ(static_cast<ReadyChild*>(cropped.get())->tag, 1);
    EXPECT_EQ(static_cast<ReadyChild*>(v->perfectlyClear(false).get())->tag, 0);

    const AssetPtr<HistogramAsset> histogram(v->autoLevelHistogram());
    ASSERT_TRUE(histogram);
    EXPECT_EQ(v->autoLevelHistogram(), BaseAssetPtr(histogram));
    EXPECT_EQ(histogram->mip(), 4);
    EXPECT_EQ(histogram->step() + 1, Pipe::instance()->pipeline()->step(QStringLiteral("AutoLevel")));
}

TEST_F(VersionDerivedTest, NoiseEngineKeysShareByMasterAndVariant)
{
    VersionAsset v(AssetPtr<ImageMasterAsset>(), Asset::s_allocator);
    v.versionItem.masterID = DbID(2, 17);
    EXPECT_EQ(v.noiseEngineKey(0, 3, 0), QStringLiteral("auto:2:17:0:0:3"));
    EXPECT_EQ(v.noiseEngineKey(1, 4, -2), QStringLiteral("auto:2:17:-2:1:4"));
    VersionAsset sibling(AssetPtr<ImageMasterAsset>(), Asset::s_allocator);
    sibling.versionItem.masterID = DbID(2, 17);
    EXPECT_EQ(sibling.noiseEngineKey(0, 3, 0), v.noiseEngineKey(0, 3, 0));
    EXPECT_NE(sibling.noiseEngineKey(0, 3, 1), v.noiseEngineKey(0, 3, 0));
}

TEST_F(VersionDerivedTest, ExposureTablesFollowTheirLayersInputs)
{
    const Version v = readyJpegVersion();
    const Master m(v->imageMaster());
    const AssetPtr<CameraReaderAsset> readerAsset = m->cameraReaderAsset();
    const CameraReader* reader = readerAsset->cameraReader();
    ASSERT_TRUE(reader);
    SettingsLayer base(new OptionList(true), *new QMap<int, SettingsRegion*>());
    base.layerId = 0;
    SettingsLayer upper(new OptionList(true), *new QMap<int, SettingsRegion*>());
    upper.layerId = 1;

    EXPECT_FALSE(v->exposureLut(&base, nullptr, false));
    EXPECT_FALSE(v->exposureLut(nullptr, reader, false));
    const BaseAssetPtr first = v->exposureLut(&base, reader, false);
    const BaseAssetPtr other = v->exposureLut(&upper, reader, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(v->exposureLut(&base, reader, false), first);
    base.options->setDouble(QStringLiteral("exposureval"), 0, 1.5);
    EXPECT_NE(v->exposureLut(&base, reader, false), first);
    EXPECT_EQ(v->exposureLut(&upper, reader, false), other);
}

TEST_F(VersionDerivedTest, CropRectangleAndTheCropFollowingARotation)
{
    const Version v = readyJpegVersion();
    const QSize full = v->masterFullSize();
    ASSERT_TRUE(full.isValid());
    EXPECT_EQ(v->cropRect(), QRect(QPoint(0, 0), full));

    // Rotating sends the crop options along in the same change.
    change(v, [](OptionList& o) {
        o.setDouble(QStringLiteral("cropwidth"), 0, 3);
        o.setDouble(QStringLiteral("cropheight"), 0, 2);
    });
    OptionList rotation(true);
    rotation.setDouble(QStringLiteral("rotateangle"), 0, 10.0);
    v->doDependencies(&rotation);
    EXPECT_TRUE(rotation.getBool(QStringLiteral("cropon")));
    ProcessingSettings* now = v->processingSettingsAcquire();
    OptionList expected(true);
    expected.setDouble(QStringLiteral("rotateangle"), 0, 10.0);
    CropRotation::apply(*now->layerByID(0)->options, &expected, full, [&] { return QRect(QPoint(0, 0), full); });
    v->processingSettingsRelease(now);
    for (const char* name : {"cropdpi", "cropleft", "croptop", "cropstickyx", "cropstickyy"})
        EXPECT_DOUBLE_EQ(rotation.getDouble(QLatin1String(name)), expected.getDouble(QLatin1String(name))) << name;

    // A change without a rotation is left alone.
    OptionList plain(true);
    plain.setDouble(QStringLiteral("exposureval"), 0, 1.0);
    const int held = plain.count();
    v->doDependencies(&plain);
    EXPECT_EQ(plain.count(), held);
}

TEST_F(VersionDerivedTest, ValidateOptionsLoadsWhatCropOptionsNeed)
{
    const Version v = jpegVersion();
    ASSERT_EQ(wait(v), 0);
    Settings noCrop(true);
    noCrop.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    v->validateOptions(&noCrop);
    EXPECT_FALSE(v->settingsAsset()->valid());
    Settings crop(true);
    crop.layerByID(0)->options->setDouble(QStringLiteral("cropleft"), 0, 0.1);
    v->validateOptions(&crop);
    EXPECT_TRUE(v->settingsAsset()->valid());
    EXPECT_TRUE(Master(v->imageMaster())->cameraReaderAsset()->valid());
}

} // namespace

namespace {

TEST_F(VersionDerivedTest, BrowsePathsOfTheBaseLayersValues)
{
    const Version v = readyJpegVersion();
    change(v, [](OptionList& o) {
        o.setString(QStringLiteral("keywordlist"), 0, QStringLiteral("a, b;c , ,;;,;x"));
        o.setInt(QStringLiteral("rating"), 0, 3);
    });
    QHash<QString, MetaVersionList> hash;
    EXPECT_TRUE(v->appendMetadata(hash));

    const OptionList defaults(true);
    const auto pathOf = [&](const char* option) {
        return OptionListMeta::getMetaName(defaults, defaults.idFromName(QLatin1String(option), 0), 0);
    };
    const QString keywords = pathOf("keywordlist");
    ASSERT_FALSE(keywords.isEmpty());
    // The hash is keyed by node path; each entry carries the value below it.
    const auto valuesUnder = [&](const QString& node) {
        QStringList values;
        for (const BrowseTableItem& item : hash.value(node).versions) {
            EXPECT_EQ(item.childID, v->id());
            values << item.value.toQString();
        }
        values.sort();
        return values;
    };
    EXPECT_EQ(valuesUnder(keywords), QStringList({"a", "b", "x"}))
        << "the empty and the semicolons-only parts add nothing";
    EXPECT_EQ(valuesUnder(keywords + ";b"), QStringList({"c"}));
    EXPECT_EQ(valuesUnder(pathOf("rating")), QStringList({"3"}));
    EXPECT_EQ(valuesUnder(pathOf("label")), QStringList({QString::number(defaults.getInt(QStringLiteral("label")))}));
    EXPECT_EQ(valuesUnder(pathOf("tag")), QStringList({QString::number(defaults.getInt(QStringLiteral("tag")))}));
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        for (const char* field : {"City", "Country", "Source"})
            EXPECT_FALSE(it.key().startsWith(pathOf(field))) << it.key().toStdString();
}

} // namespace

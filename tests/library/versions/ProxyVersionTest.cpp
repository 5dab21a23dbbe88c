// The private stand-in of a version that batch output renders through:
// settings merged into it change its rendering and nothing else, clearing
// them renders exactly as a fresh proxy does, nothing it saves reaches the
// catalog, and two proxies of one version never share settings.
#include "WriterFixture.h"

#include "TaskTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "image/BImage.h"
#include "library/versions/ProxyVersionAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QCryptographicHash>

using namespace writertest;

namespace {

class ProxyVersionTest : public WriterFixture
{
protected:
    AssetPtr<ProxyVersionAsset> proxyOf(const Version& v)
    {
        AssetPtr<ProxyVersionAsset> proxy(new ProxyVersionAsset(v));
        proxy->copyRowFrom(v);
        EXPECT_EQ(wait(BaseAssetPtr(proxy.get())), 0);
        EXPECT_EQ(wait(BaseAssetPtr(proxy->settingsAsset().get())), 0);
        return proxy;
    }
    // A digest of every pixel the last step of the level-1 stack renders.
    QByteArray rendering(const AssetPtr<ProxyVersionAsset>& proxy)
    {
        const AssetPtr<TileStack> stack = proxy->tileStack(1);
        if (!stack)
            return QByteArray();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const QSize size = stack->size();
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(QPoint(0, 0), size))) {
            if (wait(BaseAssetPtr(tile.get())) != 0)
                return QByteArray();
            const BImage* image = tile->image();
            if (!image)
                return QByteArray();
            hash.addData(reinterpret_cast<const char*>(image->data8), int(image->totalBytes));
        }
        return hash.result();
    }
    qint64 settingsRows(const Version& v)
    {
        BSqlQuery query(m_catalog, false);
        query.prepare(QStringLiteral("SELECT (SELECT count(*) FROM NewSettings WHERE settingsID = ?) + "
                                     "(SELECT count(*) FROM History WHERE settingsID = ?)"));
        const qint64 id = qint64(v->versionRow().settingID.row());
        query.addBindValue(id);
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    }
};

TEST_F(ProxyVersionTest, MergedSettingsRenderApartAndClearingThemRendersAsAFreshProxy)
{
    const Version v = catalogued(QStringLiteral("p.dng"), pictureDng(300, 200));
    ASSERT_TRUE(v);
    const qint64 rowsBefore = settingsRows(v);
    ASSERT_GE(rowsBefore, 0);

    const AssetPtr<ProxyVersionAsset> fresh = proxyOf(v);
    const QByteArray freshPixels = rendering(fresh);
    ASSERT_FALSE(freshPixels.isEmpty());

    const AssetPtr<ProxyVersionAsset> proxy = proxyOf(v);
    EXPECT_NE(proxy->settingsAsset().get(), fresh->settingsAsset().get()) << "each proxy has settings of its own";
    EXPECT_EQ(rendering(proxy), freshPixels);
    {
        Settings brighter(true);
        brighter.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 1.5);
        const AssetPtr<SettingsAsset> settings = proxy->settingsAsset();
        SettingsDataLocker locker(settings.get());
        settings->settings.update(&brighter, false);
    }
    proxy->pushSettings();
    const QByteArray merged = rendering(proxy);
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_NE(merged, freshPixels) << "the merged exposure renders";
    EXPECT_EQ(rendering(fresh), freshPixels) << "the other proxy is untouched";

    proxy->clearSettingsAsset();
    EXPECT_EQ(wait(BaseAssetPtr(proxy->settingsAsset().get())), 0);
    EXPECT_EQ(rendering(proxy), freshPixels) << "cleared, it renders byte for byte as a fresh proxy";

    // Nothing a proxy saves reaches the catalog.
    EXPECT_FALSE(proxy->write(BaseAssetPtr()));
    EXPECT_FALSE(proxy->settingsAsset()->write());
    tasktest::drainNotifications();
    EXPECT_EQ(settingsRows(v), rowsBefore);
}

} // namespace

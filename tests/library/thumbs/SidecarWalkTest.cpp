// The sidecar status walk of a thumbnail view over real files: what it
// hands the folder watcher, what it sends for re-import, and the watcher's
// own writes against changes made outside.

#include "OwnSidecarSupport.h"

#include "catalog/engine/DbManager.h"
#include "library/base/FileWatcher.h"
#include "library/versions/SettingsAsset.h"
#include "library/thumbs/ThumbPathAsset.h"
#include "library/thumbs/ThumbViewItems.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>

#include <sys/time.h>

#include <functional>

using namespace sidecartest;

namespace {

class FakeThumbView : public ThumbViewItems
{
public:
    QMap<HID, AssetPtr<VersionAsset>> itemVersions() override { return items; }
    QMap<HID, AssetPtr<VersionAsset>> items;
};

// Moves a file's dates by `seconds`.
void shiftDates(const QString& path, int seconds)
{
    struct timeval times[2];
    const qint64 now = QFileInfo(path).lastModified().toSecsSinceEpoch() + seconds;
    times[0].tv_sec = times[1].tv_sec = time_t(now);
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(::utimes(path.toLocal8Bit().constData(), times), 0) << path.toStdString();
}

class SidecarWalkTest : public SidecarFixture
{
protected:
    void SetUp() override
    {
        SidecarFixture::SetUp();
        m_tmpDb = DbManager::s_tmpDb;
        FileWatcher::installImportItems([this](const FileWatcher::ImportItems& items) {
            for (auto catalog = items.cbegin(); catalog != items.cend(); ++catalog)
                for (auto it = catalog.value().cbegin(); it != catalog.value().cend(); ++it)
                    imports.append(QStringLiteral("%1:%2/%3").arg(catalog.key()).arg(it.key(), it.value().second));
        });
    }
    void TearDown() override
    {
        DbManager::s_tmpDb = m_tmpDb;
        FileWatcher::installImportItems({});
        SidecarFixture::TearDown();
    }
    // Versions of `count` images, each with an own sidecar when asked.
    void showImages(FakeThumbView& view, int count, bool sidecars, const QString& prefix = QStringLiteral("walk"))
    {
        for (int n = 0; n < count; ++n) {
            const QString name = QStringLiteral("%1%2.jpg").arg(prefix).arg(n);
            const Master m = master(jpeg(name));
            const Version v = addNamedVersion(m, name, 0.0);
            if (sidecars) {
                ASSERT_TRUE(m->justWrite());
            }
            view.items.insert(HID(m_catalog, quint64(100 + n)), v);
        }
    }
    void walk(const AssetPtr<ThumbPathAsset>& walker)
    {
        walker->restart();
        ASSERT_EQ(wait(walker), 0);
        ASSERT_TRUE(walker->valid());
    }

    QStringList imports;
    DbIndex m_tmpDb = 0;
};

TEST_F(SidecarWalkTest, BrowsedFoldersWatchTheSidecarsToo)
{
    for (bool browsed : {true, false}) {
        FileWatcher::instance()->clear();
        DbManager::s_tmpDb = browsed ? DbIndex(m_catalog) : m_tmpDb;
        FakeThumbView view;
        showImages(view, 10, true, browsed ? QStringLiteral("browsed") : QStringLiteral("kept"));
        AssetPtr<ThumbPathAsset> walker(new ThumbPathAsset(&view));
        walk(walker);
        const QStringList watched = FileWatcher::instance()->watchedFiles();
        EXPECT_EQ(watched.filter(QRegularExpression(QStringLiteral("\\.jpg$"))).size(), 10) << browsed;
        EXPECT_EQ(watched.filter(QRegularExpression(QStringLiteral("\\.jpg\\.xmp$"))).size(), browsed ? 10 : 0)
            << browsed;
        for (const HID& hid : view.items.keys())
            EXPECT_TRUE(FileWatcher::instance()->isWatched(hid));
        EXPECT_TRUE(imports.isEmpty()) << imports.join(QLatin1Char(' ')).toStdString();
        // A second walk hands over nothing new.
        walk(walker);
        EXPECT_EQ(FileWatcher::instance()->watchedFiles().size(), watched.size());
        EXPECT_TRUE(imports.isEmpty());
        view.items.clear();
    }
}

TEST_F(SidecarWalkTest, StaleImagesAreSentForReimport)
{
    DbManager::s_tmpDb = DbIndex(m_catalog);
    FakeThumbView view;
    showImages(view, 3, true);
    // Image 0 changed on disk; image 1's sidecar alone changed (which
    // counts in the cache catalog); image 2 is as recorded.
    shiftDates(imagePath(QStringLiteral("walk0.jpg")), -100);
    shiftDates(imagePath(QStringLiteral("walk1.jpg.xmp")), -100);
    // A second version of image 0 in the view.
    const Master zero = master(QStringLiteral("walk0.jpg"));
    view.items.insert(HID(m_catalog, 200), addNamedVersion(zero, QStringLiteral("second"), 0.0));
    AssetPtr<ThumbPathAsset> walker(new ThumbPathAsset(&view));
    walk(walker);
    const QString prefix = QString::number(m_catalog) + QLatin1Char(':') + m_images + QLatin1Char('/');
    imports.sort();
    EXPECT_EQ(imports, (QStringList{prefix + "walk0.jpg", prefix + "walk0.jpg", prefix + "walk1.jpg"}));
    // One record per image file: the later entry of image 0 wins.
    EXPECT_EQ(FileWatcher::instance()->watchedFiles().filter(QStringLiteral("walk0.jpg")).size(), 2);

    // In a real catalog the sidecar's date does not count.
    imports.clear();
    FileWatcher::instance()->clear();
    DbManager::s_tmpDb = m_tmpDb;
    walk(walker);
    imports.sort();
    EXPECT_EQ(imports, (QStringList{prefix + "walk0.jpg", prefix + "walk0.jpg"}));
}

TEST_F(SidecarWalkTest, OwnWritesAreNotReimportedButOutsideChangesAre)
{
    DbManager::s_tmpDb = DbIndex(m_catalog);
    FakeThumbView view;
    showImages(view, 1, true);
    AssetPtr<ThumbPathAsset> walker(new ThumbPathAsset(&view));
    walk(walker);
    const QString sidecar = imagePath(QStringLiteral("walk0.jpg.xmp"));
    ASSERT_TRUE(FileWatcher::instance()->watchedFiles().contains(sidecar));
    QCoreApplication::processEvents();

    // The program rewrites the sidecar twice (a rename each time).
    for (double exposure : {0.5, 1.0}) {
        setExposure(view.items.first()->settingsAsset(), exposure);
        const Master m = master(QStringLiteral("walk0.jpg"));
        ASSERT_TRUE(m->justWrite());
        EXPECT_FALSE(pumpUntil([this] { return !imports.isEmpty(); }, 600)) << imports.join(' ').toStdString();
    }
    // Another program changes it.
    QFile file(sidecar);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n");
    file.close();
    EXPECT_TRUE(pumpUntil([this] { return !imports.isEmpty(); }, 5000));
    EXPECT_EQ(imports, QStringList{QString::number(m_catalog) + QLatin1Char(':') + m_images + "/walk0.jpg"});
}

} // namespace

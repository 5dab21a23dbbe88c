// Image masters on a real catalog and real files: identity and rows, the
// file's state, pyramid sizes, detaching, writing with and without the own
// sidecar, the release of children, and the version rows.
#include "../ChangeRecorder.h"
#include "DngTestWriter.h"
#include "MasterFileFixture.h"
#include "TaskTestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/VersionTable.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "filters/detail/AutoNoiseProfileAsset.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/OriginalEJpegAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PathAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/Settings.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathAllocator.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/ResourceManager.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Folder = AssetPtr<PathAsset>;

struct ImageMasterAssetProbeCounts
{
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
};

// A child of a master that is valid as soon as it exists, on the allocator
// it is given; counts its constructions and destructions.
class ProbeChild : public Asset
{
public:
    ProbeChild(const BaseAssetPtr& master, Allocator* allocator, ImageMasterAssetProbeCounts* counts)
        : Asset(master, allocator), m_counts(counts)
    {
        m_counts->made.fetch_add(1);
    }
    ~ProbeChild() override { m_counts->destroyed.fetch_add(1); }
    TMResource* resource() const override { return ResourceManager::cpu(); }
    bool valid() override { return true; }
    TMReturnStatus run() override
    {
        waitList()->lock();
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }

private:
    ImageMasterAssetProbeCounts* m_counts;
};

// A master whose child slots the test can fill with probes.
class ProbeMaster : public ImageMasterAsset
{
public:
    using ImageMasterAsset::ImageMasterAsset;
    using IImageMaster::ChildSlot;
    static constexpr ChildSlot kExif = ExifSlot;
    static constexpr ChildSlot kReader = CameraReaderSlot;
    static constexpr ChildSlot kThumb = OriginalThumbSlot;
    static constexpr ChildSlot kRaw = RawDataSlot;
    static constexpr ChildSlot kDecoded = UnCompressedRawDataSlot;

    BaseAssetPtr probe(ChildSlot slot, Allocator* allocator, ImageMasterAssetProbeCounts* counts)
    {
        return childAsset(slot, [allocator, counts](const BaseAssetPtr& master) -> Asset* {
            return new ProbeChild(master, allocator, counts);
        });
    }
};

class ImageMasterTest : public MasterFileFixture
{
protected:
    void TearDown() override
    {
        MasterFileFixture::TearDown();
        ImageMasterAsset::installKind();
        ImageMasterAsset::installJustWrite({});
    }

    static ImageMasterAllocator* masters()
    {
        return dynamic_cast<ImageMasterAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"));
    }
    // The folder node of a path in the test's catalog (or another one), run.
    Folder folder(const QString& path, unsigned long long catalog = 0)
    {
        auto* paths = dynamic_cast<PathAllocator*>(MemoryManager::instance()->getAllocatorByName("Path"));
        Folder node(paths->findAsset(BString(path), catalog ? catalog : m_catalog));
        EXPECT_TRUE(node);
        EXPECT_EQ(wait(node), 0);
        return node;
    }
    Folder photos() { return folder(m_images); }
    // The master of a file in a folder, not run.
    using MasterFileFixture::master;
    Master master(const QString& name, const Folder& in) { return Master(masters()->findAsset(BString(name), in->id())); }
    QString touchFile(const QString& name, const QByteArray& bytes = QByteArray("data"))
    {
        return writeFile(name, bytes);
    }
    qint64 countRows(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table); }
    static QString nameOf(const DbID& version)
    {
        VersionTableItem row;
        row.id = version;
        CatalogTables::instance().versionTable().getItem(row);
        return row.name.toQString();
    }
};

TEST_F(ImageMasterTest, FirstRunAddsTheRowsAndEveryRequestFindsOneMaster)
{
    touchFile(QStringLiteral("IMG_0001.jpg"));
    const Folder dir = photos();
    const Master m = master(QStringLiteral("IMG_0001.jpg"), dir);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->valid());
    EXPECT_EQ(m->id(), DbID(m_catalog, 0));

    EXPECT_EQ(wait(m), 0);
    ASSERT_TRUE(m->valid());
    EXPECT_TRUE(m->masterItem.isNew);
    EXPECT_EQ(m->id(), m->masterItem.id);
    EXPECT_EQ(m->filePathName().toQString(), QDir(m_images).absoluteFilePath(QStringLiteral("IMG_0001.jpg")));
    EXPECT_TRUE(m->fileExists.load());
    const MasterFileTableItem file = CatalogTables::instance().masterFileTable().getItem(m->id());
    EXPECT_EQ(file.filename.toQString(), QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(file.path.id, dir->id());
    EXPECT_TRUE(CatalogTables::instance().masterTable().getItem(m->id()).id.isComplete());

    EXPECT_EQ(master(QStringLiteral("IMG_0001.jpg"), dir).get(), m.get());
    EXPECT_EQ(masters()->findAsset(m->id()).get(), m.get());
    EXPECT_EQ(ImageMasterAsset::pathFromID(m->id()).toQString(), m_images);
    EXPECT_EQ(masters()->pathFromId(m->id()).toQString(), m_images);
    EXPECT_TRUE(ImageMasterAsset::pathFromID(DbID(m_catalog, 987654)).isEmpty());

    // Run again: the row is found, not added.
    EXPECT_EQ(m->runInline(), 0);
    EXPECT_FALSE(m->masterItem.isNew);
    EXPECT_EQ(countRows(QStringLiteral("MasterFile")), 1);
}

TEST_F(ImageMasterTest, EightThreadsGetOneMasterAndOneRow)
{
    touchFile(QStringLiteral("same.jpg"));
    const Folder dir = photos();
    std::vector<ImageMasterAsset*> seen(8, nullptr);
    std::vector<int> results(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const Master m = master(QStringLiteral("same.jpg"), dir);
            seen[t] = m.get();
            results[t] = m ? m->runInline() : -1;
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(results[t], 0);
    }
    EXPECT_EQ(countRows(QStringLiteral("MasterFile")), 1);
    EXPECT_EQ(countRows(QStringLiteral("Master")), 1);
    const Master m = master(QStringLiteral("same.jpg"), dir);
    EXPECT_TRUE(m->valid());
}

TEST_F(ImageMasterTest, RunFailsWithoutAUsableFolderOrRow)
{
    touchFile(QStringLiteral("x.jpg"));
    // A folder id without a row: no folder, no path, error 1.
    const Master lost(masters()->findAsset(BString("x.jpg"), DbID(m_catalog, 4242)));
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->filePathName().isEmpty());
    EXPECT_EQ(wait(lost), 1);
    EXPECT_EQ(lost->runInline(), 1);
    EXPECT_FALSE(lost->valid());

    // A row the catalog refuses: runInline succeeds but the master is not
    // valid, so the run completes with 1 rather than "valid".
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Master BEGIN SELECT RAISE(ABORT, 'no'); END"));
    const Master refused = master(QStringLiteral("x.jpg"), photos());
    EXPECT_EQ(refused->runInline(), 0);
    EXPECT_FALSE(refused->valid());
    EXPECT_EQ(wait(refused), 1);
    EXPECT_EQ(countRows(QStringLiteral("MasterFile")), 0);
}

TEST_F(ImageMasterTest, FileAppearingAndVanishingIsPostedOnce)
{
    const QString path = touchFile(QStringLiteral("n.jpg"));
    const Master m = master(QStringLiteral("n.jpg"), photos());
    Recorder recorder;
    recorder.addAsset(m, 0);
    ASSERT_EQ(wait(m), 0);
    ASSERT_TRUE(tasktest::waitUntil([&] { return recorder.changes.load() == 1; }));

    ASSERT_TRUE(QFile::remove(path));
    // The same answer queues nothing; a different one has the master look.
    m->fileExistsHint(true);
    m->fileExistsHint(false);
    ASSERT_TRUE(tasktest::waitUntil([&] { return recorder.changes.load() == 2; }));
    EXPECT_FALSE(m->fileExists.load());

    EXPECT_EQ(m->runInline(), 0);
    tasktest::drainNotifications();
    EXPECT_EQ(recorder.changes.load(), 2);
}

// A version as the pipe sees it, with nothing but its master.
class ImageMasterAssetMasterOnlyVersion : public PipeVersion
{
public:
    explicit ImageMasterAssetMasterOnlyVersion(BaseAssetPtr master) : m_master(std::move(master)) {}
    QString cameraName() const override { return QString(); }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }
    BaseAssetPtr masterAsset() const override { return m_master; }

private:
    BaseAssetPtr m_master;
};

TEST_F(ImageMasterTest, PipeVersionsReachTheirMasterThroughTheInterface)
{
    const QString path = touchFile(QStringLiteral("p.jpg"));
    const Master m = master(QStringLiteral("p.jpg"), photos());
    const ImageMasterAssetMasterOnlyVersion none{BaseAssetPtr()};
    ImageMasterAssetMasterOnlyVersion version{m};
    m->masterItem.fileWidth = 400;
    m->masterItem.fileHeight = 300;
    // An invalid master has no size yet.
    EXPECT_EQ(version.mipSize(0), QSize());
    Recorder recorder;
    recorder.addAsset(m, 0);
    ASSERT_EQ(wait(m), 0);
    m->masterItem.fileWidth = 400;
    m->masterItem.fileHeight = 300;
    EXPECT_EQ(version.mipSize(1), QSize(200, 150));
    EXPECT_EQ(version.filePathName(), path);
    EXPECT_TRUE(none.filePathName().isEmpty());
    EXPECT_EQ(none.mipSize(0), QSize());

    ASSERT_TRUE(tasktest::waitUntil([&] { return recorder.changes.load() == 1; }));
    ASSERT_TRUE(QFile::remove(path));
    version.fileExistsHint(false);
    ASSERT_TRUE(tasktest::waitUntil([&] { return recorder.changes.load() == 2; }));
}

// The decoders' verdict on the image reaches the master through the pipe's
// interface: a change is stored in the master's row at once and posted
// once, the same verdict again changes nothing, and a master read afresh
// takes it from the row.
TEST_F(ImageMasterTest, ADecodersVerdictIsStoredInTheRowAndPostedOnce)
{
    touchFile(QStringLiteral("d.jpg"));
    const Master m = master(QStringLiteral("d.jpg"), photos());
    ImageMasterAssetMasterOnlyVersion version{m};
    Recorder recorder;
    recorder.addAsset(m, 0);
    ASSERT_EQ(wait(m), 0);
    tasktest::drainNotifications();
    const int before = recorder.changes.load();
    const auto stored = [&] {
        return scalar(QStringLiteral("SELECT undecodable FROM Master WHERE id = %1").arg(m->id().row()));
    };
    EXPECT_FALSE(m->imageUndecodable.load());
    EXPECT_EQ(stored(), 0);

    const struct
    {
        bool decoded;
        bool undecodable;
        int changes; // posted since the start
    } steps[] = {{false, true, 1}, {false, true, 1}, {true, false, 2}, {true, false, 2}, {false, true, 3}};
    for (const auto& step : steps) {
        version.imageDecodedHint(step.decoded);
        tasktest::drainNotifications();
        EXPECT_EQ(m->imageUndecodable.load(), step.undecodable);
        EXPECT_EQ(stored(), step.undecodable ? 1 : 0);
        EXPECT_EQ(recorder.changes.load() - before, step.changes);
    }
    // Read afresh, the master takes the stored verdict, whatever it held.
    m->imageUndecodable = false;
    ASSERT_EQ(m->runInline(), 0);
    EXPECT_TRUE(m->imageUndecodable.load());
    EXPECT_TRUE(CatalogTables::instance().masterTable().getItem(m->id()).undecodable);
    // Its own write keeps it.
    m->setModified(true);
    EXPECT_TRUE(m->write(BaseAssetPtr()));
    EXPECT_EQ(stored(), 1);
}

// Decoders on other threads give their verdicts: whoever sees the flag turn
// finds the row holding the verdict already, and verdicts given at once on
// several threads leave the row holding the one the flag shows. The
// concurrent verdicts come from a fixed seed.
TEST_F(ImageMasterTest, VerdictsFromOtherThreadsReachTheRowBeforeTheFlag)
{
    touchFile(QStringLiteral("v.jpg"));
    const Master m = master(QStringLiteral("v.jpg"), photos());
    ImageMasterAssetMasterOnlyVersion version{m};
    ASSERT_EQ(wait(m), 0);
    const auto stored = [&] {
        return scalar(QStringLiteral("SELECT undecodable FROM Master WHERE id = %1").arg(m->id().row())) != 0;
    };

    // One decoder at a time, the flag read as often as the test can.
    for (int turn = 0; turn < 16; ++turn) {
        const bool undecodable = !m->imageUndecodable.load();
        std::thread decoder([&] { version.imageDecodedHint(!undecodable); });
        QElapsedTimer clock;
        clock.start();
        while (m->imageUndecodable.load() != undecodable && clock.elapsed() < 5000)
            std::this_thread::yield();
        ASSERT_EQ(m->imageUndecodable.load(), undecodable) << "turn " << turn;
        EXPECT_EQ(stored(), undecodable) << "turn " << turn;
        decoder.join();
    }

    // Several decoders at once.
    for (unsigned round = 0; round < 8; ++round) {
        std::vector<std::thread> decoders;
        for (unsigned t = 0; t < 4; ++t)
            decoders.emplace_back([&version, seed = 20261231u + 4 * round + t] {
                std::mt19937 random(seed);
                for (int k = 0; k < 6; ++k)
                    version.imageDecodedHint(random() % 2 == 0);
            });
        for (std::thread& decoder : decoders)
            decoder.join();
        EXPECT_EQ(stored(), m->imageUndecodable.load()) << "round " << round;
    }
    tasktest::drainNotifications();
}

TEST_F(ImageMasterTest, StaleWhenTheFileOrItsSidecarChanged)
{
    const QString path = touchFile(QStringLiteral("s.jpg"));
    const Master m = master(QStringLiteral("s.jpg"), photos());
    ASSERT_EQ(wait(m), 0);
    EXPECT_FALSE(m->isStale(false));
    EXPECT_FALSE(m->isStale(true));

    // The program's own sidecar, in capitals.
    touchFile(QStringLiteral("s.jpg.XMP"));
    EXPECT_TRUE(m->isStale(false));
    EXPECT_FALSE(m->isStale(true));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(m->isStale(true));

    // Without a row for its id a master is never stale.
    m->dissociate();
    EXPECT_FALSE(m->isStale(false));
}

TEST_F(ImageMasterTest, MipSizesHalveAndRoundHalvesUp)
{
    struct Case
    {
        quint32 width, height;
        int level;
        QSize size;
    };
    const Case cases[] = {
        {4000, 3000, 0, {4000, 3000}}, {4000, 3000, -2, {4000, 3000}}, {4000, 3000, 3, {500, 375}},
        {4001, 3001, 1, {2001, 1501}}, {4001, 3001, 2, {1000, 750}},   {5, 3, 1, {3, 2}},
        {5, 3, 16, {0, 0}},           {70000, 1, 16, {1, 0}},
    };
    const Master m = master(QStringLiteral("mip.jpg"), photos());
    for (const Case& c : cases) {
        m->masterItem.fileWidth = c.width;
        m->masterItem.fileHeight = c.height;
        EXPECT_EQ(m->mipSize(c.level), c.size) << c.width << "x" << c.height << " @" << c.level;
    }
}

TEST_F(ImageMasterTest, PropertiesComeFromTheValidCameraReader)
{
    struct Case
    {
        const char* file;
        std::vector<quint32> activeArea;
        QSize size;
    };
    const Case cases[] = {{"plain.dng", {}, {64, 40}}, {"area.dng", {2, 4, 38, 60}, {56, 36}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dngtest::DngOptions options;
        options.activeArea = c.activeArea;
        touchFile(QString::fromLatin1(c.file), dngtest::dngBytes(options));
        const Master m = master(QString::fromLatin1(c.file), photos());
        ASSERT_EQ(wait(m), 0);
        // Without a valid reader nothing is stored.
        EXPECT_EQ(m->updateProperties(), 0);
        EXPECT_TRUE(m->getCamera().isEmpty());
        // The EXIF asset sets the reader up from the file's tags.
        ASSERT_EQ(wait(m->cameraReaderAsset()), 0);
        ASSERT_EQ(wait(m->exifAsset()), 0);
        EXPECT_EQ(m->updateProperties(), 0);
        EXPECT_EQ(m->mipSize(0), c.size);
        EXPECT_EQ(m->getCamera().toQString(), QStringLiteral("DngReader"));
        const MasterTableItem row = CatalogTables::instance().masterTable().getItem(m->id());
        EXPECT_EQ(QSize(int(row.fileWidth), int(row.fileHeight)), c.size);
        EXPECT_EQ(row.camera.toQString(), QStringLiteral("DngReader"));
    }
}

TEST_F(ImageMasterTest, DissociatedMasterLeavesItsNameToANewOne)
{
    touchFile(QStringLiteral("d.jpg"));
    const Folder dir = photos();
    const Master old = master(QStringLiteral("d.jpg"), dir);
    ASSERT_EQ(wait(old), 0);
    const DbID row = old->id();
    old->dissociate();
    EXPECT_FALSE(old->valid());
    EXPECT_TRUE(old->fileName().toQString().endsWith(QStringLiteral(".dead")));

    const Master fresh = master(QStringLiteral("d.jpg"), dir);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.get(), old.get());
    EXPECT_NE(masters()->findAsset(row).get(), old.get());
    // The detached master adds no row for its made-up name.
    EXPECT_EQ(old->runInline(), 1);
    EXPECT_EQ(countRows(QStringLiteral("MasterFile")), 1);
    EXPECT_EQ(wait(fresh), 0);
    EXPECT_EQ(fresh->id(), row);
}

TEST_F(ImageMasterTest, RekeyedMasterAnswersToItsNewNameAndFolder)
{
    const Folder dir = photos();
    const Folder other = folder(m_dir.path() + QStringLiteral("/other"));
    const Master m = master(QStringLiteral("a.jpg"), dir);
    m->rekey(BString("b.jpg"), other->id());
    EXPECT_EQ(master(QStringLiteral("b.jpg"), other).get(), m.get());
    EXPECT_FALSE(masters()->assetExists(BString("a.jpg"), dir->id()));
    EXPECT_EQ(m->filePathName().toQString(), QDir(m_dir.path() + QStringLiteral("/other")).absoluteFilePath("b.jpg"));
}

// A master's rows marked removed while its asset lives, then a new master
// at the same file: the new row's id, alone or with others, leads to a
// master of its own, and the old id still to the old one.
TEST_F(ImageMasterTest, AnIdLeadsToItsOwnMasterWhereAnotherRowHeldTheFile)
{
    touchFile(QStringLiteral("h.jpg"));
    const Folder dir = photos();
    const Master old = master(QStringLiteral("h.jpg"), dir);
    ASSERT_EQ(wait(old), 0);
    const DbID hidden = old->id();
    exec(QStringLiteral("UPDATE Master SET remove = 1 WHERE id = %1").arg(hidden.row()));
    exec(QStringLiteral("UPDATE MasterFile SET remove = 1 WHERE id = %1").arg(hidden.row()));
    const DbID live =
        CatalogTables::instance().masterTable().getItemOrAdd(BString("h.jpg"), dir->getPath(), BString(), dir->id(), HID()).id;
    ASSERT_TRUE(live.isComplete());
    ASSERT_NE(live, hidden);

    // Several ids at once (as a browser page asks), then one.
    const QVector<BaseAssetPtr> both = masters()->findAssets({live, hidden});
    ASSERT_EQ(both.size(), 2);
    ASSERT_TRUE(both.at(0));
    EXPECT_NE(both.at(0).get(), old.get());
    EXPECT_EQ(both.at(1).get(), old.get());
    const Master byId(masters()->findAsset(live));
    EXPECT_EQ(byId.get(), both.at(0).get());
    ASSERT_EQ(wait(byId), 0);
    EXPECT_EQ(byId->id(), live);
    EXPECT_EQ(master(QStringLiteral("h.jpg"), dir).get(), byId.get());
    EXPECT_EQ(old->id(), hidden);
    EXPECT_EQ(countRows(QStringLiteral("MasterFile")), 2);
}

// A file whose keyed master's rows are marked removed (an undone copy, a
// removal), looked up by its name and folder before anything asks for an
// id: the look-up leads to the master of the live row there, or to a new
// one, never to the hidden one, which its id still finds. Shown again while
// the other is hidden, the file leads back to the first master itself.
TEST_F(ImageMasterTest, AFileLeadsToTheMasterOfItsLiveRowNeverToAHiddenOne)
{
    touchFile(QStringLiteral("h.jpg"));
    const Folder dir = photos();
    const Master old = master(QStringLiteral("h.jpg"), dir);
    ASSERT_EQ(wait(old), 0);
    const DbID hidden = old->id();
    const auto setRemoved = [&](const DbID& id, int remove) {
        for (const char* table : {"ID", "Master", "MasterFile"})
            exec(QStringLiteral("UPDATE %1 SET remove = %2 WHERE id = %3").arg(QLatin1String(table)).arg(remove).arg(id.row()));
    };
    setRemoved(hidden, 1);

    // No live row at the file: a new master, whose run adds one.
    const Master fresh = master(QStringLiteral("h.jpg"), dir);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.get(), old.get());
    ASSERT_EQ(wait(fresh), 0);
    const DbID live = fresh->id();
    EXPECT_TRUE(live.isComplete());
    EXPECT_NE(live, hidden);
    EXPECT_EQ(master(QStringLiteral("h.jpg"), dir).get(), fresh.get());
    // The hidden one keeps its id, run again too, and adds no row.
    EXPECT_EQ(masters()->findAsset(hidden).get(), old.get());
    EXPECT_EQ(old->runInline(), 0);
    EXPECT_EQ(old->id(), hidden);
    EXPECT_EQ(countRows(QStringLiteral("MasterFile")), 2);

    // The other way round, as undoing the second and the first would.
    setRemoved(live, 1);
    setRemoved(hidden, 0);
    EXPECT_EQ(master(QStringLiteral("h.jpg"), dir).get(), old.get());
    EXPECT_EQ(masters()->findAsset(hidden).get(), old.get());
    EXPECT_EQ(masters()->findAsset(live).get(), fresh.get());
    EXPECT_EQ(fresh->runInline(), 0);
    EXPECT_EQ(fresh->id(), live);
    EXPECT_EQ(old->id(), hidden);
    EXPECT_EQ(countRows(QStringLiteral("MasterFile")), 2);
}

TEST_F(ImageMasterTest, WriteStoresTheRowAndTheSidecarWhenAllowed)
{
    enum Hook { None, Succeeds, Fails };
    struct Case
    {
        const char* name;
        bool dirty, wanted, preference;
        Hook hook;
        bool result, rowStored, dirtyAfter, wantedAfter;
        int sidecars;
    };
    const Case cases[] = {
        {"preference off: row only", true, true, false, Succeeds, true, true, false, true, 0},
        {"sidecar written", true, true, true, Succeeds, true, true, false, true, 1},
        {"sidecar failed", true, true, true, Fails, false, true, true, false, 1},
        {"no writer installed", true, true, true, None, true, true, false, true, 0},
        {"sidecar not wanted", true, false, true, Succeeds, true, true, false, false, 0},
        {"not dirty", false, true, true, Succeeds, true, false, false, true, 0},
    };
    Globals* saved = globals;
    auto own = std::make_unique<Globals>();
    globals = own.get();
    // Catalog 1 writes its sidecars whatever the preference says.
    unsigned long long catalog = m_catalog;
    if (catalog == 1) {
        catalog = DbManager::instance()->registerCatalog("other", "other", BUuid::createUuid(),
                                                         m_dir.path() + QStringLiteral("/catalog"), false);
        ASSERT_TRUE(CatalogTables::instance().createTables(catalog));
    }
    touchFile(QStringLiteral("w.jpg"));
    const Master m = master(QStringLiteral("w.jpg"), folder(m_images, catalog));
    ASSERT_EQ(wait(m), 0);
    int camera = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        if (c.hook == None)
            ImageMasterAsset::installJustWrite({});
        else
            ImageMasterAsset::installJustWrite([&calls, &c, &m](ImageMasterAsset* written) {
                EXPECT_EQ(written, m.get());
                ++calls;
                return c.hook == Succeeds;
            });
        globals->doAllowCatalogXMPCreation = c.preference;
        const QString name = QStringLiteral("Camera%1").arg(++camera);
        m->masterItem.camera = BString(name);
        m->sidecarWanted.store(c.wanted);
        m->setModified(c.dirty);
        EXPECT_EQ(m->write(BaseAssetPtr()), c.result);
        EXPECT_EQ(calls, c.sidecars);
        EXPECT_EQ(m->isModified(), c.dirtyAfter);
        EXPECT_EQ(m->sidecarWanted.load(), c.wantedAfter);
        EXPECT_EQ(CatalogTables::instance().masterTable().getItem(m->id()).camera.toQString() == name, c.rowStored);
    }
    m->setModified(true);
    m->remove();
    EXPECT_FALSE(m->isModified());
    globals = saved;
    if (catalog != m_catalog)
        DbManager::instance()->unmount(catalog);
}

// Release of children, with probe children in the slots: large ones (on an
// allocator of large assets) go as soon as only the master holds them,
// small ones stay while someone holds the master, and all go when nobody
// does or the master is purged.
class MasterReleaseTest : public ImageMasterTest
{
protected:
    void SetUp() override
    {
        ImageMasterTest::SetUp();
        MemoryManager::instance();
        AssetKinds::install(AssetKinds::ImageMaster,
                            {[](Asset* a) { return dynamic_cast<ImageMasterAsset*>(a) != nullptr; },
                             [](const BString& name, const BaseAssetPtr&, const DbID& id) -> Asset* {
                                 return new ProbeMaster(name, id);
                             },
                             nullptr, [](const DbID& id) { return ImageMasterAsset::pathFromID(id); }});
    }
    AssetPtr<ProbeMaster> probeMaster(const QString& name) { return AssetPtr<ProbeMaster>(master(name, photos())); }
    // Makes enough other masters that the allocator gives up its own
    // reference on the older ones.
    void pushOutOfCache()
    {
        const Folder dir = photos();
        for (int i = 0; i <= masters()->cacheSize(); ++i)
            master(QStringLiteral("filler%1.jpg").arg(i), dir)->touch();
    }
    ImageMasterAssetProbeCounts counts;
};

TEST_F(MasterReleaseTest, LargeChildrenGoWhenOnlyTheMasterHoldsThem)
{
    AssetPtr<ProbeMaster> m = probeMaster(QStringLiteral("r1.jpg"));
    ASSERT_TRUE(m);
    ASSERT_FALSE(Asset::s_heavyAllocator->lightweightAssets());
    ASSERT_TRUE(Asset::s_allocator->lightweightAssets());
    BaseAssetPtr raw = m->probe(ProbeMaster::kRaw, Asset::s_heavyAllocator, &counts);
    BaseAssetPtr decoded = m->probe(ProbeMaster::kDecoded, Asset::s_heavyAllocator, &counts);
    BaseAssetPtr exif = m->probe(ProbeMaster::kExif, Asset::s_allocator, &counts);
    BaseAssetPtr reader = m->probe(ProbeMaster::kReader, Asset::s_allocator, &counts);
    EXPECT_EQ(m->childRefs(), 4);
    // Asking again gives the same child.
    EXPECT_EQ(m->probe(ProbeMaster::kRaw, Asset::s_heavyAllocator, &counts), raw);
    EXPECT_EQ(raw->parentAsset(), m.get());

    raw.reset();
    decoded.reset();
    EXPECT_EQ(counts.destroyed.load(), 2);
    EXPECT_EQ(m->childRefs(), 2);
    exif.reset();
    reader.reset();
    EXPECT_EQ(counts.destroyed.load(), 2);
    EXPECT_EQ(m->childRefs(), 2);

    // The allocator's cache still holds the master: so do its children.
    m.reset();
    EXPECT_EQ(counts.destroyed.load(), 2);
    // Nobody holds the master any more: its children go.
    pushOutOfCache();
    EXPECT_EQ(counts.destroyed.load(), 4);
}

TEST_F(MasterReleaseTest, ChildrenHeldElsewhereOutliveTheMastersRelease)
{
    AssetPtr<ProbeMaster> m = probeMaster(QStringLiteral("r2.jpg"));
    ImageMasterAsset* raw = m.get();
    BaseAssetPtr exif = m->probe(ProbeMaster::kExif, Asset::s_allocator, &counts);
    BaseAssetPtr thumb = m->probe(ProbeMaster::kThumb, Asset::s_heavyAllocator, &counts);
    m->probe(ProbeMaster::kReader, Asset::s_allocator, &counts);
    m.reset();
    pushOutOfCache();
    EXPECT_EQ(counts.destroyed.load(), 1);
    EXPECT_EQ(raw->childRefs(), 2);
    EXPECT_EQ(exif->parentAsset(), raw);
    exif.reset();
    thumb.reset();
    EXPECT_EQ(counts.destroyed.load(), 3);
}

TEST_F(ImageMasterTest, RealChildrenFollowTheReleaseRules)
{
    touchFile(QStringLiteral("c.dng"), dngtest::dngBytes(dngtest::DngOptions()));
    const Master m = master(QStringLiteral("c.dng"), photos());
    ASSERT_EQ(wait(m), 0);
    {
        const AssetPtr<CameraReaderAsset> reader = m->cameraReaderAsset();
        const AssetPtr<ExifAsset> exif = m->exifAsset();
        const AssetPtr<OriginalThumbAsset> thumb = m->originalThumbAsset();
        const AssetPtr<OriginalPreviewAsset> preview = m->originalPreviewAsset();
        ASSERT_TRUE(reader && exif && thumb && preview);
        EXPECT_EQ(m->childRefs(), 4);
        EXPECT_EQ(m->cameraReaderAsset().get(), reader.get());
        EXPECT_EQ(m->originalThumbAsset().get(), thumb.get());
    }
    // The embedded JPEGs went with their last outside handle; reader and
    // EXIF stay while the master is held.
    EXPECT_EQ(m->childRefs(), 2);
    m->purge();
    EXPECT_EQ(m->childRefs(), 0);
}

TEST_F(MasterReleaseTest, PurgeClearsEverySlotNobodyElseHolds)
{
    AssetPtr<ProbeMaster> m = probeMaster(QStringLiteral("r3.jpg"));
    m->probe(ProbeMaster::kExif, Asset::s_allocator, &counts);
    m->probe(ProbeMaster::kReader, Asset::s_allocator, &counts);
    AssetPtr<AutoNoiseProfileAsset> noise = m->autoNoiseProfileAsset(0, 2);
    ASSERT_TRUE(noise);
    EXPECT_EQ(noise->imageMaster().get(), m.get());
    noise.reset();
    EXPECT_EQ(m->childRefs(), 3);
    m->purge();
    EXPECT_EQ(m->childRefs(), 0);
    EXPECT_EQ(counts.destroyed.load(), 2);
}

TEST_F(MasterReleaseTest, NoiseProfileSlotsFollowTheGrid)
{
    AssetPtr<ProbeMaster> m = probeMaster(QStringLiteral("r4.jpg"));
    struct Case
    {
        int row, preset;
        bool made;
    };
    const Case cases[] = {{0, 0, true}, {0, 4, true}, {5, 4, true}, {6, 0, false},
                          {-1, 0, false}, {0, -1, false}, {5, 5, false}};
    for (const Case& c : cases) {
        const AssetPtr<AutoNoiseProfileAsset> noise = m->autoNoiseProfileAsset(c.row, c.preset);
        EXPECT_EQ(bool(noise), c.made) << c.row << "," << c.preset;
        if (noise) {
            EXPECT_EQ(noise->mip(), c.row);
            EXPECT_EQ(noise->preset(), c.preset);
            EXPECT_EQ(m->autoNoiseProfileAsset(c.row, c.preset).get(), noise.get());
        }
    }
    EXPECT_NE(m->autoNoiseProfileAsset(1, 0).get(), m->autoNoiseProfileAsset(0, 1).get());
}

// Several threads take and drop children of one master while the test
// holds it: large children never outlive their last outside handle, and
// the slot count always equals the children alive.
TEST_F(MasterReleaseTest, RandomTakesAndDropsKeepTheSlotCountInStep)
{
    AssetPtr<ProbeMaster> m = probeMaster(QStringLiteral("r5.jpg"));
    const ProbeMaster::ChildSlot kinds[] = {ProbeMaster::kExif, ProbeMaster::kReader, ProbeMaster::kThumb,
                                            ProbeMaster::kRaw, ProbeMaster::kDecoded};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(20261217u + t);
            std::vector<BaseAssetPtr> held;
            for (int step = 0; step < 200; ++step) {
                if (held.empty() || random() % 3 != 0) {
                    const int pick = int(random() % 5);
                    Allocator* allocator = pick >= 2 ? Asset::s_heavyAllocator : Asset::s_allocator;
                    held.push_back(m->probe(kinds[pick], allocator, &counts));
                } else {
                    held.erase(held.begin() + random() % held.size());
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Only the two small children can be left, held by their slots.
    EXPECT_LE(m->childRefs(), 2);
    m->purge();
    EXPECT_EQ(m->childRefs(), 0);
    m.reset();
    EXPECT_GT(counts.made.load(), 5);
    EXPECT_EQ(counts.destroyed.load(), counts.made.load());
}

// Version rows of a master.
class MasterVersionTest : public ImageMasterTest
{
protected:
    Master validMaster(const QString& file)
    {
        touchFile(file);
        const Master m = master(file, photos());
        EXPECT_EQ(wait(m), 0);
        return m;
    }
    DbID add(const Master& m, const QString& name)
    {
        Settings settings(false);
        return m->addVersion(DbID(), DbID(), name, settings, QString());
    }
};

TEST_F(MasterVersionTest, GeneratedNamesFollowTheExistingOnes)
{
    struct Case
    {
        QString file;
        QStringList existing;
        QString created, added;
    };
    const Case cases[] = {
        {"IMG_0001.CR2", {}, "IMG_0001.CR2", "IMG_0001.CR2"},
        {"IMG_0001.CR2", {"IMG_0001.CR2"}, "IMG_0001_v2", "IMG_0001_v2.CR2"},
        {"IMG_0001.CR2", {"IMG_0001.CR2", "IMG_0001_v2", "IMG_0001_v7"}, "IMG_0001_v8", "IMG_0001_v4.CR2"},
        {"IMG_0001.CR2", {"one", "two", "three_V9"}, "IMG_0001_v4", "IMG_0001_v4.CR2"},
        {"pano.final.tif", {"pano.final.tif"}, "pano.final_v2", "pano_v2.final.tif"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + c.existing.join(',').toStdString());
        // A folder per case, so every case starts with a fresh master.
        QString sub = QStringLiteral("case%1").arg(++n);
        QDir(m_images).mkpath(sub);
        touchFile(sub + QLatin1Char('/') + c.file);
        sub = m_images + QLatin1Char('/') + sub;
        const Master m = master(c.file, folder(sub));
        ASSERT_EQ(wait(m), 0);
        for (const QString& name : c.existing)
            ASSERT_TRUE(add(m, name).isComplete());

        const int listed = m->versions.size();
        const DbID created = m->createVersion(DbID(m_catalog, 11), DbID(m_catalog, 12));
        ASSERT_TRUE(created.isComplete());
        EXPECT_EQ(nameOf(created), c.created);
        EXPECT_EQ(m->versions.size(), listed);

        Settings settings(false);
        QFileInfo file(m->filePathName().toQString());
        const DbID added = m->addVersion(DbID(), DbID(), file, settings, QStringLiteral("2026-01-02"));
        EXPECT_EQ(nameOf(added), c.added);
        EXPECT_EQ(m->versions.last(), added);

        VersionTableItem row;
        row.id = created;
        CatalogTables::instance().versionTable().getItem(row);
        EXPECT_EQ(row.masterID, m->id());
        EXPECT_EQ(row.settingID, DbID(m_catalog, 11));
        EXPECT_EQ(row.importSettingID, DbID(m_catalog, 12));
        EXPECT_FALSE(QUuid(row.uuid.toQString()).isNull());
    }
}

TEST_F(MasterVersionTest, AddedRowsCarryTheBaseLayersValues)
{
    const Master m = validMaster(QStringLiteral("v.jpg"));
    Settings rated(true);
    SettingsLayer* base = rated.layerByID(Settings::kBaseLayerId);
    ASSERT_TRUE(base && base->options);
    base->options->setInt(171, 0, 4, false);
    base->options->setInt(226, 0, 2, false);
    base->options->setInt(2, 0, 1, false);
    Settings bare(false);
    struct Case
    {
        Settings* settings;
        QString name;
        int rating, label, tag;
    };
    const Case cases[] = {{&rated, "named", 4, 2, 1}, {&bare, "", 0, 0, 0}};
    for (const Case& c : cases) {
        const DbID id = m->addVersion(DbID(), DbID(), c.name, *c.settings, QStringLiteral("2026-03-04"));
        VersionTableItem row;
        row.id = id;
        CatalogTables::instance().versionTable().getItem(row);
        EXPECT_EQ(row.rating, c.rating);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.tag, c.tag);
        EXPECT_EQ(row.sortdate.toQString(), QStringLiteral("2026-03-04"));
        // Without a name the row is named by its UUID.
        EXPECT_EQ(row.name.toQString(), c.name.isEmpty() ? row.uuid.toQString() : c.name);
    }
}

TEST_F(MasterVersionTest, ListEditsAndAFailedInsert)
{
    const Master m = validMaster(QStringLiteral("l.jpg"));
    const DbID a = add(m, QStringLiteral("a"));
    m->appendVersion(a);
    m->appendVersion(DbID(m_catalog, 99));
    m->removeVersion(DbID(m_catalog, 77));
    EXPECT_EQ(m->versions, (QList<DbID>{a, a, DbID(m_catalog, 99)}));
    m->removeVersion(a);
    EXPECT_EQ(m->versions, (QList<DbID>{DbID(m_catalog, 99)}));

    // A master run again keeps its list; a new master reads it from the rows.
    EXPECT_EQ(m->runInline(), 0);
    EXPECT_EQ(m->versions, (QList<DbID>{DbID(m_catalog, 99)}));

    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Version BEGIN SELECT RAISE(ABORT, 'no'); END"));
    EXPECT_FALSE(add(m, QStringLiteral("b")).isComplete());
    EXPECT_FALSE(m->createVersion(DbID(), DbID()).isComplete());
    EXPECT_EQ(m->versions, (QList<DbID>{DbID(m_catalog, 99)}));

    m->importKeywords = BString("k1,k2");
    m->clearImportKeywords();
    EXPECT_TRUE(m->importKeywords.isEmpty());
}

// A master shows valid only once its versions are listed: whoever finds
// it valid reads them at once, without waiting for the run to end.
TEST_F(MasterVersionTest, AMasterShownValidHasItsVersionsListed)
{
    const Master first = validMaster(QStringLiteral("race.jpg"));
    add(first, QStringLiteral("a"));
    add(first, QStringLiteral("b"));
    first->dissociate();
    for (int round = 0; round < 20; ++round) {
        const Master m = master(QStringLiteral("race.jpg"), photos());
        ASSERT_FALSE(m->valid());
        std::thread runner([&] { m->runInline(); });
        while (!m->valid())
            std::this_thread::yield();
        int listed = 0;
        {
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            listed = m->versions.size();
        }
        runner.join();
        EXPECT_EQ(listed, 2) << "round " << round;
        m->dissociate();
    }
}

TEST_F(MasterVersionTest, AMastersFirstRunListsItsStoredVersions)
{
    const Master m = validMaster(QStringLiteral("f.jpg"));
    const DbID a = add(m, QStringLiteral("a"));
    const DbID b = add(m, QStringLiteral("b"));
    const DbID row = m->id();
    m->dissociate();
    const Master again = master(QStringLiteral("f.jpg"), photos());
    ASSERT_EQ(wait(again), 0);
    EXPECT_EQ(again->id(), row);
    EXPECT_EQ(again->versions, (QList<DbID>{a, b}));
}

} // namespace

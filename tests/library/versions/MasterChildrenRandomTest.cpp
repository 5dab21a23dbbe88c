// Several threads asking a few masters for their reader, EXIF, embedded
// thumbnail and preview in a seeded random order, by task and inline as the
// import does, while the children are dropped now and then: every request
// succeeds, and each file's EXIF and thumbnail are stored exactly once.
#include "MasterFileFixture.h"
#include "TaskTestSupport.h"

#include "MakerTestFiles.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ThumbTable.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/OriginalEJpegAsset.h"

#include <QSet>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

class MasterChildrenRandomTest : public MasterFileFixture
{
};

TEST_F(MasterChildrenRandomTest, ConcurrentRequestsStoreEachFileOnce)
{
    for (const unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::vector<Master> masters;
        const makerfiles::Kind kinds[] = {makerfiles::Kind::NikonNef, makerfiles::Kind::CanonCr2};
        for (makerfiles::Kind kind : kinds) {
            const makerfiles::File file = makerfiles::build(kind, makerfiles::Options(), seed);
            const QString name = QStringLiteral("S%1_%2%3").arg(seed).arg(masters.size()).arg(file.extension);
            writeFile(name, file.bytes);
            masters.push_back(master(name));
        }
        const QString jpeg = QStringLiteral("S%1_jpeg.jpg").arg(seed);
        copySample(QStringLiteral("has-lens-info.jpg"), jpeg);
        masters.push_back(master(jpeg));
        for (const Master& m : masters)
            ASSERT_TRUE(m);
        const qint64 exifRows = scalar(QStringLiteral("SELECT COUNT(*) FROM Exif"));
        const qint64 thumbRows = scalar(QStringLiteral("SELECT COUNT(*) FROM thumbDb.Thumb"));

        std::atomic<int> failures{0};
        auto worker = [&](unsigned workerSeed) {
            std::mt19937 random(workerSeed);
            for (int step = 0; step < 25; ++step) {
                const size_t which = random() % masters.size();
                const Master& m = masters[which];
                const unsigned action = random() % 7;
                bool ok = true;
                switch (action) {
                case 0:
                    ok = wait(m->exifAsset()) == 0;
                    break;
                case 1:
                    ok = wait(m->cameraReaderAsset()) == 0 && m->exifAsset()->runInline();
                    break;
                case 2:
                    ok = wait(m->originalThumbAsset()) == 0;
                    break;
                case 3: {
                    const AssetPtr<CameraReaderAsset> reader = m->cameraReaderAsset();
                    ok = wait(reader) == 0 && m->originalThumbAsset()->runInline() == 0;
                    break;
                }
                case 4:
                    // A camera JPEG carries no preview of its own.
                    ok = wait(m->originalPreviewAsset()) == (which == masters.size() - 1 ? 1 : 0);
                    break;
                case 5:
                    ok = wait(m->cameraReaderAsset()) == 0;
                    break;
                default:
                    m->purge();
                    break;
                }
                if (!ok) {
                    failures.fetch_add(1);
                    qWarning("step %d: action %u on master %d failed", step, action, int(which));
                }
            }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t)
            threads.emplace_back(worker, seed * 100 + t);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0);

        // Every master ends with its own stored EXIF and thumbnail, once.
        QSet<quint64> exifIds, thumbIds;
        for (const Master& m : masters) {
            ASSERT_EQ(wait(m->exifAsset()), 0);
            const AssetPtr<OriginalThumbAsset> thumb = m->originalThumbAsset();
            ASSERT_EQ(wait(thumb), 0);
            ASSERT_TRUE(m->masterItem.exifID.isComplete());
            ASSERT_TRUE(m->masterItem.thumbID.isComplete());
            exifIds.insert(m->masterItem.exifID.row());
            thumbIds.insert(m->masterItem.thumbID.row());
            EXPECT_EQ(bytesOf(*thumb), CatalogTables::instance().thumbTable().getThumb(m->masterItem.thumbID).bytes);
        }
        EXPECT_EQ(exifIds.size(), int(masters.size()));
        EXPECT_EQ(thumbIds.size(), int(masters.size()));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Exif")), exifRows + qint64(masters.size()));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM thumbDb.Thumb")), thumbRows + qint64(masters.size()));
    }
}

} // namespace

// The browser's two cell workers over real catalogued versions: the values
// read from the catalog reach the cells, cells without rows and unmounted
// catalogs end the run, thumbnails rendered by the registered pipes reach
// every cell with never more than four jobs pending, and a view destroyed
// while the workers run is not touched afterwards, nor a cell it lets go
// while a worker reads it.
#include "WriterFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/AssetHub.h"
#include "ui/browser/grid/ThumbCellUses.h"
#include "ui/browser/grid/ThumbDataAsset.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "ui/browser/grid/ThumbView.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <memory>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

using namespace writertest;

namespace {

class ThumbAssetsTest : public WriterFixture
{
protected:
    // The cell painted alone on a grey square of the given side, 20 px in.
    static QImage painted(ThumbItem* item, int side, double scale = 1)
    {
        QImage shot(side, side, QImage::Format_RGB32);
        shot.fill(QColor(90, 90, 90));
        QPainter painter(&shot);
        painter.translate(20, 20);
        painter.scale(scale, scale);
        item->paint(&painter, nullptr, nullptr);
        return shot;
    }
    // The container entry the fixture gave the version.
    HID entryOf(const Version& v)
    {
        const AssetPtr<ImageMasterAsset> m(v->imageMaster());
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        return m->masterItem.masterVersionHID;
    }
    // A cell made as the look-ahead makes one, without a view, for the
    // version of a photo `name` written and catalogued.
    void makeCellOfWritten(const QString& name, Version& v, ThumbItem*& cell)
    {
        v = catalogued(name, pictureDng(96, 64));
        ASSERT_TRUE(v);
        ASSERT_EQ(write(v), 0);
        cell = new ThumbItem(nullptr, entryOf(v));
        cell->setVersion(v);
    }
    void setBaseValue(const Version& v, const QString& name, int value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) "
                            "VALUES (%1, 0, '%2', '%3', 0)")
                 .arg(v->versionRow().settingID.row())
                 .arg(name)
                 .arg(value));
    }
    ThumbItem* addCell(ThumbView& view, const HID& hid, const Version& v)
    {
        // A grid cell of the view's controller in a box of 173.
        auto* item = new ThumbItem(view.controller(), hid);
        view.controller()->setSize(QSize(173, 173));
        item->setVersion(v);
        view.addItem(item);
        return item;
    }
    // Processes events until `done` holds or a minute passed: a loaded
    // two-core machine may take seconds to render the cells' pictures.
    template <class Done>
    bool spinUntil(Done done)
    {
        return testsupport::processEventsUntil(done, 60000);
    }
};

TEST_F(ThumbAssetsTest, TheDataPassGivesEveryCellItsCatalogValues)
{
    const Version a = catalogued(QStringLiteral("a.dng"), pictureDng(96, 64));
    const Version b = catalogued(QStringLiteral("b.dng"), pictureDng(96, 64));
    ASSERT_TRUE(a && b);
    const struct {
        const char* name;
        int a, b;
    } values[] = {{"rating", 3, 5}, {"label", 2, 0}, {"tag", 1, 2}, {"autorotate", 1, 0}, {"hasSettings", 1, 0},
                  {"cropon", 0, 1}};
    for (const auto& row : values) {
        setBaseValue(a, QLatin1String(row.name), row.a);
        setBaseValue(b, QLatin1String(row.name), row.b);
    }
    // Values of another layer are not the cell's.
    exec(QStringLiteral("INSERT OR REPLACE INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) "
                        "VALUES (%1, 1, 'rating', '1', 0)")
             .arg(b->versionRow().settingID.row()));
    // Dirty in the catalog and in the loaded master, which a writer still
    // finishing from the cataloguing may write back.
    {
        const AssetPtr<ImageMasterAsset> master(b->imageMaster());
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        master->masterItem.dirty = true;
    }
    exec(QStringLiteral("UPDATE Master SET dirty = 1 WHERE id = %1").arg(b->versionRow().masterID.row()));
    // The live master writes its whole row from memory (its properties,
    // once the thumbnail pass reads the file): it must hold the flag too,
    // or that write, racing the data pass, clears it.
    auto* masterB = dynamic_cast<ImageMasterAsset*>(b->imageMaster().get());
    ASSERT_NE(masterB, nullptr);
    {
        std::lock_guard<std::recursive_mutex> locker(masterB->dataLock);
        masterB->masterItem.dirty = true;
    }

    ThumbView view;
    std::atomic<int> updates{0};
    QObject::connect(&view, &ThumbView::doSceneUpdate, [&] { updates.fetch_add(1); });
    ThumbItem* cellA = addCell(view, entryOf(a), a);
    ThumbItem* cellB = addCell(view, entryOf(b), b);
    // A cell whose entry has no row, and one of a catalog not mounted.
    ThumbItem* gone = addCell(view, HID(m_catalog, 987654), Version());
    ThumbItem* unmounted = addCell(view, HID(m_catalog + 40, 3), Version());
    EXPECT_EQ(cellA->rating(), -1) << "unset until the catalog delivers";

    view.setExposure({{entryOf(a), true}});
    ASSERT_EQ(wait(BaseAssetPtr(view.dataAsset())), 0);
    EXPECT_TRUE(view.dataAsset()->valid()) << "the run ended although two cells got nothing";

    EXPECT_TRUE(cellA->hasSettings());
    EXPECT_EQ(cellA->rating(), 3);
    EXPECT_EQ(cellA->label(), 2);
    EXPECT_EQ(cellA->tag(), 1);
    EXPECT_EQ(cellA->autorotate(), 1);
    EXPECT_FALSE(cellA->isAutoRotate());
    EXPECT_TRUE(cellA->hasPencil());
    EXPECT_FALSE(cellA->hasCrop());
    EXPECT_FALSE(cellA->metaDirty());
    EXPECT_TRUE(cellA->isMasterVersion());
    EXPECT_FALSE(cellA->masterReference());
    EXPECT_EQ(cellA->fileName(), a->versionRow().name.toQString());

    EXPECT_EQ(cellB->rating(), 5);
    EXPECT_EQ(cellB->tag(), 2);
    EXPECT_FALSE(cellB->hasPencil());
    EXPECT_TRUE(cellB->hasCrop());
    EXPECT_TRUE(cellB->metaDirty());
    EXPECT_TRUE(cellB->isAutoRotate());

    EXPECT_FALSE(gone->hasSettings());
    EXPECT_FALSE(unmounted->hasSettings());
    // The visible group, then the other: two passes with values, and the
    // pass that served the row-less cells.
    EXPECT_GE(updates.load(), 2);

    // A restart reads again only what still lacks values: the run ends.
    view.setExposure({});
    ASSERT_EQ(wait(BaseAssetPtr(view.dataAsset())), 0);
    EXPECT_EQ(cellA->rating(), 3);
    // The image jobs read the catalog too: they end before it closes.
    EXPECT_TRUE(spinUntil([&] { return view.thumbAsset()->pendingCount() == 0; }));
}

TEST_F(ThumbAssetsTest, TheDataPassDrawsTheNamesOfTheVisibleCells)
{
    // A visible cell's first paint takes the name the pass drew on its
    // worker, with the pixels of a cell drawing it itself; a cell out of
    // sight draws its own.
    const Version a = catalogued(QStringLiteral("a_long_name_for_a_visible_cell.dng"), pictureDng(96, 64));
    const Version b = catalogued(QStringLiteral("b.dng"), pictureDng(96, 64));
    ASSERT_TRUE(a && b);
    const bool shown = globals->alwaysDisplayFilename;
    globals->alwaysDisplayFilename = true;
    ThumbView view;
    ThumbItem* cellA = addCell(view, entryOf(a), a);
    ThumbItem* cellB = addCell(view, entryOf(b), b);
    view.setExposure({{entryOf(a), true}});
    ASSERT_EQ(wait(BaseAssetPtr(view.dataAsset())), 0);
    ASSERT_TRUE(spinUntil([&] { return !cellA->image().isNull(); }));
    EXPECT_TRUE(spinUntil([&] { return view.thumbAsset()->pendingCount() == 0; }));
    const auto paint = [](ThumbItem* item) { return painted(item, 240); };
    ThumbController* controller = view.controller();
    const int before = controller->namesDrawn();
    const QImage shotA = paint(cellA);
    EXPECT_EQ(controller->namesDrawn(), before) << "the visible cell drew its name again";
    paint(cellB);
    EXPECT_EQ(controller->namesDrawn(), before + 1);

    ThumbView plainView;
    ThumbItem twin(plainView.controller(), cellA->hid());
    plainView.controller()->setSize(QSize(173, 173));
    twin.setSettings(QStringLiteral("autorotate"), cellA->autorotate());
    twin.setMasterVersionHid(cellA->isMasterVersion() ? twin.hid() : HID(), cellA->masterReference());
    twin.setFilename(cellA->fileName());
    twin.setImage(cellA->image());
    for (const char* key : {"rating", "tag", "label"})
        twin.setSettings(QLatin1String(key), key[0] == 'r' ? cellA->rating() : key[0] == 't' ? cellA->tag()
                                                                                             : cellA->label());
    twin.setSettings(QStringLiteral("hasSettings"), cellA->hasPencil());
    twin.setSettings(QStringLiteral("cropon"), cellA->hasCrop());
    plainView.controller()->setSize(QSize(173, 173));
    EXPECT_EQ(shotA, paint(&twin));
    globals->alwaysDisplayFilename = shown;
}

// The values a cell holds, as its getters give them.
struct DataPassCellValues
{
    int autorotate = 0, rating = 0, tag = 0, label = 0;
    bool pencil = false, crop = false, dirty = false, loaded = false;
    QString name;
    bool master = false, reference = false;

    static DataPassCellValues of(const ThumbItem& cell)
    {
        return {cell.autorotate(), cell.rating(),   cell.tag(),           cell.label(),
                cell.hasPencil(),  cell.hasCrop(),  cell.metaDirty(),     cell.hasSettings(),
                cell.fileName(),   cell.isMasterVersion(), cell.masterReference()};
    }
    bool operator==(const DataPassCellValues& o) const
    {
        return autorotate == o.autorotate && rating == o.rating && tag == o.tag && label == o.label
               && pencil == o.pencil && crop == o.crop && dirty == o.dirty && loaded == o.loaded && name == o.name
               && master == o.master && reference == o.reference;
    }
    void set(const QString& key, int value)
    {
        if (key == QLatin1String("autorotate"))
            autorotate = value;
        else if (key == QLatin1String("rating"))
            rating = value;
        else if (key == QLatin1String("tag"))
            tag = value;
        else if (key == QLatin1String("label"))
            label = value;
        else if (key == QLatin1String("hasSettings"))
            pencil = value != 0;
        else if (key == QLatin1String("cropon"))
            crop = value != 0;
        else if (key == QLatin1String("metaDirty"))
            dirty = value != 0;
        loaded = true;
    }
};

std::ostream& operator<<(std::ostream& out, const DataPassCellValues& v)
{
    return out << "turn " << v.autorotate << " rating " << v.rating << " tag " << v.tag << " label " << v.label
               << " pencil " << v.pencil << " crop " << v.crop << " dirty " << v.dirty << " loaded " << v.loaded
               << " name '" << v.name.toStdString() << "' master " << v.master << " reference " << v.reference;
}

TEST_F(ThumbAssetsTest, TheDataPassReadsWhatThePlainDriverReads)
{
    // Catalog rows of every odd kind (texts that are and are not plain
    // numbers, integers, reals, blobs, NULLs, names beyond ASCII, missing
    // settings, version and master rows), in random mixes: each cell must
    // end with the values the four statements give when read through the
    // driver's variants.
    const char* const values[] = {"'0'",   "'3'",  "'-2'", "'007'", "'123456789'", "'1234567890'", "'1.5'",
                                  "'abc'", "''",   "' 4'", "'+5'",  "'-'",         "'2147483648'", "7",
                                  "-3",    "2.5",  "NULL", "x'33'", "'\u0663'",    "'-000000001'"};
    const char* const names[] = {"'IMG_%1.dng'", "'Fj\u00e4rd_%1.dng'", "NULL", "''"};
    const char* const dirties[] = {"0", "1", "2", "NULL", "'1'", "'x'"};
    const char* const references[] = {"0", "1", "NULL", "'yes'", "'0'", "'false'"};
    const char* const keys[] = {"autorotate", "rating", "tag", "label", "hasSettings", "cropon"};
    for (const unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const quint64 first = 400000 + quint64(seed) * 1000;
        const int count = 60;
        for (int i = 0; i < count; ++i) {
            const quint64 id = first + quint64(i);
            const bool version = random() % 20 != 0;
            const bool master = random() % 10 != 0;
            exec(QStringLiteral("INSERT INTO Container (hid, id, childID, type, master, remove) VALUES (%1, 1, %1, 2, "
                                "%1, 0)")
                     .arg(id));
            if (version) {
                QString name = QString::fromUtf8(names[random() % 4]);
                if (name.contains(QLatin1String("%1")))
                    name = name.arg(i);
                exec(QStringLiteral("INSERT INTO Version (id, masterID, settingID, name, remove) VALUES (%1, %1, %1, "
                                    "%2, 0)")
                         .arg(id)
                         .arg(name));
            }
            if (master) {
                const quint64 masterVersion = random() % 3 == 0 ? id + 1 : id;
                exec(QStringLiteral("INSERT INTO Master (id, masterVersionHID, reference, dirty, remove) VALUES (%1, "
                                    "%2, %3, %4, 0)")
                         .arg(id)
                         .arg(random() % 8 == 0 ? QStringLiteral("NULL") : QString::number(masterVersion))
                         .arg(QLatin1String(references[random() % 6]))
                         .arg(QLatin1String(dirties[random() % 6])));
            }
            for (const char* key : keys) {
                if (random() % 10 < 3)
                    continue;
                exec(QStringLiteral("INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) "
                                    "VALUES (%1, 0, '%2', %3, 0)")
                         .arg(id)
                         .arg(QLatin1String(key))
                         .arg(QString::fromUtf8(values[random() % (sizeof(values) / sizeof(values[0]))])));
            }
            // Another layer's value, which no cell reads.
            exec(QStringLiteral("INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) VALUES "
                                "(%1, 1, 'rating', '4', 0)")
                     .arg(id));
        }

        ThumbView view;
        QMap<HID, DataPassCellValues> expected;
        QList<HID> hids;
        for (int i = 0; i < count; ++i) {
            const HID hid(m_catalog, first + quint64(i));
            hids.append(hid);
            expected.insert(hid, DataPassCellValues::of(*addCell(view, hid, Version())));
        }
        // The statements read through the driver, applied in their order.
        {
            const QString clause = QStringLiteral("where C.hid in (%1)")
                                       .arg([&] {
                                           QStringList handles;
                                           for (const HID& hid : qAsConst(hids))
                                               handles.append(QString::number(hid.handle()));
                                           return handles.join(QLatin1Char(','));
                                       }());
            BSqlQuery query(m_catalog, false);
            QSet<HID> turned;
            for (const char* statement :
                 {"select C.hid, S.name, S.value from Container C INNER JOIN version V ON C.childID=V.id INNER JOIN "
                  "NewSettings S ON V.settingID=S.settingsID %1 and S.name in "
                  "('autorotate','rating','tag','label','hasSettings','cropon') and S.layer='0'",
                  "select C.hid, 'metaDirty', M.dirty from Container C INNER JOIN version V ON C.childID=V.id INNER "
                  "JOIN Master M ON V.masterID=M.id %1"}) {
                ASSERT_TRUE(query.exec(QString::fromLatin1(statement).arg(clause)));
                while (query.next()) {
                    const HID hid(m_catalog, query.value(0).toULongLong());
                    const QString key = query.value(1).toString();
                    expected[hid].set(key, query.value(2).toInt());
                    if (key == QLatin1String("autorotate"))
                        turned.insert(hid);
                }
            }
            ASSERT_TRUE(query.exec(
                QStringLiteral("select C.hid, V.name from Container C INNER JOIN version V ON C.childID=V.id %1")
                    .arg(clause)));
            while (query.next()) {
                const HID hid(m_catalog, query.value(0).toULongLong());
                expected[hid].name = query.value(1).toString();
                if (!turned.contains(hid))
                    expected[hid].set(QStringLiteral("autorotate"), 0);
            }
            ASSERT_TRUE(query.exec(QStringLiteral("select C.hid, M.masterVersionHID ,M.reference from Container C "
                                                  "INNER JOIN master M ON C.master=M.id %1")
                                       .arg(clause)));
            while (query.next()) {
                const HID hid(m_catalog, query.value(0).toULongLong());
                expected[hid].master = HID(m_catalog, query.value(1).toULongLong()) == hid;
                expected[hid].reference = query.value(2).toBool();
            }
        }
        view.setExposure({});
        ASSERT_EQ(wait(BaseAssetPtr(view.dataAsset())), 0);
        int loaded = 0;
        for (const HID& hid : qAsConst(hids)) {
            const DataPassCellValues got = DataPassCellValues::of(*view.item(hid));
            EXPECT_EQ(got, expected[hid]) << "cell " << hid.handle();
            loaded += got.loaded ? 1 : 0;
        }
        EXPECT_GT(loaded, count / 2) << "most cells have rows";
    }
}

TEST_F(ThumbAssetsTest, EveryCellGetsItsRenderedThumbnailWithAtMostFourJobsPending)
{
    std::vector<Version> versions;
    for (int i = 0; i < 6; ++i) {
        const Version v = catalogued(QStringLiteral("t%1.dng").arg(i), pictureDng(160 + 8 * i, 120));
        ASSERT_TRUE(v);
        ASSERT_EQ(write(v), 0);
        // Quarter turns 0, 1, 2, 3, 0, 1: the image is drawn once known.
        setBaseValue(v, QStringLiteral("autorotate"), i % 4);
        versions.push_back(v);
    }
    ThumbView view;
    QList<ThumbItem*> cells;
    QMap<HID, bool> exposure;
    for (int i = 0; i < 6; ++i) {
        cells.append(addCell(view, entryOf(versions[i]), versions[i]));
        exposure.insert(entryOf(versions[i]), i % 2 == 0);
    }
    int mostPending = 0;
    view.setExposure(exposure);
    const bool all = spinUntil([&] {
        mostPending = std::max(mostPending, view.thumbAsset()->pendingCount());
        for (ThumbItem* cell : qAsConst(cells))
            if (cell->image().isNull())
                return false;
        return true;
    });
    ASSERT_TRUE(all) << "images arrived: " << std::count_if(cells.begin(), cells.end(), [](ThumbItem* c) {
        return !c->image().isNull();
    });
    EXPECT_LE(mostPending, ThumbThumbAsset::kMaxPending);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(cells[i]->hasThumb());
        EXPECT_EQ(cells[i]->image().size(), QSize(160 + 8 * i, 120)) << i;
    }
    EXPECT_TRUE(spinUntil([&] { return view.thumbAsset()->pendingCount() == 0; }));
    ASSERT_EQ(wait(BaseAssetPtr(view.dataAsset())), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cells[i]->autorotate(), i % 4);

    // The cells as the view draws them, for a person to look at.
    QImage shot(6 * 173, 173, QImage::Format_RGB32);
    shot.fill(Qt::black);
    {
        QPainter painter(&shot);
        for (int i = 0; i < 6; ++i) {
            painter.save();
            painter.translate(i * 173, 0);
            cells[i]->paint(&painter, nullptr, nullptr);
            painter.restore();
        }
    }
    // Drawn in the cell's image area, turned: cell 0's 160 x 120 picture
    // fits the box's width (173 x 129), a quarter turn shows cell 1's
    // 168 x 120 upright and fits the height (123 x 173). The frame around
    // the area is darker than any of the picture.
    const auto drawnWidth = [&](int cell) {
        int lit = 0;
        for (int x = cell * 173; x < (cell + 1) * 173; ++x)
            lit += qGray(shot.pixel(x, 86)) > 45 ? 1 : 0;
        return lit;
    };
    EXPECT_EQ(view.controller()->getRect(cells[0], ThumbController::Image), QRectF(0, 22, 173, 129));
    EXPECT_EQ(view.controller()->getRect(cells[1], ThumbController::Image), QRectF(25, 0, 123, 173));
    EXPECT_EQ(drawnWidth(0), 173);
    EXPECT_EQ(drawnWidth(1), 123);
    QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/thumb-cells.png")));
}

TEST_F(ThumbAssetsTest, TheJobsPictureAtTheShownSizeIsWhatTheCellWouldScale)
{
    // Thumbnails of four shapes, each turn, in boxes of 95 and 173, in the
    // grid and the strips, some cells painted at scale 2 before their
    // image came: each cell draws the job's picture as it is, with the
    // pixels of a twin cell that is given the thumbnail alone and scales
    // it in its paint. Turned again after, the cell scales it itself, and
    // still as its twin does.
    const QSize shapes[] = {{160, 120}, {120, 168}, {240, 60}, {96, 96}};
    std::vector<Version> versions;
    for (int i = 0; i < 8; ++i) {
        const QSize shape = shapes[i % 4];
        const Version v = catalogued(QStringLiteral("s%1.dng").arg(i), pictureDng(shape.width(), shape.height()));
        ASSERT_TRUE(v);
        ASSERT_EQ(write(v), 0);
        setBaseValue(v, QStringLiteral("autorotate"), (i + i / 4) % 4);
        versions.push_back(v);
    }
    const auto canvas = [](ThumbItem* item, double scale) { return painted(item, int(400 * scale), scale); };
    int compared = 0;
    for (const int box : {95, 173}) {
        for (const int mode : {int(ThumbController::Grid), int(ThumbController::VerticalStrip)}) {
            SCOPED_TRACE(testing::Message() << "box " << box << " mode " << mode);
            ThumbView view;
            view.controller()->mode = mode;
            QList<ThumbItem*> cells;
            QMap<HID, bool> exposure;
            for (int i = 0; i < 8; ++i) {
                ThumbItem* cell = addCell(view, entryOf(versions[size_t(i)]), versions[size_t(i)]);
                view.controller()->setSize(QSize(box, box));
                cell->setSettings(QStringLiteral("autorotate"), (i + i / 4) % 4);
                if (i % 3 == 0)
                    canvas(cell, 2);
                cells.append(cell);
                exposure.insert(entryOf(versions[size_t(i)]), true);
            }
            view.setExposure(exposure);
            ASSERT_TRUE(spinUntil([&] {
                return std::all_of(cells.begin(), cells.end(), [](ThumbItem* c) { return !c->image().isNull(); });
            }));
            ASSERT_EQ(wait(BaseAssetPtr(view.dataAsset())), 0);
            EXPECT_TRUE(spinUntil([&] { return view.thumbAsset()->pendingCount() == 0; }));
            view.controller()->setSize(QSize(box, box));
            for (int i = 0; i < 8; ++i) {
                SCOPED_TRACE(testing::Message() << "cell " << i);
                ThumbItem* cell = cells[i];
                const double scale = i % 3 == 0 ? 2 : 1;
                ThumbItem twin(view.controller(), HID(m_catalog, 900000 + quint64(i)));
                const auto copyValues = [&] {
                    for (const char* key : {"autorotate", "rating", "tag", "label"})
                        twin.setSettings(QLatin1String(key), key[0] == 'a' ? cell->autorotate()
                                                             : key[0] == 'r' ? cell->rating()
                                                             : key[0] == 't' ? cell->tag()
                                                                             : cell->label());
                    twin.setSettings(QStringLiteral("hasSettings"), cell->hasPencil());
                    twin.setSettings(QStringLiteral("cropon"), cell->hasCrop());
                    twin.setFilename(cell->fileName());
                    twin.setMasterVersionHid(cell->isMasterVersion() ? twin.hid() : HID(), cell->masterReference());
                    twin.setImage(cell->image());
                    // As the view's placement lays its cells out after
                    // their pictures came.
                    view.controller()->setSize(QSize(box, box));
                };
                copyValues();
                const QImage drawn = canvas(cell, scale);
                EXPECT_FALSE(cell->lastPaintScaled()) << "the job's picture was not used";
                EXPECT_EQ(drawn, canvas(&twin, scale));
                EXPECT_TRUE(twin.lastPaintScaled());
                cell->setSettings(QStringLiteral("autorotate"), (cell->autorotate() + 1) % 4);
                view.controller()->updateImageSize(cell);
                copyValues();
                EXPECT_EQ(canvas(cell, scale), canvas(&twin, scale)) << "turned after the picture came";
                EXPECT_TRUE(cell->lastPaintScaled());
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 32);
}

TEST_F(ThumbAssetsTest, APictureThatCameBeforeItsTurnGetsItsShownCopyFromTheDataPass)
{
    // The image jobs finish before the data pass tells the cells their
    // turns: once with the pictures delivered to the cells, once with the
    // jobs done but their completions not yet delivered. Either way no
    // paint scales a picture itself, and each cell draws what a twin that
    // scales in its paint draws. One version has no turn row (upright);
    // the upright ones keep the jobs' copies.
    const QSize shapes[] = {{160, 120}, {120, 168}};
    std::vector<Version> versions;
    for (int i = 0; i < 6; ++i) {
        const QSize shape = shapes[i % 2];
        const Version v = catalogued(QStringLiteral("t%1.dng").arg(i), pictureDng(shape.width(), shape.height()));
        ASSERT_TRUE(v);
        ASSERT_EQ(write(v), 0);
        if (i != 5)
            setBaseValue(v, QStringLiteral("autorotate"), i % 4);
        versions.push_back(v);
    }
    const auto canvas = [](ThumbItem* item) { return painted(item, 240); };
    const auto idleUntil = [](const std::function<bool()>& done) {
        // No events: completions stay queued for the GUI thread.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QThread::msleep(1);
        return done();
    };
    for (const bool delivered : {true, false}) {
        SCOPED_TRACE(delivered ? "pictures delivered first" : "jobs done, not delivered");
        ThumbView view;
        QList<ThumbItem*> cells;
        QList<AssetPtr<ThumbQImageAsset>> jobs;
        for (const Version& v : versions) {
            ThumbItem* cell = addCell(view, entryOf(v), v);
            jobs.append(cell->startImage(true));
            ASSERT_TRUE(jobs.last());
            cells.append(cell);
        }
        ASSERT_TRUE(idleUntil([&] {
            return std::all_of(jobs.begin(), jobs.end(), [](const AssetPtr<ThumbQImageAsset>& j) { return j->valid(); });
        }));
        // The turn was not known when the jobs finished: their copies are
        // upright, which the data pass makes again for the turned cells.
        for (const AssetPtr<ThumbQImageAsset>& job : qAsConst(jobs)) {
            EXPECT_FALSE(job->shown.isNull());
            EXPECT_EQ(job->shownRotation, 0);
        }
        if (delivered) {
            ASSERT_TRUE(spinUntil([&] {
                return std::all_of(cells.begin(), cells.end(), [](ThumbItem* c) { return !c->image().isNull(); });
            }));
        }
        jobs.clear();
        view.dataAsset()->restart();
        ASSERT_TRUE(idleUntil([&] { return view.dataAsset()->valid(); }));
        ASSERT_TRUE(spinUntil([&] {
            return std::all_of(cells.begin(), cells.end(), [](ThumbItem* c) { return !c->image().isNull(); });
        }));
        // The pass's scene update, as the view's event loop runs it.
        QCoreApplication::processEvents();
        QList<QImage> drawn;
        for (ThumbItem* cell : qAsConst(cells)) {
            drawn.append(canvas(cell));
            EXPECT_FALSE(cell->lastPaintScaled()) << "scaled on the GUI thread, cell " << drawn.size() - 1;
        }
        for (int i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "cell " << i);
            ThumbItem* cell = cells[i];
            EXPECT_EQ(cell->autorotate(), i == 5 ? 0 : i % 4);
            ThumbItem twin(view.controller(), HID(m_catalog, 900000 + quint64(i)));
            twin.setSettings(QStringLiteral("autorotate"), cell->autorotate());
            twin.setSettings(QStringLiteral("rating"), cell->rating());
            twin.setSettings(QStringLiteral("tag"), cell->tag());
            twin.setSettings(QStringLiteral("label"), cell->label());
            twin.setFilename(cell->fileName());
            twin.setMasterVersionHid(cell->isMasterVersion() ? twin.hid() : HID(), cell->masterReference());
            twin.setImage(cell->image());
            view.controller()->setSize(QSize(173, 173));
            EXPECT_EQ(view.controller()->getRect(cell, ThumbController::Image),
                      view.controller()->getRect(&twin, ThumbController::Image))
                << "laid out for its turn";
            EXPECT_EQ(drawn[i], canvas(&twin));
            EXPECT_TRUE(twin.lastPaintScaled());
        }
    }
}

TEST_F(ThumbAssetsTest, ACellsMenuTargetsItsVersionWhileItRuns)
{
    const Version v = catalogued(QStringLiteral("m.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ThumbView view;
    ThumbItem* cell = addCell(view, entryOf(v), v);
    QList<std::pair<HID, DbID>> during;
    ThumbItem::Runners runners;
    runners.menu = [&](QMenu&, const QPoint&) -> QAction* {
        during.append({view.contextHid(), view.contextId()});
        return nullptr;
    };
    ThumbItem::installRunners(runners);
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    view.scene()->sendEvent(cell, &event);
    ThumbItem::installRunners({});
    ASSERT_EQ(during.size(), 1);
    EXPECT_EQ(during[0].first, entryOf(v));
    EXPECT_EQ(during[0].second, v->id());
    EXPECT_EQ(view.contextHid(), HID()) << "cleared after the menu";
    EXPECT_EQ(view.contextId(), DbID());
}

TEST_F(ThumbAssetsTest, AViewDestroyedWhileItsWorkersRunIsNotTouched)
{
    const Version v = catalogued(QStringLiteral("d.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    AssetPtr<ThumbDataAsset> data;
    AssetPtr<ThumbThumbAsset> thumbs;
    {
        ThumbView view;
        for (quint64 i = 0; i < 200; ++i)
            addCell(view, i == 0 ? entryOf(v) : HID(m_catalog, 100000 + i), i == 0 ? v : Version());
        data = AssetPtr<ThumbDataAsset>(view.dataAsset());
        thumbs = AssetPtr<ThumbThumbAsset>(view.thumbAsset());
        view.setExposure({{entryOf(v), true}});
    }
    EXPECT_EQ(wait(BaseAssetPtr(data.get())), 0);
    EXPECT_EQ(wait(BaseAssetPtr(thumbs.get())), 0);
    EXPECT_TRUE(data->valid());
    EXPECT_TRUE(spinUntil([&] { return thumbs->pendingCount() == 0; }));
}

TEST_F(ThumbAssetsTest, TheGuiThreadFindsItsCellsWhileAWorkerHoldsTheItemLock)
{
    ThumbView view;
    const HID hid(m_catalog, 7);
    ThumbItem* cell = addCell(view, hid, Version());
    std::atomic<bool> locked{false}, found{false};
    // Holds the lock as a worker starting jobs does, until the GUI thread
    // found its cell or two seconds passed.
    std::thread holder([&] {
        std::lock_guard<std::mutex> locker(view.itemMutex());
        locked.store(true);
        QElapsedTimer held;
        held.start();
        while (!found.load() && held.elapsed() < 2000)
            QThread::msleep(1);
    });
    while (!locked.load())
        QThread::yieldCurrentThread();
    QElapsedTimer lookUp;
    lookUp.start();
    ThumbItem* got = view.item(hid);
    const qint64 waited = lookUp.elapsed();
    found.store(true);
    holder.join();
    EXPECT_EQ(got, cell);
    EXPECT_EQ(view.item(HID(m_catalog, 8)), nullptr);
    EXPECT_LT(waited, 1000) << "the look-up waited for the worker's lock";
    // Another thread still takes the lock for its look-up.
    ThumbItem* offGui = nullptr;
    std::thread([&] { offGui = view.item(hid); }).join();
    EXPECT_EQ(offGui, cell);
}

// A worker reads the cells the view published, under a use and without
// the item lock: a cell the view lets go meanwhile ends only after every
// use that may have seen it, and a use begun after it left neither finds
// it nor holds it.
TEST_F(ThumbAssetsTest, ACellLetGoWhileAWorkerReadsItEndsAfterThatWorkersUse)
{
    struct CountedItem : ThumbItem
    {
        CountedItem(ThumbController* controller, HID hid, std::atomic<int>* ended)
            : ThumbItem(controller, hid), ended(ended)
        {
        }
        ~CountedItem() override { ++*ended; }
        std::atomic<int>* ended;
    };
    std::atomic<int> ended{0};
    ThumbView view;
    const HID hid(m_catalog, 9);
    auto* cell = new CountedItem(view.controller(), hid, &ended);
    view.addItem(cell);
    ThumbCellUses& uses = view.shared()->uses;
    std::shared_ptr<const ThumbPublishedCells> before, after;
    const quint64 reading = uses.begin(&before);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->find(hid), cell);
    view.removeItem(hid);
    EXPECT_EQ(view.item(hid), nullptr);
    const quint64 later = uses.begin(&after);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->find(hid), nullptr) << "published again without the cell";
    EXPECT_EQ(after->view, &view);
    // Given time to end it, the ending thread waits for the reader.
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 200 && ended.load() == 0)
        QThread::msleep(5);
    EXPECT_EQ(ended.load(), 0) << "deleted while a worker could still read it";
    uses.end(reading);
    EXPECT_TRUE(spinUntil([&] { return ended.load() == 1; })) << "held by a use begun after it left";
    uses.end(later);
    EXPECT_EQ(ended.load(), 1);
}

TEST_F(ThumbAssetsTest, ARetiredCellIgnoresItsAssetsNoticesUntilAnotherThreadEndsItsRequests)
{
    const Version v = catalogued(QStringLiteral("e.dng"), pictureDng(96, 64));
    ASSERT_TRUE(v);
    ASSERT_EQ(write(v), 0);
    ThumbController controller;
    controller.setSize(QSize(173, 173));
    auto* cell = new ThumbItem(&controller, entryOf(v));
    cell->setVersion(v);
    const AssetPtr<VersionAsset> version = cell->version();
    const BaseAssetPtr thumb(version->thumb());
    AssetRequestor* requestor = cell;

    const QVector<BaseAssetPtr> held = cell->retire();
    EXPECT_FALSE(controller.items.contains(cell));
    EXPECT_EQ(cell->version(), AssetPtr<VersionAsset>());
    EXPECT_TRUE(version->hasAssetRequestor(requestor)) << "the requests are handed over, not ended";
    // The notices that would start a job for a live cell or change it.
    cell->assetChanged(thumb);
    cell->assetChanged(BaseAssetPtr(version.get()));
    cell->assetComplete(BaseAssetPtr(version->imageMaster()), 0);
    EXPECT_FALSE(cell->hasThumb());
    EXPECT_EQ(cell->fileName(), QString());

    std::thread([&] {
        cell->endRequests(held);
        delete cell;
    }).join();
    for (const BaseAssetPtr& asset : held) {
        if (auto* a = dynamic_cast<Asset*>(asset.get())) {
            EXPECT_FALSE(a->hasAssetRequestor(requestor));
        }
    }
    EXPECT_EQ(held.size(), 4);
}

// Ends a cell on a thread of its own, as the look-ahead's threads do, with
// freed memory written over meanwhile: a read of the state of a cell ended
// too soon shows in its values.
class CellEnder
{
public:
    CellEnder() { mallopt(M_PERTURB, 0xa5); }
    ~CellEnder()
    {
        if (m_thread.joinable())
            m_thread.join();
        mallopt(M_PERTURB, 0);
    }
    void end(ThumbItem* cell)
    {
        m_thread = std::thread([this, cell] {
            delete cell;
            m_ended = true;
        });
    }
    // Whether the cell has ended, waiting at most `ms` for it.
    bool endsWithin(int ms) const
    {
        QElapsedTimer watch;
        watch.start();
        while (watch.elapsed() < ms && !m_ended.load())
            QThread::msleep(5);
        return m_ended.load();
    }

private:
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// A delivery on the GUI thread holds its asset's requestor lock, and takes
// the picture's asset from the cell before it shows the picture: the cell
// is still that asset's requestor without keeping it. A cell ended on
// another thread meanwhile (the look-ahead lets go of the cells it made)
// waits for the delivery with its state whole; the delivery read it after
// it was freed (found by the address sanitizer in a busy import).
TEST_F(ThumbAssetsTest, ACellEndedOnAnotherThreadDuringADeliveryWaitsForItWhole)
{
    const QString name = QStringLiteral("d.dng");
    Version v;
    ThumbItem* cell = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeCellOfWritten(name, v, cell));
    cell->setFilename(name);
    AssetRequestor* requestor = cell;
    // Asked for and no longer kept, as between a delivery's taking and its
    // showing the picture.
    const AssetPtr<ThumbQImageAsset> picture(new ThumbQImageAsset(cell->version()));
    cell->addAsset(BaseAssetPtr(picture.get()), 0);
    ASSERT_TRUE(picture->hasAssetRequestor(requestor));

    CellEnder ender;
    {
        AssetCallbackList delivery{BaseAssetPtr(picture.get())};
        ender.end(cell);
        EXPECT_FALSE(ender.endsWithin(200)) << "ended while a delivery to it ran";
        // What the delivery reads of the cell is still there.
        EXPECT_EQ(cell->hid(), entryOf(v));
        EXPECT_EQ(cell->fileName(), name);
        EXPECT_EQ(cell->version(), AssetPtr<VersionAsset>()) << "its requests end first";
    }
    EXPECT_TRUE(ender.endsWithin(20000));
    EXPECT_FALSE(picture->hasAssetRequestor(requestor));
}

// A delivery that took its picture from the cell ends that request itself,
// and the picture's asset may go with it. A cell ended on another thread
// meanwhile listed the asset among its requests still and withdrew from it
// after it went (a crash on the look-ahead's thread in a busy import). The
// delivery is held here where it ends the request, and the picture is left
// to go with it.
TEST_F(ThumbAssetsTest, ACellEndedWhileADeliveryEndsItsPictureWaitsForThatDelivery)
{
    Version v;
    ThumbItem* cell = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeCellOfWritten(QStringLiteral("e.dng"), v, cell));
    AssetRequestor* requestor = cell;
    ASSERT_TRUE(v->hasAssetRequestor(requestor));
    AssetPtr<ThumbQImageAsset> picture = cell->startImage(false);
    ASSERT_TRUE(picture);
    ThumbQImageAsset* const delivered = picture.get();

    CellEnder ender;
    std::thread delivery;
    {
        // The delivery stops where it withdraws from the picture, at the
        // picture's requestor lock, having taken the picture from the cell.
        std::unique_lock<std::recursive_mutex> held(*delivered->requestorLock());
        delivery = std::thread([cell, delivered] { cell->assetComplete(BaseAssetPtr(delivered), 0); });
        QElapsedTimer reached;
        reached.start();
        while (delivered->requestors().contains(requestor) && reached.elapsed() < 20000)
            QThread::msleep(1);
        EXPECT_FALSE(delivered->requestors().contains(requestor)) << "the delivery did not reach its withdrawal";
        ender.end(cell);
        EXPECT_FALSE(ender.endsWithin(200)) << "ended while a delivery to it ran";
        EXPECT_TRUE(v->hasAssetRequestor(requestor)) << "let its requests go before the delivery ended";
        picture = AssetPtr<ThumbQImageAsset>();
    }
    delivery.join();
    EXPECT_TRUE(ender.endsWithin(20000));
    EXPECT_FALSE(v->hasAssetRequestor(requestor));
}

TEST_F(ThumbAssetsTest, AnEmptyViewEndsBothRunsAtOnce)
{
    ThumbView view;
    view.setExposure({});
    EXPECT_EQ(wait(BaseAssetPtr(view.dataAsset())), 0);
    EXPECT_EQ(wait(BaseAssetPtr(view.thumbAsset())), 0);
    EXPECT_EQ(view.thumbAsset()->pendingCount(), 0);
}

TEST_F(ThumbAssetsTest, CellsMadeAndDeletedWhileBothWorkersRunAllEndServed)
{
    std::vector<Version> versions;
    for (int i = 0; i < 8; ++i) {
        const Version v = catalogued(QStringLiteral("r%1.dng").arg(i), pictureDng(96 + 4 * i, 64));
        ASSERT_TRUE(v);
        ASSERT_EQ(write(v), 0);
        setBaseValue(v, QStringLiteral("autorotate"), 0);
        versions.push_back(v);
    }
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        ThumbView view;
        QImage canvas(173, 173, QImage::Format_RGB32);
        int mostPending = 0;
        for (int step = 0; step < 300; ++step) {
            const int pick = int(random() % 10);
            const HID hid = pick < 8 ? entryOf(versions[size_t(pick)]) : HID(m_catalog, 700000 + random() % 4);
            switch (random() % 4) {
            case 0:
                if (!view.item(hid))
                    addCell(view, hid, pick < 8 ? versions[size_t(pick)] : Version());
                break;
            case 1:
                view.removeItem(hid);
                break;
            case 2: {
                QMap<HID, bool> exposure;
                for (int i = 0; i < 8; ++i)
                    exposure.insert(entryOf(versions[size_t(i)]), random() % 2 == 0);
                view.setExposure(exposure);
                break;
            }
            default:
                for (int i = 0; i < 8; ++i)
                    if (ThumbItem* cell = view.item(entryOf(versions[size_t(i)]))) {
                        QPainter painter(&canvas);
                        cell->paint(&painter, nullptr, nullptr);
                    }
            }
            mostPending = std::max(mostPending, view.thumbAsset()->pendingCount());
            QCoreApplication::processEvents();
        }
        view.setExposure({});
        QString missing;
        const auto served = [&] {
            mostPending = std::max(mostPending, view.thumbAsset()->pendingCount());
            missing.clear();
            for (int i = 0; i < 8; ++i)
                if (ThumbItem* cell = view.item(entryOf(versions[size_t(i)])))
                    missing += QStringLiteral("%1%2%3%4 ")
                                   .arg(i)
                                   .arg(cell->hasSettings() ? "" : "v")
                                   .arg(cell->hasThumb() ? "" : "t")
                                   .arg(cell->image().isNull() ? "i" : "");
            missing += QString::number(view.thumbAsset()->pendingCount());
            return !missing.contains(QRegularExpression(QStringLiteral("[vti]"))) && missing.endsWith(QLatin1Char('0'));
        };
        EXPECT_TRUE(spinUntil(served)) << "seed " << seed << ": " << missing.toStdString();
        EXPECT_LE(mostPending, ThumbThumbAsset::kMaxPending) << "seed " << seed;
    }
}

TEST_F(ThumbAssetsTest, ASettingsChangeSetsAndResetsTheShownValues)
{
    ThumbItem cell(nullptr, HID(m_catalog, 5));
    const auto shown = [&] {
        return QStringLiteral("%1 %2 %3 %4 %5%6%7")
            .arg(cell.autorotate())
            .arg(cell.rating())
            .arg(cell.label())
            .arg(cell.tag())
            .arg(int(cell.hasPencil()))
            .arg(int(cell.hasCrop()))
            .arg(int(cell.metaDirty()));
    };
    Settings set(true);
    OptionList* options = set.layerByID(0)->options;
    ASSERT_TRUE(options);
    ASSERT_TRUE(options->setInt(62, 0, 3, false));
    ASSERT_TRUE(options->setInt(171, 0, 4, false));
    ASSERT_TRUE(options->setInt(226, 0, 5, false));
    ASSERT_TRUE(options->setInt(2, 0, 2, false));
    ASSERT_TRUE(options->setBool(1, 0, true, false));
    ASSERT_TRUE(options->setBool(341, 0, true, false));

    // Announced before it is applied: nothing yet.
    cell.settingsChanged(AssetPtr<SettingsAsset>(), Version(), &set, true);
    EXPECT_EQ(shown(), QStringLiteral("0 0 0 0 000"));
    cell.settingsChanged(AssetPtr<SettingsAsset>(), Version(), &set, false);
    EXPECT_EQ(shown(), QStringLiteral("3 4 5 2 101")) << "options the change does not hold stay";

    // Removed options go back to none; the others stay as they were.
    Settings removal(true);
    SettingsLayer* base = removal.layerByID(0);
    delete base->options;
    base->options = nullptr;
    base->removedOptions = new OptionList(true);
    ASSERT_TRUE(base->removedOptions->setInt(171, 0, 0, false));
    ASSERT_TRUE(base->removedOptions->setBool(1, 0, false, false));
    ASSERT_TRUE(base->removedOptions->setBool(341, 0, false, false));
    cell.processSettings(&removal);
    EXPECT_EQ(shown(), QStringLiteral("3 0 5 2 000"));

    // Settings without a base layer change nothing.
    Settings none(false);
    cell.processSettings(&none);
    cell.processSettings(nullptr);
    EXPECT_EQ(shown(), QStringLiteral("3 0 5 2 000"));
}

} // namespace

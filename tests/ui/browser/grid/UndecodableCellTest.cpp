// Photos whose image cannot be decoded, brought in from a card by the real
// import job and shown by the real browser: a JPEG whose scan names a
// quantisation table it never defines, a JPEG whose data stops mid-scan, a
// RAW whose sensor data is cut short, and RAWs whose image LibRaw refuses
// outright. The refused RAWs are catalogued with their EXIF and marked at
// once; the others are marked once the import's preview pass has tried to
// render them. Each such cell says so and the catalog's master rows keep
// it; the photo that decodes beside them shows its picture and says nothing
// of the kind.
#include "CameraTestSupport.h"
#include "FolderImportRun.h"
#include "MakerTestFiles.h"
#include "TaskTestSupport.h"
#include "UiTestSupport.h"

#include "common/TestSupport.h"
#include "WriterFixture.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/AssetDB.h"
#include "core/state/Globals.h"
#include "commands/selection/Commander.h"
#include "library/containers/ContainerAsset.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAsset.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "tasks/store/AssetManager.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/frame/UberWindow.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimeLine>

#include <algorithm>
#include <functional>
#include <iterator>

using namespace writertest;

namespace {

// A baseline JPEG whose first component asks for quantisation table 3,
// which the file never defines: its header reads, its scan cannot start.
QByteArray jpegWithAnUndefinedTable(int width, int height)
{
    QByteArray bytes = cameratest::makeJpeg(width, height);
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return QByteArray();
    // Marker, length, precision, height, width, count; then per component
    // its id, its sampling and its table.
    bytes[sof + 2 + 2 + 1 + 4 + 1 + 2] = char(3);
    return bytes;
}

class UndecodableCellTest : public WriterFixture
{
protected:
    void SetUp() override
    {
        WriterFixture::SetUp();
        // The installed badges, beside the writer's profiles.
        ASSERT_TRUE(QFile::link(testsupport::sourceDir() + QStringLiteral("/resources/images"),
                                globals->systemHome.toQString() + QStringLiteral("/images")));
        openRootDatabase();
        ASSERT_TRUE(AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)));
        DbManager::instance()->mount(m_catalog);
        Commander::instance()->clear();
        m_card = m_dir.filePath(QStringLiteral("DCIM"));
        ASSERT_TRUE(QDir().mkpath(m_card));
    }
    void TearDown() override
    {
        Commander::instance()->clear();
        DbManager::instance()->unmount(m_catalog);
        WriterFixture::TearDown();
    }

    void card(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_card + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The card copied into the catalog's library by the import job; its code.
    int importCard() { return importtest::importFolder(m_catalog, m_card); }
    // The browser's container of the imported folder.
    AssetPtr<NContainerAsset> importedFolder()
    {
        PathTableItem node;
        if (!CatalogTables::instance().pathTable().doesPathExist(node, m_catalog,
                                                                 BString(QStringLiteral("__CATALOG_ROOT__/assets/DCIM"))))
            return AssetPtr<NContainerAsset>();
        const AssetPtr<ContainerAsset> folder(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
        if (!folder || wait(folder) != 0)
            return AssetPtr<NContainerAsset>();
        AssetPtr<NContainerAsset> query(new NContainerAsset);
        query->initialize(RefinementStrings(), QList<DbID>{folder->id()}, false);
        return query;
    }
    static bool spinUntil(const std::function<bool()>& done, int ms = 30000)
    {
        return testsupport::processEventsUntil(done, ms);
    }
    static ThumbItem* cellNamed(ThumbView& view, const QString& name)
    {
        for (int i = 0; i < view.cellCount(); ++i) {
            ThumbItem* cell = view.item(view.hidAt(i));
            if (cell && cell->fileName() == name)
                return cell;
        }
        return nullptr;
    }

    QString m_card;
};

TEST_F(UndecodableCellTest, APhotoWhoseImageCannotBeDecodedSaysSoInItsCell)
{
    makerfiles::Options noPreview;
    noPreview.jpegPreview = false;
    QByteArray truncated = makerfiles::build(makerfiles::Kind::NikonNef, noPreview).bytes;
    truncated.chop(truncated.size() / 3);
    // Headers whose sensor size LibRaw cannot take: the camera reader
    // refuses the image outright, while the file's directories still read.
    makerfiles::Options refused = noPreview;
    refused.claimedWidth = 16;
    refused.claimedHeight = 16;
    // A baseline JPEG whose data stops in the middle of its scan: libjpeg
    // ends it early and fills the rows below the cut.
    QByteArray cutJpeg = cameratest::makeJpeg(256, 192);
    cutJpeg.chop(cutJpeg.size() * 2 / 5);
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool undecodable;
        // Known from the reader alone, before any decode was tried.
        bool knownAtImport;
    } cases[] = {
        {"fine.jpg", cameratest::makeJpeg(96, 64), false, false},
        {"no-table.jpg", jpegWithAnUndefinedTable(96, 64), true, false},
        {"cut-short.jpg", cutJpeg, true, false},
        {"cut-short.NEF", truncated, true, false},
        {"refused.RAF", makerfiles::build(makerfiles::Kind::FujiRaf, refused).bytes, true, true},
        {"refused.CR2", makerfiles::build(makerfiles::Kind::CanonCr2, refused).bytes, true, true},
    };
    const int count = int(std::size(cases));
    for (const auto& c : cases)
        card(QString::fromLatin1(c.name), c.bytes);
    ASSERT_EQ(importCard(), 0);
    // Every file is catalogued, the refused RAWs with their camera's EXIF.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master where remove = 0")), count);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Master m join MasterFile f on f.id = m.id where "
                                    "f.filename like 'refused.%' and m.exifID > 0")),
              2);

    ThumbView view;
    view.setMode(ThumbView::Grid);
    // Rows of four keep every cell inside the offscreen screen's 800 pixels,
    // which a wider window is cut to.
    const int columns = std::min(count, 4);
    view.resize(columns * 134 + 20, ((count + columns - 1) / columns) * 134 + 60);
    view.show();
    QMetaObject::invokeMethod(&view, "zoomChanged", Q_ARG(int, 130));
    view.setContainer(importedFolder());
    ASSERT_TRUE(spinUntil([&] { return view.cellCount() == count; })) << view.cellCount();
    QList<Version> versions;
    ASSERT_TRUE(spinUntil([&] {
        versions.clear();
        for (const auto& c : cases) {
            ThumbItem* cell = cellNamed(view, QString::fromLatin1(c.name));
            if (!cell || !cell->version())
                return false;
            versions.append(cell->version());
        }
        return true;
    }));
    // Before a decode only what the readers refused may be known.
    for (const auto& c : cases)
        EXPECT_EQ(cellNamed(view, QString::fromLatin1(c.name))->imageUndecodable(), c.knownAtImport) << c.name;
    // The import's preview pass: each version's writer renders it. A JPEG
    // cut short still renders what it holds.
    for (int i = 0; i < versions.size(); ++i)
        EXPECT_EQ(write(versions[i]) == 0, !cases[i].undecodable || QByteArray(cases[i].name) == "cut-short.jpg")
            << cases[i].name;

    const auto settled = [&] {
        if (auto* timeLine = view.findChild<QTimeLine*>(); timeLine && timeLine->state() == QTimeLine::Running)
            return false;
        for (const auto& c : cases) {
            ThumbItem* cell = cellNamed(view, QString::fromLatin1(c.name));
            if (!cell || cell->imageUndecodable() != c.undecodable || (!c.undecodable && cell->image().isNull()))
                return false;
        }
        return view.thumbAsset()->pendingCount() == 0;
    };
    ASSERT_TRUE(spinUntil(settled));
    // The catalog keeps what the decoders found.
    for (const auto& c : cases)
        EXPECT_EQ(scalar(QStringLiteral("select m.undecodable from Master m join MasterFile f on f.id = m.id where "
                                        "m.remove = 0 and f.filename = '%1'")
                             .arg(QLatin1String(c.name))),
                  c.undecodable ? 1 : 0)
            << c.name;
    uitest::saveScreenshot(view, QStringLiteral("browser-undecodable"));
    // The mark is drawn over the middle of the picture's place.
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbItem* cell = cellNamed(view, QString::fromLatin1(c.name));
        const QPoint centre = view.mapFromScene(cell->sceneBoundingRect().center());
        int red = 0;
        for (int y = centre.y() - 12; y <= centre.y() + 12; ++y)
            for (int x = centre.x() - 12; x <= centre.x() + 12; ++x) {
                const QRgb p = shot.pixel(x, y);
                red += qRed(p) > 180 && qGreen(p) < 110 && qBlue(p) < 100;
            }
        EXPECT_EQ(red > 10, c.undecodable) << red;
    }
}

// The program's window: a photo opened in the viewer from the browser says
// that its image cannot be decoded as its cell does, over what the file
// holds (a JPEG cut short) or alone (a RAW its decoder refuses); the viewer's
// own decode of the cut JPEG is what finds it out. A photo that decodes
// shows its picture and no mark.
TEST_F(UndecodableCellTest, TheViewerSaysSoOverWhatTheFileHolds)
{
    makerfiles::Options refused;
    refused.jpegPreview = false;
    refused.claimedWidth = 16;
    refused.claimedHeight = 16;
    QByteArray cutJpeg = cameratest::makeJpeg(480, 320);
    cutJpeg.chop(cutJpeg.size() / 2);
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool undecodable;
        bool picture; // some of the image shows
    } cases[] = {
        {"fine.jpg", cameratest::makeJpeg(480, 320), false, true},
        {"cut-short.jpg", cutJpeg, true, true},
        {"refused.RAF", makerfiles::build(makerfiles::Kind::FujiRaf, refused).bytes, true, false},
    };
    for (const auto& c : cases)
        card(QString::fromLatin1(c.name), c.bytes);
    ASSERT_EQ(importCard(), 0);

    globals->userHome = m_dir.path();
    FramelessDialog frame;
    auto* window = new TarvelMainWindow;
    window->setParent(&frame);
    frame.addWidget(window);
    window->tarvelMenuBar()->newBrowser();
    UberWindow* workspace = window->topWindow();
    ASSERT_TRUE(workspace);
    auto* browser = workspace->thumbView();
    auto* viewer = workspace->multiImageView();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(viewer);
    frame.resize(1280, 800);
    frame.show();
    browser->setContainer(importedFolder());
    ASSERT_TRUE(spinUntil([&] { return browser->cellCount() == int(std::size(cases)); })) << browser->cellCount();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbItem* cell = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            cell = cellNamed(*browser, QString::fromLatin1(c.name));
            return cell && cell->version();
        }));
        browser->ensureVisible(cell);
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier,
                          browser->mapFromScene(cell->sceneBoundingRect().center()));
        const AssetPtr<ImageMasterAsset> master(cell->version()->imageMaster());
        ImageItem* item = nullptr;
        // Shown, and whatever the viewer's decode finds is known.
        ASSERT_TRUE(spinUntil([&] {
            ImageViewportItem* shown = viewer->zoomViewport();
            item = shown ? shown->imageItem() : nullptr;
            return item && item->version() && item->version()->id() == cell->version()->id()
                   && master->imageUndecodable.load() == c.undecodable;
        }));
        // Some rounds more for the frames that follow.
        QImage shot;
        const QRect place(viewer->viewport()->mapTo(&frame, QPoint(0, 0)), viewer->viewport()->size());
        const auto markPixels = [&] {
            shot = frame.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(place);
            const QPoint centre = shot.rect().center();
            int red = 0;
            for (int y = centre.y() - 40; y <= centre.y() + 40; ++y)
                for (int x = centre.x() - 40; x <= centre.x() + 40; ++x) {
                    const QRgb p = shot.pixel(x, y);
                    red += qRed(p) > 180 && qGreen(p) < 110 && qBlue(p) < 100;
                }
            return red;
        };
        spinUntil([&] { return (markPixels() > 50) == c.undecodable && !item->isWaiting(); }, 5000);
        EXPECT_EQ(markPixels() > 50, c.undecodable) << markPixels();
        uitest::saveScreenshot(frame, QStringLiteral("viewer-undecodable-%1").arg(QString::fromLatin1(c.name)));
        // The picture's colours show above the mark where the file holds
        // them: the test JPEG's red runs across, its green down, its blue
        // is even, so a little above the middle it is a purple.
        const QRgb p = shot.pixel(shot.rect().center() - QPoint(0, 110));
        EXPECT_EQ(qRed(p) > 90 && qBlue(p) > 90 && qGreen(p) < 80, c.picture) << qRed(p) << "," << qGreen(p) << "," << qBlue(p);
    }
}

} // namespace

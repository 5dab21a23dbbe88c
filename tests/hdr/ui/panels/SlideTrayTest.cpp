// The slide tray: its scene against a recording repository (order, focus,
// selection, errors), the fitted pictures, and the view and bar over real
// files loaded by the program's loader.
#include "BracketFiles.h"
#include "../UITestSupport.h"

#include "app/base/AppEntryEvent.h"
#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/sources/SlideScene.h"
#include "app/scene/sources/SlideThumbnailItem.h"
#include "core/state/UserPrompt.h"
#include "ui/panels/MergeSlideSourceGuard.h"
#include "ui/widgets/thumbs/SlideView.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "ui/panels/ThumbnailSlideBarForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using Private::SlideThumbnailItemHelper;

// A repository that puts each source where it is told and writes down
// every call.
class RecordingSources : public PhasePivotsManipulatable
{
public:
    int insertSource(HDRImage const& image) override
    {
        if (image.width() == refusedWidth)
            throw InvalidArgumentException(QStringLiteral("argument constrait failed"));
        const int k = positions.isEmpty() ? names.size() : positions.takeFirst();
        names.insert(k, image.getFilePath());
        log << QStringLiteral("insert %1").arg(k);
        return k;
    }
    void removeSource(int index) override
    {
        names.removeAt(index);
        log << QStringLiteral("remove %1").arg(index);
    }
    void switchSource(int previous, int current) override
    {
        if (previous == current)
            throw InvalidArgumentException(QStringLiteral("previous slide item is equal to current"));
        log << QStringLiteral("switch %1 %2").arg(previous).arg(current);
    }
    void selectSources(QList<int> const& indexes) override
    {
        QList<int> sorted = indexes;
        std::sort(sorted.begin(), sorted.end());
        QStringList parts;
        for (int index : sorted)
            parts << QString::number(index);
        log << QStringLiteral("select %1").arg(parts.join(','));
    }
    MergeSourceConstraint constraint() const override { return {}; }
    void collectSource() override { log << QStringLiteral("collect"); }
    void reloadAt(HDRImage const&, int index) override { log << QStringLiteral("reload %1").arg(index); }
    HDRImage first() const override { return HDRImage(); }

    QList<int> positions;
    QStringList names;
    QStringList log;
    int refusedWidth = -1;
};

HDRImage namedImage(QString const& name, double brightness = 0, int width = 30, int height = 20)
{
    HDRImage image(width, height, Format8Bit);
    std::fill(image.scanLine(0), image.scanLine(0) + 3 * width * height, static_cast<unsigned char>(90));
    image.sharedAttributes()->m_filePath = name;
    image.sharedAttributes()->m_exif.m_brightnessMean = brightness;
    return image;
}

QStringList slideNames(SlideScene const& scene)
{
    QStringList names;
    for (SlideThumbnailItem* slide : scene.slides())
        names << slide->entity()->image().getFilePath();
    return names;
}

SlideThumbnailItem* addNamed(SlideScene& scene, QString const& name)
{
    auto* slide = new SlideThumbnailItem;
    const HDRImage image = namedImage(name);
    slide->setPreviewImage(image, name);
    scene.addSlideThumbnailItem(image, slide);
    return slide;
}

TEST(SlideSceneTest, SlidesFollowTheRepositorysOrderAndFocus)
{
    RecordingSources sources;
    SlideScene scene(nullptr);
    scene.setManipulatable(&sources);
    QSignalSpy regained(&scene, &SlideScene::focusRegained);
    sources.positions = {0, 0, 2};
    addNamed(scene, "A");
    EXPECT_EQ(scene.focusIndex(), 0);
    addNamed(scene, "B");
    EXPECT_EQ(scene.focusIndex(), 0);
    addNamed(scene, "C");
    EXPECT_EQ(scene.focusIndex(), 2);
    EXPECT_EQ(slideNames(scene), QStringList({"B", "A", "C"}));
    EXPECT_EQ(regained.count(), 1) << "only the first slide regains the focus";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(scene.slides()[k]->pos(), QPointF(98 * k, 0));
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 294, 98));
    // The old focus shifts past a slide put in before it: never "switch k k".
    EXPECT_EQ(sources.log, QStringList({"insert 0", "switch -1 0", "insert 0", "switch 1 0", "insert 2",
                                        "switch 0 2"}));
    EXPECT_EQ(scene.focusSlideThumbnailItem(), scene.slides()[2]);
    EXPECT_FALSE(scene.slides()[2]->isSelected()) << "focused, not selected, until the import is settled";
    scene.switchFocusAfterAddItems();
    EXPECT_EQ(scene.focusIndex(), 0);
    EXPECT_EQ(scene.selectedItems(), QList<QGraphicsItem*>({scene.slides()[0]}));
    EXPECT_EQ(sources.log.last(), "switch 2 0");
}

TEST(SlideSceneTest, RemovalMovesTheFocusToTheNeighbour)
{
    struct Case
    {
        int count;
        int focus;
        int removed;
        QStringList left;
        int focusAfter;
        QStringList calls;
    };
    for (Case const& c : {Case{3, 0, 0, {"1", "2"}, 0, {"switch 0 1", "remove 0"}},
                          Case{3, 2, 1, {"0", "2"}, 0, {"switch 1 0", "remove 1"}},
                          Case{4, 0, 2, {"0", "1", "3"}, 1, {"switch 2 1", "remove 2"}},
                          Case{1, 0, 0, {}, -1, {"switch 0 -1", "remove 0"}}}) {
        SCOPED_TRACE(c.removed);
        RecordingSources sources;
        SlideScene scene(nullptr);
        scene.setManipulatable(&sources);
        for (int k = 0; k < c.count; ++k)
            addNamed(scene, QString::number(k));
        scene.switchFocusAfterAddItems();
        if (c.focus != 0) {
            scene.slides()[c.focus]->setSelected(true);
            scene.slides()[0]->setSelected(false);
        }
        ASSERT_EQ(scene.focusIndex(), c.focus);
        QSignalSpy lost(&scene, &SlideScene::focusLost);
        sources.log.clear();
        scene.removeSlideThumbnailItem(scene.slides()[c.removed]);
        EXPECT_EQ(slideNames(scene), c.left);
        EXPECT_EQ(sources.names, c.left);
        EXPECT_EQ(scene.focusIndex(), c.focusAfter);
        // What the scene decided, after whatever the selection changes said.
        ASSERT_GE(sources.log.size(), 2);
        EXPECT_EQ(sources.log.mid(sources.log.size() - 2), c.calls);
        for (int k = 0; k < scene.slides().size(); ++k)
            EXPECT_EQ(scene.slides()[k]->pos(), QPointF(98 * k, 0));
        if (c.focusAfter >= 0) {
            EXPECT_TRUE(scene.slides()[c.focusAfter]->isSelected());
        } else {
            EXPECT_GE(lost.count(), 1);
            EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, -1, -1));
        }
    }
}

TEST(SlideSceneTest, MisuseAndRefusalsThrowAndLeaveNoSlide)
{
    SlideScene bare(nullptr);
    auto expectMessage = [](auto call, QString const& message) {
        try {
            call();
            ADD_FAILURE() << message.toStdString();
        } catch (HDRException const& error) {
            EXPECT_EQ(error.message(), message);
        }
    };
    expectMessage([&] { bare.addSlideThumbnailItem(HDRImage(), new SlideThumbnailItem); }, "manipulatable is null");
    expectMessage([&] { bare.reloadSlideThumbnailItem(HDRImage(), 0); }, "manipulatable is null");
    expectMessage([&] { bare.constraint(); }, "manipulatable is null");
    expectMessage([&] { bare.primaryImageEXIFInfo(); }, "manipulatable is null");

    RecordingSources sources;
    SlideScene scene(nullptr);
    scene.setManipulatable(&sources);
    SlideThumbnailItem* a = addNamed(scene, "a");
    SlideThumbnailItem stranger;
    expectMessage([&] { scene.addSlideThumbnailItem(namedImage("a"), nullptr); }, "null item given");
    expectMessage([&] { scene.addSlideThumbnailItem(namedImage("a"), a); }, "duplicated item add");
    expectMessage([&] { scene.removeSlideThumbnailItem(nullptr); }, "null item given");
    expectMessage([&] { scene.removeSlideThumbnailItem(&stranger); }, "non-existed item remove");
    expectMessage([&] { scene.rearrangeAfter(static_cast<SlideThumbnailItem*>(nullptr)); }, "null item given");
    expectMessage([&] { scene.rearrangeAfter(&stranger); }, "none-existed item");
    expectMessage([&] { scene.reloadSlideThumbnailItem(namedImage("a"), 1); }, "index out of range");
    expectMessage([&] { scene.reloadSlideThumbnailItem(namedImage("a"), -1); }, "index out of range");

    // The repository refuses a source: the slide is gone with the refusal.
    sources.refusedWidth = 40;
    auto* refused = new SlideThumbnailItem;
    QPointer<SlideThumbnailItem> watch(refused);
    expectMessage([&] { scene.addSlideThumbnailItem(namedImage("b", 0, 40), refused); }, "argument constrait failed");
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(scene.slides().size(), 1);
    EXPECT_EQ(scene.items().size(), 2) << "the slide and its picture";
    EXPECT_EQ(scene.focusIndex(), 0);

    // Emptied, the strip is -1 by -1; slides coming back keep that height.
    scene.clear();
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, -1, -1));
    sources.refusedWidth = -1;
    addNamed(scene, "c");
    addNamed(scene, "d");
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 196, -1));
}

TEST(SlideSceneTest, PicturesAreFittedCentredAndKeepTheirColours)
{
    struct Case
    {
        QSize source;
        QSize fitted;
    };
    for (Case const& c : {Case{{86, 86}, {86, 86}}, Case{{87, 50}, {86, 49}}, Case{{200, 100}, {86, 43}},
                          Case{{100, 200}, {43, 86}}, Case{{50, 87}, {49, 86}}, Case{{87, 87}, {86, 86}},
                          Case{{20, 10}, {20, 10}}}) {
        QImage image(c.source, QImage::Format_RGB888);
        image.fill(Qt::gray);
        EXPECT_EQ(SlideThumbnailItemHelper::fitImageSize(image), c.fitted) << c.source.width() << "x" << c.source.height();
        EXPECT_EQ(SlideThumbnailItemHelper::fitImage(image).size(), c.fitted);
    }
    EXPECT_THROW(SlideThumbnailItemHelper::fitImage(QImage()), std::invalid_argument);

    // Red, green and blue thirds of a 16-bit image stay red, green and blue
    // in the slide: no channel is swapped on the way.
    HDRImage image(180, 60, Format16Bit);
    for (int y = 0; y < 60; ++y) {
        auto* row = reinterpret_cast<unsigned short*>(image.scanLine(y));
        for (int x = 0; x < 180; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = c == x / 60 ? 0xF000 : 0x1000;
    }
    SlideThumbnailItem slide;
    slide.setPreviewImage(image, "rgb");
    const QImage picture = slide.pixmapItem()->pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(86, 28));
    EXPECT_EQ(slide.pixmapItem()->pos(), QPointF(6, 35));
    EXPECT_EQ(slide.entity()->image().image().size(), QSize(86, 28));
    EXPECT_EQ(slide.entity()->text(), "rgb");
    EXPECT_EQ(QColor(picture.pixel(10, 14)), QColor(0xF0, 0x10, 0x10));
    EXPECT_EQ(QColor(picture.pixel(43, 14)), QColor(0x10, 0xF0, 0x10));
    EXPECT_EQ(QColor(picture.pixel(76, 14)), QColor(0x10, 0x10, 0xF0));
}

// Random adds, removals, selections under both policies and reloads against
// the merge step's own repository: the strip stays its sources in order.
TEST(SlideSceneTest, SeededChangesKeepTheStripTheRepository)
{
    MergeEnhancementManager sources;
    SlideScene scene(nullptr);
    scene.setManipulatable(&sources);
    std::mt19937 random(4711);
    QStringList model; // names in ascending brightness
    QList<double> brightness;
    int made = 0;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        QList<SlideThumbnailItem*> const slides = scene.slides();
        const bool multiple = scene.selectPolicy() == SlideController::MultipleSelection;
        switch (random() % 7) {
        case 0:
        case 1:
            if (!multiple) {
                const double b = double(random() % 20);
                const QString name = QStringLiteral("s%1").arg(made++);
                auto* slide = new SlideThumbnailItem;
                const HDRImage image = namedImage(name, b);
                slide->setPreviewImage(image, name);
                scene.addSlideThumbnailItem(image, slide);
                const int k = int(std::upper_bound(brightness.begin(), brightness.end(), b) - brightness.begin());
                brightness.insert(k, b);
                model.insert(k, name);
                if (random() % 2)
                    scene.switchFocusAfterAddItems();
            }
            break;
        case 2:
            if (!multiple && !slides.isEmpty()) {
                const int k = int(random() % slides.size());
                scene.removeSlideThumbnailItem(slides[k]);
                brightness.removeAt(k);
                model.removeAt(k);
            }
            break;
        case 3:
            if (!slides.isEmpty())
                slides[random() % slides.size()]->setSelected(random() % 2 == 0);
            break;
        case 4:
            if (multiple) {
                scene.setSelectPolicy(SlideController::SingleSelection);
                scene.selectFocus();
            } else if (slides.size() >= 2) {
                scene.setSelectPolicy(SlideController::MultipleSelection);
                scene.selectAll();
            }
            break;
        case 5:
            if (!slides.isEmpty()) {
                const int k = int(random() % slides.size());
                scene.reloadSlideThumbnailItem(namedImage(model[k], brightness[k]), k);
            }
            break;
        default:
            scene.clearSelection();
            break;
        }
        ASSERT_EQ(slideNames(scene), model);
        QStringList held;
        for (PhaseHDRImageScenePivot* pivot : sources.allPivots())
            held << pivot->current().getFilePath();
        ASSERT_EQ(held, model);
        ASSERT_EQ(scene.focusIndex() == -1, model.isEmpty());
        if (scene.focusIndex() >= 0) {
            ASSERT_EQ(sources.activatedPivot(), sources.allPivots()[scene.focusIndex()]);
        }
        for (int k = 0; k < scene.slides().size(); ++k)
            ASSERT_EQ(scene.slides()[k]->x(), 98 * k);
    }
}

// --- view and bar over real files -------------------------------------------

// A guard that refuses every change.
class DecliningGuard : public SlideSourceGuard
{
public:
    void tryImport() override { throw CancellationException(); }
    void tryRemove() override { throw CancellationException(); }
};

class SlideBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        view()->slideController()->setManipulatable(&sources);
        bar.resize(560, 100);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    void TearDown() override
    {
        SlideView::filesQuery() = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SlideView* view() const { return bar.slideView(); }
    SlideScene* tray() const { return view()->slideScene(); }
    QPushButton* removeButton() const { return bar.form()->removeThumbnailPushButton; }
    QStringList sourceNames() const
    {
        QStringList names;
        for (PhaseHDRImageScenePivot* pivot : sources.allPivots())
            names << QFileInfo(pivot->current().getFilePath()).fileName();
        return names;
    }
    QStringList slideFileNames() const
    {
        QStringList names;
        for (QString const& path : uitest::slidePaths(tray()))
            names << QFileInfo(path).fileName();
        return names;
    }
    void chooseFiles(QStringList const& files)
    {
        SlideView::filesQuery() = [this, files](QWidget*, QString const& caption, QString const& folder,
                                                 QString const& filter) {
            asked << folder;
            EXPECT_EQ(caption, "Open");
            EXPECT_TRUE(filter.startsWith("All Files (*.*);;BMP Windows or OS/2 Bitmap (*.bmp);;"));
            return files;
        };
        bar.form()->importThumbnailPushButton->click();
        QCoreApplication::processEvents();
    }
    static QString openDir() { return QSettings("Moxlet", "Zandrel HDR").value("OpenCurrentDir").toString(); }

    QTemporaryDir settings;
    QTemporaryDir dir;
    uitest::AnsweringPrompt prompt;
    MergeEnhancementManager sources;
    ThumbnailSlideBar bar;
    QStringList asked;
};

TEST_F(SlideBarTest, AddFromTheDialogRemembersTheFolderAndRemoveFollowsTheFocus)
{
    EXPECT_FALSE(removeButton()->isEnabled());
    EXPECT_EQ(bar.form()->importThumbnailPushButton->toolTip(), "Add Photos");
    EXPECT_EQ(removeButton()->toolTip(), "Remove Photos");
    // The hint is painted while the tray is empty.
    const QImage empty = view()->viewport()->grab().toImage();
    bool hint = false;
    for (int x = 0; x < empty.width() && !hint; ++x)
        for (int y = 0; y < empty.height() && !hint; ++y)
            hint = QColor(empty.pixel(x, y)) == QColor(200, 200, 200);
    EXPECT_TRUE(hint);
    EXPECT_TRUE(uitest::saveShot(&bar, "hdr_ui_tray_empty.png"));

    // Cancelled: nothing imported, nothing remembered.
    chooseFiles({});
    EXPECT_TRUE(tray()->slides().isEmpty());
    EXPECT_TRUE(openDir().isEmpty());

    const QStringList frames = brackettest::writeBracket(dir.path(), {2, -2, 0}, 120, 80);
    chooseFiles(frames);
    EXPECT_EQ(asked, QStringList({"", ""}));
    EXPECT_EQ(openDir(), QFileInfo(frames.first()).path());
    EXPECT_EQ(slideFileNames(), sourceNames());
    EXPECT_EQ(slideFileNames(), QStringList({"frame_m2ev.jpg", "frame_p0ev.jpg", "frame_p2ev.jpg"}));
    EXPECT_EQ(tray()->focusIndex(), 0);
    EXPECT_TRUE(tray()->slides()[0]->isSelected());
    EXPECT_TRUE(removeButton()->isEnabled());
    EXPECT_TRUE(uitest::saveShot(&bar, "hdr_ui_tray_three.png"));

    // The same file once more is a further source: only size and format count.
    chooseFiles({frames[0]});
    EXPECT_EQ(asked.last(), QFileInfo(frames.first()).path());
    EXPECT_EQ(slideFileNames(), QStringList({"frame_m2ev.jpg", "frame_p0ev.jpg", "frame_p2ev.jpg", "frame_p2ev.jpg"}));

    // A click selects one slide and shows it; Remove takes it out.
    SlideThumbnailItem* second = tray()->slides()[1];
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view()->mapFromScene(second->sceneBoundingRect().center()));
    EXPECT_EQ(tray()->selectedItems(), QList<QGraphicsItem*>({second}));
    EXPECT_EQ(sources.activatedPivot(), sources.allPivots()[1]);
    EXPECT_TRUE(uitest::saveShot(&bar, "hdr_ui_tray_selected.png"));
    removeButton()->click();
    EXPECT_EQ(slideFileNames(), QStringList({"frame_m2ev.jpg", "frame_p2ev.jpg", "frame_p2ev.jpg"}));
    EXPECT_EQ(sourceNames(), slideFileNames());
    EXPECT_EQ(tray()->focusIndex(), 0);
    EXPECT_TRUE(uitest::saveShot(&bar, "hdr_ui_tray_removed.png"));

    // Delete with the selection under single selection; nothing under multiple.
    tray()->setSelectPolicy(SlideController::MultipleSelection);
    tray()->selectAll();
    QTest::keyClick(&bar, Qt::Key_Delete);
    EXPECT_EQ(tray()->slides().size(), 3);
    tray()->setSelectPolicy(SlideController::SingleSelection);
    tray()->selectFocus();
    QTest::keyClick(&bar, Qt::Key_Delete);
    EXPECT_EQ(slideFileNames(), QStringList({"frame_p2ev.jpg", "frame_p2ev.jpg"}));

    // Down to nothing: Remove is off and the hint is back.
    removeButton()->click();
    removeButton()->click();
    EXPECT_TRUE(tray()->slides().isEmpty());
    EXPECT_TRUE(sources.allPivots().isEmpty());
    EXPECT_FALSE(removeButton()->isEnabled());
    EXPECT_TRUE(prompt.messages.isEmpty());

    // Filled again, the strip shows where it did before.
    chooseFiles({frames[0]});
    ASSERT_EQ(tray()->slides().size(), 1);
    const QImage refilled = view()->viewport()->grab().toImage();
    const QPoint centre = view()->mapFromScene(tray()->slides()[0]->sceneBoundingRect().center());
    EXPECT_EQ(centre.x(), view()->mapFromScene(QPointF(49, 0)).x());
    EXPECT_NE(QColor(refilled.pixel(centre)), QColor(64, 64, 64)) << "the slide is drawn";
    EXPECT_TRUE(uitest::saveShot(&bar, "hdr_ui_tray_refilled.png"));
}

TEST_F(SlideBarTest, ScrollBarAndScaleFollowTheStrip)
{
    const QStringList frames = brackettest::writeBracket(dir.path(), {-2, -1, 0, 1, 2}, 120, 80);
    view()->importFormPathList(frames);
    ASSERT_EQ(tray()->slides().size(), 5);
    view()->resize(400, view()->height());
    view()->fitVerticallyInView(QSize(400, 98));
    EXPECT_EQ(view()->transform().m11(), 1.0);
    EXPECT_EQ(view()->transform().m22(), 1.0);
    view()->fitVerticallyInView(QSize(400, 49));
    EXPECT_EQ(view()->transform().m11(), 0.5);
    EXPECT_EQ(view()->transform().m22(), 0.5);
    view()->fitVerticallyInView(QSize(400, 98));

    view()->fitHorizontallyInView();
    ASSERT_LE(view()->viewport()->width(), 400);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << "490 wide in 400";
    // The neighbour of a removed slide is selected as well: the second
    // removal takes both the selected slides, 0 and 3.
    tray()->removeSlideThumbnailItem(tray()->slides()[4]);
    ASSERT_EQ(tray()->selectedItems().size(), 2);
    tray()->slides()[0]->setSelected(false);
    view()->removeSelected();
    EXPECT_EQ(tray()->sceneRect().width(), 294);
    EXPECT_EQ(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(SlideBarTest, ReloadDropsExactlyTheSlidesWhoseFilesWent)
{
    const QStringList frames = brackettest::writeBracket(dir.path(), {-2, -1, 0, 1, 2}, 120, 80);
    view()->importFormPathList(frames);
    ASSERT_EQ(slideFileNames(), QStringList({"frame_m2ev.jpg", "frame_m1ev.jpg", "frame_p0ev.jpg", "frame_p1ev.jpg",
                                             "frame_p2ev.jpg"}));
    view()->collectSourceImages();
    EXPECT_EQ(sources.allPivots()[0]->topPhase(), nullptr);
    ASSERT_TRUE(QFile::remove(frames[1]));
    ASSERT_TRUE(QFile::remove(frames[3]));
    view()->reloadCollectedImages();
    EXPECT_EQ(slideFileNames(), QStringList({"frame_m2ev.jpg", "frame_p0ev.jpg", "frame_p2ev.jpg"}));
    EXPECT_EQ(sourceNames(), slideFileNames());
    EXPECT_EQ(prompt.messages.size(), 2);
    for (PhaseHDRImageScenePivot* pivot : sources.allPivots())
        EXPECT_EQ(pivot->current().width(), 120) << "loaded again";
    EXPECT_GE(tray()->focusIndex(), 0);
}

TEST_F(SlideBarTest, AStartUpListGoesThroughTheGuard)
{
    const QStringList frames = brackettest::writeBracket(dir.path(), {-1, 1}, 120, 80);
    bar.setSourceGuard(new DecliningGuard);
    AppEntryEvent declined(frames);
    EXPECT_TRUE(QCoreApplication::sendEvent(&bar, &declined));
    EXPECT_TRUE(tray()->slides().isEmpty());
    chooseFiles(frames);
    EXPECT_TRUE(asked.isEmpty()) << "no dialog once the guard declined";

    // Another guard replaces it; its signals drive the buttons.
    auto* open = new MergeSlideSourceGuard(nullptr);
    bar.setSourceGuard(open);
    EXPECT_EQ(open->parent(), &bar);
    AppEntryEvent accepted(frames);
    EXPECT_TRUE(QCoreApplication::sendEvent(&bar, &accepted));
    EXPECT_EQ(tray()->slides().size(), 2);
    emit open->importEnableChanged(false);
    EXPECT_FALSE(bar.form()->importThumbnailPushButton->isEnabled());

    // A photo of another size is refused by the loader's check and leaves no
    // slide; the refusal is shown.
    QTemporaryDir other;
    AppEntryEvent odd(brackettest::writeBracket(other.path(), {0}, 60, 40));
    QCoreApplication::sendEvent(&bar, &odd);
    EXPECT_EQ(tray()->slides().size(), 2);
    EXPECT_EQ(prompt.messages.size(), 1);
}

} // namespace

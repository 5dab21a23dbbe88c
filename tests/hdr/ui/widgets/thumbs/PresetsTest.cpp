// The presets list: a tile's geometry, name and look; the scene's layout in
// two groups, loading, saving (with the names it refuses), deleting,
// resetting and clearing while loads run; the save dialog; the accordion's
// menu, save loop and heights.
#include "PresetsRig.h"
#include "ScopedToolFolders.h"
#include "../../UITestSupport.h"

#include "app/base/HDRException.h"
#include "app/controllers/adjust/PresetThumbnailLoader.h"
#include "ui/panels/PresetsAccordion.h"
#include "ui/panels/PresetsAccordionForm.h"
#include "ui/widgets/dialogs/PresetSaveDialog.h"
#include "ui/widgets/dialogs/PresetSaveDialogForm.h"
#include "ui/widgets/thumbs/PresetThumbnailItem.h"
#include "ui/widgets/thumbs/PresetsScene.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QThreadPool>
#include <QTranslator>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

PresetThumbnailEntity* presetEntity(QString const& path, QSize const& picture, int vibrance = 0,
                                    PresetThumbnailEntity::PresetType type = PresetThumbnailEntity::UserPreset)
{
    ExternalOptimizationParams params;
    params.setValue(ExternalOptimizationParams::Vibrance, vibrance);
    HDRThumbnailImage thumbnail;
    QImage image(picture, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    thumbnail.setImage(image);
    return new PresetThumbnailEntity(type, path, params, thumbnail);
}

QImage paintedTile(PresetThumbnailItem& item)
{
    QImage image(item.boundingRect().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
    return image;
}

bool hasWhite(QImage const& image, QRect const& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() > 200)
                return true;
    return false;
}

class PresetTileTest : public ::testing::Test
{
protected:
    testsupport::ApplicationFont font{testsupport::fixtureFont(9)};
};

TEST_F(PresetTileTest, PictureFitsTheBoxAndSitsCentred)
{
    const int fontHeight = QFontMetrics(QApplication::font()).height();
    struct Case
    {
        QSize picture, shown;
        QPoint at;
    };
    for (Case const& c : {Case{{100, 66}, {100, 66}, {9, 11}}, Case{{100, 75}, {93, 70}, {12, 9}},
                          Case{{50, 50}, {70, 70}, {24, 9}}, Case{{150, 100}, {100, 66}, {9, 11}},
                          Case{{40, 300}, {9, 70}, {54, 9}}}) {
        PresetThumbnailItem item(QSize(100, 70));
        EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 118, 88 + fontHeight));
        EXPECT_EQ(item.textRect(), QRect(9, 83, 100, fontHeight));
        item.setEntity(presetEntity("/p/Tile.hdrParams", c.picture));
        ASSERT_NE(item.picture(), nullptr);
        EXPECT_EQ(item.picture()->pixmap().size(), c.shown) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(item.picture()->pos().toPoint(), c.at) << c.picture.width() << "x" << c.picture.height();
    }
    EXPECT_THROW(Private::PresetPixmapScaler::scales(QSize(100, 70), QPixmap()), LogicException);
}

TEST_F(PresetTileTest, NamesComeFromTheFileUpToItsFirstDot)
{
    for (auto [file, shown] : {std::pair<char const*, char const*>{"/p/Warm.hdrParams", "Warm"},
                               {"/p/v1.2.hdrParams", "v1"},
                               {"/p/default.hdrParams", "Default"},
                               {"/p/DEFAULT warm.hdrParams", "Default warm"},
                               {"/p/mydefault.hdrParams", "myDefault"}}) {
        PresetThumbnailItem item(QSize(100, 70));
        item.setEntity(presetEntity(file, QSize(100, 66)));
        EXPECT_EQ(item.name(), shown) << file;
    }
}

TEST_F(PresetTileTest, DefaultIsShownInTheUsersLanguage)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/resources/translations/locale/hdr_de.qm")));
    QCoreApplication::installTranslator(&german);
    PresetThumbnailItem item(QSize(100, 70));
    item.setEntity(presetEntity("/p/mydefault.hdrParams", QSize(100, 66)));
    EXPECT_EQ(item.name(), "myStandard");
    QCoreApplication::removeTranslator(&german);
}

TEST_F(PresetTileTest, LoadingStatesAndWhatIsPainted)
{
    PresetThumbnailItem item(QSize(100, 70));
    EXPECT_THROW(item.disableItemLoading(), LogicException);
    item.enableItemLoading();
    EXPECT_THROW(item.enableItemLoading(), LogicException);
    ASSERT_NE(item.loadingIndicator(), nullptr);
    const QRectF indicator = item.loadingIndicator()->mapRectToParent(item.loadingIndicator()->boundingRect());
    EXPECT_EQ(indicator.center().toPoint(), QPoint(59, 44)) << "centred on the picture box";
    EXPECT_THROW(item.setEntity(nullptr), InvalidArgumentException);

    item.setEntity(presetEntity("/p/Bright.hdrParams", QSize(100, 66)));
    EXPECT_FALSE(item.picture()->isVisible()) << "hidden while the indicator shows";
    EXPECT_FALSE(hasWhite(paintedTile(item), item.textRect())) << "no name while loading";
    item.disableItemLoading();
    EXPECT_TRUE(item.picture()->isVisible());
    const QImage normal = paintedTile(item);
    EXPECT_TRUE(hasWhite(normal, item.textRect()));
    EXPECT_EQ(QColor(normal.pixel(3, 3)), QColor(62, 62, 62));
    EXPECT_EQ(QColor(normal.pixel(0, 0)), QColor(78, 78, 78)) << "the frame";
    QGraphicsScene scene;
    scene.addItem(&item);
    item.setSelected(true);
    EXPECT_EQ(QColor(paintedTile(item).pixel(3, 3)), QColor(110, 110, 110));
    scene.removeItem(&item);
}

// A scene over two folders of the test's own, with a recording host.
class PresetsSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = std::make_unique<PresetsScene>();
        scene->setProvidedFolder(provided.path());
        proxy = new uitest::RecordingPresetsProxy;
        scene->setEngineControllerProxy(proxy);
        itemHeight = 88 + QFontMetrics(QApplication::font()).height();
    }
    void TearDown() override
    {
        proxy->openGate();
        scene.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString userFile(QString const& name) const { return scene->userFolder() + "/" + name; }
    void fill(QStringList const& providedNames, QStringList const& userNames)
    {
        int vibrance = 1;
        for (QString const& name : providedNames)
            ASSERT_TRUE(uitest::writePreset(provided.filePath(name + ".hdrParams"), vibrance++));
        for (QString const& name : userNames)
            ASSERT_TRUE(uitest::writePreset(userFile(name + ".hdrParams"), vibrance++));
        scene->refreshPresets();
        ASSERT_TRUE(uitest::settlePresets(scene.get()));
    }
    QList<QPointF> positions(QList<PresetThumbnailItem*> const& items) const
    {
        QList<QPointF> at;
        for (PresetThumbnailItem* item : items)
            at << item->pos();
        return at;
    }
    QStringList names(QList<PresetThumbnailItem*> const& items) const
    {
        QStringList shown;
        for (PresetThumbnailItem* item : items)
            shown << item->name();
        return shown;
    }
    void focus(PresetThumbnailItem* item)
    {
        item->setFocus();
        ASSERT_EQ(scene->focusItem(), item);
    }
    QStringList userFiles() const
    {
        return QDir(scene->userFolder()).entryList({"*.hdrParams"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }

    testsupport::ApplicationFont font{testsupport::fixtureFont(9)};
    uitest::ScopedToolFolders folders;
    QTemporaryDir provided;
    std::unique_ptr<PresetsScene> scene;
    uitest::RecordingPresetsProxy* proxy = nullptr;
    qreal itemHeight = 0;
};

TEST_F(PresetsSceneTest, TwoGroupsInTwoColumnsAndTheLayoutClosesUp)
{
    const qreal H = itemHeight;
    EXPECT_EQ(scene->userFolder(), QDir::toNativeSeparators(QDir::cleanPath(
                                       folders.home.path() + "/Documents/Moxlet/ZandrelHDR/1.0/HDR/UserSaved")));
    EXPECT_TRUE(QFileInfo(scene->userFolder()).isDir());
    fill({"P1", "P2", "P3"}, {"U1", "U2", "U3"});
    EXPECT_EQ(positions(scene->providedItems()), (QList<QPointF>{{0, 0}, {118, 0}, {0, H}}));
    EXPECT_EQ(positions(scene->userItems()), (QList<QPointF>{{0, 2 * H + 20}, {118, 2 * H + 20}, {0, 3 * H + 20}}));
    EXPECT_EQ(scene->sceneRect(), QRectF(0, 0, 236, 4 * H + 20));
    EXPECT_EQ(names(scene->userItems()), (QStringList{"U1", "U2", "U3"}));
    EXPECT_EQ(scene->userItems()[1]->entity()->params().value(ExternalOptimizationParams::Vibrance), 5);

    // The second user tile goes: the third takes its cell, its file goes.
    focus(scene->userItems()[1]);
    scene->deleteFocusedPreset();
    EXPECT_EQ(names(scene->userItems()), (QStringList{"U1", "U3"}));
    EXPECT_EQ(positions(scene->userItems()), (QList<QPointF>{{0, 2 * H + 20}, {118, 2 * H + 20}}));
    EXPECT_EQ(userFiles(), (QStringList{"U1.hdrParams", "U3.hdrParams"}));
    // Provided tiles leave the list only; two rows stay two rows until the
    // third tile goes, and with none left the user block moves to the top.
    focus(scene->providedItems()[2]);
    scene->deleteFocusedPreset();
    EXPECT_EQ(scene->userItems()[0]->pos(), QPointF(0, H + 20));
    focus(scene->providedItems()[1]);
    scene->deleteFocusedPreset();
    EXPECT_EQ(scene->userItems()[0]->pos(), QPointF(0, H + 20)) << "the provided area keeps its height";
    ASSERT_EQ(scene->providedItems().size(), 1);
    focus(scene->providedItems()[0]);
    scene->deleteFocusedPreset();
    EXPECT_TRUE(scene->providedItems().isEmpty());
    EXPECT_EQ(positions(scene->userItems()), (QList<QPointF>{{0, 0}, {118, 0}}));
    EXPECT_EQ(QDir(provided.path()).entryList(QDir::Files).size(), 3) << "provided files are never removed";

    scene->resetPresets();
    ASSERT_TRUE(uitest::settlePresets(scene.get()));
    EXPECT_TRUE(userFiles().isEmpty());
    EXPECT_EQ(names(scene->providedItems()), (QStringList{"P1", "P2", "P3"}));
    EXPECT_TRUE(scene->userItems().isEmpty());

    scene->clear();
    EXPECT_TRUE(scene->sceneRect().isEmpty());
    for (QString const& file : QDir(provided.path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(provided.filePath(file)));
    fill({}, {"Only"});
    EXPECT_EQ(scene->userItems()[0]->pos(), QPointF(0, 0));
}

// Delete removes the focused tile's own file, and only a user preset's in
// the user folder.
TEST_F(PresetsSceneTest, DeleteRemovesTheTilesOwnFile)
{
    fill({"Vivid"}, {"v1", "v1.2", "mydefault", "Vivid"});
    ASSERT_EQ(names(scene->userItems()), (QStringList{"myDefault", "v1", "v1", "Vivid"}));
    ASSERT_EQ(scene->userItems()[1]->entity()->path(), userFile("v1.2.hdrParams")) << "'.' sorts before 'h'";
    focus(scene->userItems()[1]);
    scene->deleteFocusedPreset();
    EXPECT_EQ(userFiles(), (QStringList{"mydefault.hdrParams", "v1.hdrParams", "Vivid.hdrParams"}));
    focus(scene->userItems()[0]);
    scene->deleteFocusedPreset();
    EXPECT_EQ(userFiles(), (QStringList{"v1.hdrParams", "Vivid.hdrParams"}));
    focus(scene->providedItems()[0]);
    scene->deleteFocusedPreset();
    EXPECT_EQ(userFiles(), (QStringList{"v1.hdrParams", "Vivid.hdrParams"})) << "the provided tile's namesake stays";

    // A preset loaded from elsewhere is shown among the user presets, and
    // deleting it leaves its file alone.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(uitest::writePreset(elsewhere.filePath("Outside.hdrParams"), 3));
    scene->asyncLoadPresetFromFile(elsewhere.filePath("Outside.hdrParams"));
    ASSERT_TRUE(uitest::settlePresets(scene.get()));
    focus(scene->userItems().last());
    scene->deleteFocusedPreset();
    EXPECT_TRUE(QFileInfo(elsewhere.filePath("Outside.hdrParams")).isFile());
}

TEST_F(PresetsSceneTest, SavedNamesStayOneFileInTheUserFolder)
{
    proxy->current.setValue(ExternalOptimizationParams::Vibrance, 33);
    for (QString const& name :
         {QString(), QString("../x"), QString("/tmp/x"), QString("a\\b"), QString("sub/x"), QString("."),
          QString(".."), QString(".hidden"), QString("tab\there"), QString("nul") + QChar(0) + "x",
          QString(246, 'n')}) {
        try {
            scene->savePreset(name);
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (InvalidArgumentException const& refused) {
            EXPECT_FALSE(refused.message().isEmpty());
        }
        EXPECT_EQ(scene->refusedPresetName(name).isEmpty(), false);
    }
    EXPECT_TRUE(userFiles().isEmpty());
    EXPECT_FALSE(QFileInfo(QDir(scene->userFolder()).filePath("../x.hdrParams")).exists());
    EXPECT_FALSE(QFileInfo("/tmp/x.hdrParams").exists());

    const QString longest(245, 'n');
    for (QString const& name : {QString("My preset"), QString("Ünïcode ok"), longest}) {
        scene->savePreset(name);
        ASSERT_TRUE(uitest::settlePresets(scene.get()));
    }
    EXPECT_EQ(userFiles().size(), 3);
    EXPECT_EQ(ExternalOptimizationParams::readFrom(userFile("My preset.hdrParams"))
                  .value(ExternalOptimizationParams::Vibrance),
              33);
    EXPECT_EQ(names(scene->userItems()), (QStringList{"My preset", "Ünïcode ok", longest}));
}

// Loads still running when the list is cleared report to a retired receiver:
// nothing of them shows, and the next load starts at once.
TEST_F(PresetsSceneTest, ClearingWhileLoadingDropsTheLateResults)
{
    fill({"P1", "P2"}, {"U1"});
    proxy->closeGate();
    scene->refreshPresets();
    QElapsedTimer clock;
    clock.start();
    while (!scene->isLoading() && clock.elapsed() < 5000)
        QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(scene->isLoading());
    // A placeholder is not applied when clicked.
    scene->providedItems()[0]->setSelected(true);
    EXPECT_TRUE(proxy->applied.isEmpty());
    // Saving while loading writes the file but shows nothing yet.
    try {
        scene->savePreset("Later");
        ADD_FAILURE() << "shown while loading";
    } catch (LogicException const& error) {
        EXPECT_EQ(error.message(), "already loading");
    }
    EXPECT_TRUE(QFileInfo(userFile("Later.hdrParams")).isFile());
    EXPECT_THROW(scene->asyncLoadAllPresets(), LogicException);

    scene->clear();
    EXPECT_FALSE(scene->isLoading());
    proxy->openGate();
    ASSERT_TRUE(uitest::settlePresets(scene.get()));
    EXPECT_TRUE(scene->items().isEmpty()) << "late results of the cleared load";
    scene->refreshPresets();
    ASSERT_TRUE(uitest::settlePresets(scene.get()));
    EXPECT_EQ(names(scene->userItems()), (QStringList{"Later", "U1"}));

    // Selecting a loaded tile applies its values.
    scene->userItems()[1]->setSelected(true);
    ASSERT_EQ(proxy->applied.size(), 1);
    EXPECT_EQ(proxy->applied[0].value(ExternalOptimizationParams::Vibrance), 3);
}

TEST(PresetsSceneErrors, RefusalsSayWhy)
{
    uitest::ScopedToolFolders folders;
    PresetsScene scene;
    for (auto const& [operation, message] :
         std::vector<std::pair<std::function<void()>, char const*>>{
             {[&] { scene.refreshPresets(); }, "null controller decorator"},
             {[&] { scene.asyncLoadPresetFromFile("/p.hdrParams"); }, "null controller decorator"},
             {[&] { scene.savePreset("x"); }, "null controller decorator"},
             {[&] { scene.deleteFocusedPreset(); }, "none item has been focused"},
             {[&] { scene.setEngineControllerProxy(nullptr); }, "null proxy"}}) {
        try {
            operation();
            ADD_FAILURE() << message;
        } catch (LogicException const& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    auto* loading = new PresetThumbnailItem(QSize(100, 70));
    loading->enableItemLoading();
    scene.addItem(loading);
    loading->setFocus();
    try {
        scene.deleteFocusedPreset();
        ADD_FAILURE() << "deleted an unloaded tile";
    } catch (LogicException const& error) {
        EXPECT_EQ(error.message(), "can NOT delete unloaded item");
    }
}

TEST(PresetSaveDialogTest, NameFieldAndFixedHeight)
{
    testsupport::ApplicationFont font(testsupport::fixtureFont(9));
    PresetSaveDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Save Preset");
    EXPECT_EQ(dialog.minimumHeight(), 112);
    EXPECT_EQ(dialog.maximumHeight(), 112);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    QLineEdit* field = dialog.form()->presetNameTextEdit;
    QTest::keyClicks(field, QString(300, 'x'));
    EXPECT_EQ(dialog.presetName().size(), 256);
    field->setText("  spaced  ");
    EXPECT_EQ(dialog.presetName(), "  spaced  ") << "unchanged";
    field->clear();
    dialog.show();
    dialog.form()->pushButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.presetName(), "");
    EXPECT_TRUE(uitest::saveShot(&dialog, "hdr-preset-save-dialog.png"));
}

class PresetsAccordionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetsView::screenWidth() = [this] { return screenWidth; };
        accordion = std::make_unique<PresetsAccordion>();
        scene()->setProvidedFolder(provided.path());
        proxy = new uitest::RecordingPresetsProxy;
        scene()->setEngineControllerProxy(proxy);
        accordion->resize(255, 400);
        accordion->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(accordion.get()));
    }
    void TearDown() override
    {
        PresetsAccordion::dialogRunner() = [](PresetSaveDialog* dialog) { return dialog->exec(); };
        PresetsView::screenWidth() = [] { return 1920; };
        accordion.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PresetsScene* scene() const { return accordion->presetsView()->presetsScene(); }
    QMenu* menu() const { return accordion->form()->optPushButton->menu(); }
    void pressTile(PresetThumbnailItem* item)
    {
        PresetsView* view = accordion->presetsView();
        const QPoint at = view->mapFromScene(item->sceneBoundingRect().center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::sendPostedEvents();
    }

    testsupport::ApplicationFont font{testsupport::fixtureFont(9)};
    uitest::ScopedToolFolders folders;
    uitest::AnsweringPrompt prompt;
    QTemporaryDir provided;
    int screenWidth = 1280;
    std::unique_ptr<PresetsAccordion> accordion;
    uitest::RecordingPresetsProxy* proxy = nullptr;
};

TEST_F(PresetsAccordionTest, MenuSaveLoopHeightsAndPresses)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(uitest::writePreset(provided.filePath(QString("P%1.hdrParams").arg(i)), 10 + i));
    // Held at the fourth render: three tiles rendered, the fourth loading.
    proxy->holdAfter(3);
    scene()->refreshPresets();
    QElapsedTimer clock;
    clock.start();
    while (scene()->providedItems().size() < 4 && clock.elapsed() < 5000)
        QCoreApplication::sendPostedEvents();
    ASSERT_EQ(scene()->providedItems().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(scene()->providedItems()[i]->isLoading(), i == 3) << i;
    EXPECT_TRUE(uitest::saveShot(accordion.get(), "hdr-presets-accordion-loading.png"));
    proxy->openGate();
    ASSERT_TRUE(uitest::settlePresets(scene()));
    QStringList actions;
    for (QAction* action : menu()->actions())
        actions << action->text();
    EXPECT_EQ(actions, (QStringList{"Save", "Load", "Delete", "Reset"}));
    QMetaObject::invokeMethod(menu(), "aboutToShow");
    EXPECT_FALSE(accordion->deleteAction()->isEnabled());

    // Six tiles in three rows of 88 + F: capped at 306 on a wide screen.
    EXPECT_EQ(accordion->presetsView()->height(), 306);
    EXPECT_EQ(accordion->height(), 306 + 27);
    EXPECT_TRUE(uitest::saveShot(accordion.get(), "hdr-presets-accordion.png"));
    accordion->setToggleState(false);
    EXPECT_EQ(accordion->height(), 27);
    EXPECT_TRUE(uitest::saveShot(accordion.get(), "hdr-presets-accordion-closed.png"));
    accordion->setToggleState(true);
    EXPECT_EQ(accordion->height(), 306 + 27);

    // A press selects, focuses and applies; the same press again does not,
    // until the adjustments are reset.
    pressTile(scene()->providedItems()[1]);
    ASSERT_EQ(proxy->applied.size(), 1);
    EXPECT_EQ(proxy->applied[0].value(ExternalOptimizationParams::Vibrance), 11);
    QMetaObject::invokeMethod(menu(), "aboutToShow");
    EXPECT_TRUE(accordion->deleteAction()->isEnabled());
    EXPECT_TRUE(uitest::saveShot(accordion.get(), "hdr-presets-accordion-selected.png"));
    pressTile(scene()->providedItems()[1]);
    EXPECT_EQ(proxy->applied.size(), 1);
    accordion->presetsView()->resetFocus();
    EXPECT_EQ(scene()->focusItem(), nullptr);
    pressTile(scene()->providedItems()[1]);
    EXPECT_EQ(proxy->applied.size(), 2);

    // An empty name and a name that leaves the folder are refused with a
    // message, and the dialog comes again; a cancel ends it.
    QStringList answers = {"", "../escape", "cancel"};
    PresetsAccordion::dialogRunner() = [&answers](PresetSaveDialog* dialog) {
        const QString next = answers.takeFirst();
        if (next == "cancel")
            return int(QDialog::Rejected);
        dialog->form()->presetNameTextEdit->setText(next);
        return int(QDialog::Accepted);
    };
    accordion->form()->savePushButton->click();
    EXPECT_TRUE(answers.isEmpty());
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[0], "\t\nYou must type a file name.\t\n");
    EXPECT_TRUE(QDir(scene()->userFolder()).entryList(QDir::Files).isEmpty());
    answers = QStringList{"Kept"};
    accordion->saveAction()->trigger();
    ASSERT_TRUE(uitest::settlePresets(scene()));
    ASSERT_EQ(scene()->userItems().size(), 1);
    EXPECT_EQ(scene()->userItems()[0]->name(), "Kept");

    // Reset asks first; No keeps the user's presets.
    prompt.answer = false;
    menu()->actions()[3]->trigger();
    EXPECT_EQ(QDir(scene()->userFolder()).entryList(QDir::Files).size(), 1);
    prompt.answer = true;
    menu()->actions()[3]->trigger();
    ASSERT_TRUE(uitest::settlePresets(scene()));
    EXPECT_TRUE(QDir(scene()->userFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(scene()->userItems().isEmpty());
}

TEST_F(PresetsAccordionTest, ViewHeightFollowsTheSceneAndTheScreen)
{
    struct Case
    {
        int screen;
        qreal sceneHeight;
        int view;
    };
    for (Case const& c : {Case{1280, 500, 306}, Case{700, 500, 306}, Case{699, 500, 204}, Case{1280, 120, 120},
                          Case{699, 120, 80}}) {
        screenWidth = c.screen;
        scene()->setSceneRect(0, 0, 236, 1);
        scene()->setSceneRect(0, 0, 236, c.sceneHeight);
        EXPECT_EQ(accordion->presetsView()->height(), c.view) << c.screen << " " << c.sceneHeight;
        EXPECT_EQ(accordion->height(), c.view + 27);
    }
}

} // namespace

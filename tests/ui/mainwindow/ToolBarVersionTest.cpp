#include "VersionFixture.h"

#include "../UiTestSupport.h"

#include "CameraTestSupport.h"
#include "common/TestSupport.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/state/Globals.h"
#include "core/state/GuiEvents.h"
#include "library/containers/ContainerAsset.h"
#include "library/containers/NContainerAsset.h"
#include "ui/browser/grid/ThumbView.h"
#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/widgets/CFloatingTool.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/frame/UberWindow.h"
#include "common/EventWaits.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLabel>
#include <QToolButton>

#include <memory>

namespace {

// The browser bar's one-click edits on real catalogued versions, and what
// both bars show of the hot version.
class ToolBarVersionTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        Commander::instance()->clear();
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = m_config.path();
        // The program's own icons, as the bars show them.
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->tarvelMenuBar()->newBrowser();
        for (int i = 0; i < 3; ++i) {
            m_versions << catalogued(QStringLiteral("photo%1.jpg").arg(i), cameratest::makeJpeg(48, 32));
            ASSERT_TRUE(m_versions.last());
        }
        m_log = std::make_unique<testsupport::LogCapture>();
    }
    void TearDown() override
    {
        m_log.reset();
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        m_versions.clear();
        m_window.reset();
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    TopToolBar* top() { return m_window->topToolBar(); }
    // The versions the thumbnail view would show: `visible` of them, the
    // first `active` of those active.
    void select(int visible, int active = 0)
    {
        SelectionList* list = m_window->topWindow()->selectionList();
        QList<SelectionRecord> records;
        for (int i = 0; i < visible; ++i) {
            SelectionRecord record(HID(m_catalog, quint64(100 + i)), m_folder, m_versions.at(i)->id());
            record.flags = SelectionRecord::Visible | (i < active ? SelectionRecord::Active : 0u);
            records << record;
        }
        list->beginChange();
        list->setList(records);
        list->endChange();
    }
    QString option(int i, const char* name)
    {
        const qint64 settings = scalar(QStringLiteral("SELECT settingID FROM Version WHERE id = %1")
                                           .arg(m_versions.at(i)->id().row()));
        const qint64 count = scalar(QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID = %1 AND "
                                                   "layer = 0 AND name = '%2'")
                                        .arg(settings)
                                        .arg(QLatin1String(name)));
        if (count == 0)
            return QStringLiteral("-");
        return QString::number(scalar(QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = %1 AND "
                                                     "layer = 0 AND name = '%2'")
                                          .arg(settings)
                                          .arg(QLatin1String(name))));
    }
    QString column(const char* name)
    {
        return option(0, name) + option(1, name) + option(2, name);
    }
    void makeHot(int i)
    {
        Commander::instance()->setHotness(m_versions.at(i));
        settle();
    }
    // Lets queued notifications arrive.
    static void settle()
    {
        testsupport::processEventsFor(60);
    }
    // The command hub's overlay texts since the last clearMessages().
    QStringList messages() const
    {
        QStringList shown;
        const QStringList lines = m_log->lines();
        for (int i = m_seen; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QLatin1String("Show message: ")))
                shown << lines.at(i).mid(14);
        }
        return shown;
    }
    void clearMessages() { m_seen = m_log->lines().size(); }
    qint64 starIcon(int i) { return m_window->group(4)->actions().at(i)->icon().cacheKey(); }
    qint64 flagIcon(int id) { return m_window->action(id)->icon().cacheKey(); }

    QTemporaryDir m_config;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<TarvelMainWindow> m_window;
    QList<Version> m_versions;
    std::unique_ptr<testsupport::LogCapture> m_log;
    int m_seen = 0;
};

// The event handler's show-container event replaces the browser's container
// only with another one, and always deselects.
TEST_F(ToolBarVersionTest, ShowContainerReplacesOnlyAnotherContainer)
{
    ThumbView* view = m_window->topWindow()->thumbView();
    ASSERT_TRUE(view);
    QObject* handler = globals->eventHandler;
    ASSERT_TRUE(handler);
    const DbID folder = imageFolder()->id();
    // None shown, the folder shown, another container shown.
    const struct
    {
        bool showOther;
        bool replaced;
    } steps[] = {{false, true}, {false, false}, {true, true}, {false, false}};
    for (const auto& step : steps) {
        if (step.showOther)
            view->showContainer(DbID(m_catalog, 1));
        select(2);
        const NContainerAsset* before = view->container().get();
        QCoreApplication::postEvent(handler, new ShowContainerEvent(folder));
        QCoreApplication::sendPostedEvents(handler);
        EXPECT_EQ(view->containerId(), folder);
        EXPECT_EQ(view->container().get() != before, step.replaced);
        EXPECT_TRUE(view->selection()->selected().isEmpty());
    }
}

TEST_F(ToolBarVersionTest, OneClickEditsAreOneUndoableCommandOverTheSelection)
{
    Commander* hub = Commander::instance();
    // Nothing selected: no command, no message.
    m_window->action(16)->trigger();
    EXPECT_EQ(hub->count(), 0);
    EXPECT_TRUE(messages().isEmpty());

    select(3);
    m_window->action(16)->trigger();
    EXPECT_EQ(hub->count(), 1);
    EXPECT_EQ(column("rating"), QStringLiteral("333"));
    EXPECT_EQ(column("metaDirty"), QStringLiteral("111"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("\"Rating = 3 Star(s)\"")});
    hub->undo();
    EXPECT_NE(column("rating"), QStringLiteral("333"));
    clearMessages();

    // The menu's flag entries and the label menu go the same way.
    m_window->action(34)->trigger();
    EXPECT_EQ(column("tag"), QStringLiteral("111"));
    m_window->action(32)->trigger();
    EXPECT_EQ(column("tag"), QStringLiteral("000"));
    top()->labelMenu()->actions().at(3)->trigger();
    EXPECT_EQ(column("label"), QStringLiteral("333"));
    EXPECT_EQ(messages(), (QStringList{"\"Flag as Pick\"", "\"Clear Flag\"", "\"Label = Green\""}));

    // Rotation: a step on each version, no message. The versions hold the
    // option as an import leaves it.
    for (int i = 0; i < 3; ++i)
        exec(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT settingID, 0, "
                            "'autorotate', '%1', 0 FROM Version WHERE id = %2")
                 .arg(i)
                 .arg(m_versions.at(i)->id().row()));
    const QString before = column("autorotate");
    EXPECT_EQ(before, QStringLiteral("012"));
    clearMessages();
    m_window->action(110)->trigger();
    const QString left = column("autorotate");
    EXPECT_NE(left, before);
    m_window->action(113)->trigger();
    EXPECT_EQ(column("autorotate"), before);
    EXPECT_EQ(left, QStringLiteral("123"));
    EXPECT_TRUE(messages().isEmpty());
    hub->undo();
    EXPECT_EQ(column("autorotate"), left);
    EXPECT_EQ(hub->text(hub->count() - 1), QStringLiteral("Rotate"));
}

TEST_F(ToolBarVersionTest, TheCurrentLabelChosenAgainClearsItForAll)
{
    select(1);
    m_window->action(26)->trigger(); // red on the first
    select(3);
    m_window->action(26)->trigger();
    EXPECT_EQ(column("label"), QStringLiteral("111"));
    makeHot(0);
    m_window->action(27)->trigger(); // yellow
    EXPECT_EQ(column("label"), QStringLiteral("222"));
    m_window->action(27)->trigger();
    EXPECT_EQ(column("label"), QStringLiteral("000"));
    EXPECT_EQ(messages().last(), QStringLiteral("\"Label = None\""));
}

TEST_F(ToolBarVersionTest, MultiViewEditsTheActiveVersionsOutsideTheThumbnailView)
{
    select(3, 1);
    globals->multiView = true;
    m_window->action(48)->trigger(); // standard view
    const QString others = option(1, "rating") + option(2, "rating");
    m_window->action(18)->trigger();
    EXPECT_EQ(column("rating"), QStringLiteral("5") + others);
    m_window->action(50)->trigger(); // thumbnail view
    m_window->action(15)->trigger();
    EXPECT_EQ(column("rating"), QStringLiteral("222"));
}

TEST_F(ToolBarVersionTest, TheButtonsShowTheHotVersion)
{
    select(1);
    m_window->action(18)->trigger(); // 5 stars
    m_window->action(31)->trigger(); // pick
    makeHot(0);
    const qint64 lit = starIcon(1);
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(starIcon(i), lit) << i;
    const qint64 pickLit = flagIcon(31);
    // A later notice of rating 2 dims stars 3 to 5.
    m_window->action(15)->trigger();
    settle();
    EXPECT_EQ(starIcon(1), lit);
    EXPECT_EQ(starIcon(2), lit);
    for (int i = 3; i <= 5; ++i)
        EXPECT_NE(starIcon(i), lit) << i;
    // Reject lights reject and dims pick.
    m_window->action(33)->trigger();
    settle();
    EXPECT_NE(flagIcon(31), pickLit);
    EXPECT_NE(flagIcon(33), flagIcon(31));

    // The label button becomes usable once the version has a label; its
    // data clears the label.
    QAction* labelButton = top()->labelAction();
    m_window->action(29)->trigger(); // blue
    settle();
    EXPECT_TRUE(labelButton->isEnabled());
    EXPECT_TRUE(labelButton->isChecked());
    EXPECT_EQ(labelButton->data().toInt(), 10);
    EXPECT_EQ(labelButton->toolTip(), QStringLiteral("Clear Label"));
    labelButton->trigger();
    EXPECT_EQ(option(0, "label"), QStringLiteral("0"));
    settle();
    EXPECT_EQ(labelButton->data().toInt(), 7);
    EXPECT_FALSE(labelButton->isChecked());

    // Without a hot version the buttons are reset.
    Commander::instance()->setHotness(VersionPtr());
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(starIcon(i), lit) << i;
    EXPECT_FALSE(labelButton->isEnabled());
    EXPECT_EQ(labelButton->data().toInt(), 6);
    EXPECT_EQ(labelButton->toolTip(), QStringLiteral("Color Label"));
}

TEST_F(ToolBarVersionTest, LayersFillTheComboAndGateBrushesAndRegions)
{
    makeHot(0);
    TarvelToolBar* image = m_window->topWindow()->imageToolBar();
    image->show();
    // On the main layer the region tools say a layer is needed, and a
    // region mode falls back to pan on the next notice.
    EXPECT_TRUE(m_window->action(75)->toolTip().contains(QStringLiteral("You must create a Layer")));
    image->setCursorMode(TarvelToolBar::CurveRegionMode);

    const AssetPtr<SettingsAsset> settings = m_versions.at(0)->settingsAsset();
    auto addLayer = [&](int id, int position, const QString& name) {
        auto* change = new Settings(false);
        auto* layer = new SettingsLayer;
        layer->layerId = id;
        layer->layerPos = position;
        layer->name = BString(name);
        layer->setsName = true;
        change->addLayer(layer);
        change->curLayer = id;
        QList<DbID> versions{m_versions.at(0)->id()};
        Commander::instance()->push(new SettingsChangedCmd(versions, change, name, QStringList()));
        settle();
    };
    addLayer(1, 1, QStringLiteral("Dodge"));
    QComboBox* combo = top()->layerCombo();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Main Layer"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Dodge"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(m_window->action(75)->toolTip(), QStringLiteral("Brush"));
    EXPECT_TRUE(m_window->action(75)->isEnabled());

    // The user picks the main layer: one command, undone to the layer.
    const int commands = Commander::instance()->count();
    combo->setCurrentIndex(0);
    settle();
    EXPECT_EQ(Commander::instance()->count(), commands + 1);
    EXPECT_EQ(messages().last(), QStringLiteral("\"Select Layer: Main Layer\""));
    {
        SettingsDataLocker locker(settings.get());
        EXPECT_EQ(settings->settings.curLayer, 0);
    }
    EXPECT_EQ(image->cursorMode(), TarvelToolBar::PanMode) << "no regions on the main layer";
    Commander::instance()->undo();
    settle();
    {
        SettingsDataLocker locker(settings.get());
        EXPECT_EQ(settings->settings.curLayer, 1);
    }
    EXPECT_EQ(combo->currentIndex(), 1);

    addLayer(Settings::kHealCloneLayerId, 2, QStringLiteral("Heal"));
    EXPECT_FALSE(m_window->action(75)->isEnabled());

    // The combo widens to its entries as they change.
    const int narrow = combo->sizeHint().width();
    addLayer(3, 3, QStringLiteral("Dodge and burn of the far hills at dusk"));
    ASSERT_EQ(combo->count(), 4);
    EXPECT_GT(combo->sizeHint().width(), narrow + 40);
}

TEST_F(ToolBarVersionTest, AMissingMasterFileDisablesTheEditGroups)
{
    makeHot(0);
    EXPECT_TRUE(m_window->group(17)->isEnabled());
    EXPECT_TRUE(top()->layersButton()->isEnabled());
    QFile::remove(imagePath(QStringLiteral("photo0.jpg")));
    const Master m(m_versions.at(0)->imageMaster());
    m->fileExists = false;
    Commander::instance()->setHotness(VersionPtr());
    makeHot(0);
    for (int number : {17, 18, 1, 8})
        EXPECT_FALSE(m_window->group(number)->isEnabled()) << number;
    // A catalogued master keeps its layers usable.
    EXPECT_TRUE(top()->layersButton()->isEnabled());
}

// Both bars in the styled frame, for a person to look at: a 3-star red
// pick with the filter and layers panels open, then the image bar in crop
// and in brush-region mode at 141 %.
TEST_F(ToolBarVersionTest, ScreenshotsOfBothBars)
{
    ScreenLayout screens;
    screens.geometries = {QRect(0, 0, 1600, 1000)};
    screens.available = {QRect(0, 0, 1600, 1000)};
    ScreenGeometry::install(&screens);
    TarvelMainWindow* w = m_window.get();
    {
        FramelessDialog frame;
        w->setParent(&frame);
        frame.addWidget(w);
        frame.resize(1280, 800);
        frame.show();
        select(1);
        for (int id : {16, 26, 31})
            w->action(id)->trigger();
        makeHot(0);
        TopToolBar* bar = w->topToolBar();
        w->action(124)->trigger();
        bar->layersButton()->setChecked(true);
        TarvelToolBar* image = w->topWindow()->imageToolBar();
        image->zoomRangeChanged(-10, 6);
        image->zoomChanged(1);
        settle();
        EXPECT_TRUE(bar->filterPanel()->isVisible());
        EXPECT_TRUE(bar->layersPanel()->isVisible());
        uitest::saveScreenshot(frame, QStringLiteral("toolbars-browser"));
        // The panels are windows of their own.
        uitest::saveScreenshot(*bar->filterPanel(), QStringLiteral("toolbars-filter-panel"));
        uitest::saveScreenshot(*bar->layersPanel(), QStringLiteral("toolbars-layers-panel"));
        bar->layersButton()->setChecked(false);
        w->action(124)->trigger();
        image->setCursorMode(TarvelToolBar::CropMode);
        settle();
        EXPECT_TRUE(image->cropPanel()->isVisible());
        uitest::saveScreenshot(frame, QStringLiteral("toolbars-image-crop"));
        image->setCursorMode(TarvelToolBar::BrushRegionMode);
        settle();
        EXPECT_EQ(image->zoomLabel()->text(), QStringLiteral("141%"));
        uitest::saveScreenshot(frame, QStringLiteral("toolbars-image-brush"));
        bar->layersButton()->setChecked(false);
        // The frame took the window's menu bar: the window goes with it.
        Commander::instance()->setHotness(VersionPtr());
        m_window.release();
    }
    ScreenGeometry::install(nullptr);
}

} // namespace

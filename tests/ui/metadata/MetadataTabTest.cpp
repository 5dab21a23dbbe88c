// The Metadata tab of the program's tools panel in its main window, on an
// exiftool-tagged JPEG: the caption typed, stars, label, pick and a date
// set, the rows read back with the sqlite3 tool, four undos through the
// window's Ctrl+Z, the camera fields as the formatter words them, and a
// hovered version shown read-only.
#include "tools/PanelFixture.h"

#include "OwnSidecarSupport.h"
#include "UiTestSupport.h"
#include "common/TestSupport.h"

#include "catalog/engine/DbManager.h"
#include "ui/keywords/KeywordWidgets.h"
#include "ui/metadata/CExifHud.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/metadata/CIptcDataSetModel.h"
#include "ui/metadata/CMetadataWidget.h"
#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetController.h"
#include "ui/metadata/MetadataWidgets.h"
#include "ui/metadata/PropertyCells.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/widgets/BToolBox.h"
#include "ui/widgets/CIconButton.h"

#include <QPushButton>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace toolstest;

namespace {

class MetadataTabTest : public PanelFixture
{
protected:
    void TearDown() override
    {
        // Before the global state goes with the fixture.
        globals->iptcDataManager = nullptr;
        m_manager.reset();
        if (!m_oldHome.isEmpty())
            globals->userHome = m_oldHome;
        PanelFixture::TearDown();
    }
    // The shipped metadata sets in a user folder of the test's own, as a
    // first start installs them, and the manager over them.
    void openShippedSets()
    {
        m_oldHome = globals->userHome;
        globals->userHome = BString(m_home.path());
        const QString file = CIptcDataSetController::setsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ZANDREL_SOURCE_DIR") +
                                    QStringLiteral("/resources/defaults/locale/en/metaDataSets.xml"),
                                file));
        m_manager = std::make_unique<CIptcDataManager>();
        globals->iptcDataManager = m_manager.get();
    }
    QTemporaryDir m_home;
    BString m_oldHome;
    std::unique_ptr<CIptcDataManager> m_manager;
    // The scene JPEG with camera fields written by exiftool.
    QByteArray taggedJpeg()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sceneJpeg(160, 120));
        file.close();
        const sidecartest::ToolRun run = sidecartest::runExiftool(
            {QStringLiteral("-overwrite_original"), QStringLiteral("-n"), QStringLiteral("-Make=Zeta"),
             QStringLiteral("-FNumber=5.6"), QStringLiteral("-ExposureTime=0.004"), QStringLiteral("-FocalLength=50"),
             QStringLiteral("-MeteringMode=3"), QStringLiteral("-ExposureProgram=2"), path});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // A base-layer value of the version's settings row, read with sqlite3.
    QString withTool(const Version& version, const QString& name)
    {
        const QString folder = DbManager::instance()->spec(version->id().catalog()).url.toQString();
        const QString sql = QStringLiteral("ATTACH '%1/settings' AS settingsDb; SELECT value FROM settingsDb.NewSettings "
                                           "WHERE settingsID = (SELECT settingID FROM Version WHERE id = %2) AND name = "
                                           "'%3' AND layer = 0;")
                                .arg(folder)
                                .arg(version->id().row())
                                .arg(name);
        const testsupport::SqliteAnswer answer = testsupport::sqliteTool(folder + QStringLiteral("/base"), sql);
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        return answer.output.trimmed();
    }
    template <class Cell> Cell* cell(CExifWidget* panel, const QString& id)
    {
        for (IPropertyCell* c : panel->cells()) {
            if (c->property() == id)
                return dynamic_cast<Cell*>(c);
        }
        return nullptr;
    }
};

TEST_F(MetadataTabTest, EditsInTheMetadataTabAreStoredAndUndoneThroughTheWindow)
{
    const Version other = hotVersion(QStringLiteral("other.jpg"));
    const Version version = hotVersion(QStringLiteral("tagged.jpg"), taggedJpeg());
    ASSERT_TRUE(version && other);
    registerKeywordWidgets();
    registerMetadataWidgets();
    openShippedSets();
    globals->metadataViewerUpdatesOnMouseOver = true;
    SettingsWindow::defaultSetup();
    SettingsWindow* tools = SettingsWindow::s_settingsWindows.value(0);
    ASSERT_TRUE(tools);
    m_window->resize(1180, 980);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    pump();
    const QStringList tabs = tools->toolBox()->tabBar()->tabs();
    const int metadataTab = tabs.indexOf(QStringLiteral("Metadata"));
    ASSERT_GE(metadataTab, 0);
    tools->toolBox()->setCurrentTabIndex(metadataTab);
    pump();
    auto* panel = tools->findChild<CExifWidget*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->shownId(), version->id());

    // The caption typed and left with Tab.
    auto* caption = cell<CMultiLinePropertyCell>(panel, QStringLiteral("description"));
    ASSERT_TRUE(caption);
    QTextEdit* text = caption->editor()->textEdit();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("Chart n\u00BA 5"));
    QTest::keyClick(text, Qt::Key_Tab);
    cell<CRatingPropertyCell>(panel, QStringLiteral("rating"))->buttons().at(3)->click();
    cell<CLabelControlPropertyCell>(panel, QStringLiteral("label"))->buttons().at(1)->click();
    cell<CTagControlPropertyCell>(panel, QStringLiteral("tag"))->buttons().at(1)->click();
    auto* date = cell<CDateTimePropertyCell>(panel, QStringLiteral("Date"));
    auto* dateEdit = static_cast<QDateTimeEdit*>(date->valueWidget());
    dateEdit->setDateTime(QDateTime(QDate(2012, 7, 14), QTime(9, 30, 5), Qt::UTC));
    date->dateTimeEditingFinished();

    EXPECT_EQ(withTool(version, QStringLiteral("description")), QStringLiteral("x-default|Chart n\u00BA 5"));
    EXPECT_EQ(withTool(version, QStringLiteral("rating")), QStringLiteral("3"));
    EXPECT_EQ(withTool(version, QStringLiteral("label")), QStringLiteral("1"));
    EXPECT_EQ(withTool(version, QStringLiteral("tag")), QStringLiteral("1"));
    EXPECT_EQ(withTool(version, QStringLiteral("Date")), QStringLiteral("2012-07-14 09:30:05.000"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("Metadata Updated"));

    // The camera fields as the formatter words them.
    const struct
    {
        const char* id;
        const char* shown;
    } camera[] = {{"TIFFTAG_FNUMBER", "f/5.6"},
                  {"TIFFTAG_EXPOSEURETIME", "1/250 sec"},
                  {"TIFFTAG_FOCALLENGTH", "50 mm"},
                  {"TIFFTAG_METERINGMODE", "Spot"},
                  {"TIFFTAG_EXPOSUREPROGRAM", "Normal program"},
                  {"TIFFTAG_MAKE", "Zeta"}};
    for (const auto& c : camera) {
        auto* label = cell<CLabelPropertyCell>(panel, QLatin1String(c.id));
        ASSERT_TRUE(label) << c.id;
        EXPECT_EQ(static_cast<QLabel*>(label->valueWidget())->text(), QLatin1String(c.shown)) << c.id;
    }
    uitest::saveScreenshot(*tools, QStringLiteral("metadata-tab-tagged"));

    // Four undos through the window's shortcut take back the date, the
    // pick, the label and the stars (none was set before); the caption
    // stays.
    m_window->activateWindow();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
        pump();
    }
    EXPECT_EQ(withTool(version, QStringLiteral("rating")), QString());
    EXPECT_EQ(withTool(version, QStringLiteral("label")), QString());
    EXPECT_EQ(withTool(version, QStringLiteral("tag")), QString());
    EXPECT_EQ(withTool(version, QStringLiteral("Date")), QString());
    EXPECT_EQ(withTool(version, QStringLiteral("description")), QStringLiteral("x-default|Chart n\u00BA 5"));

    // Hovering the other photo shows it read-only.
    hub().sendMouseHover(other->id(), QPointF(3, 3));
    pump();
    EXPECT_EQ(panel->shownId(), other->id());
    EXPECT_TRUE(caption->editor()->textEdit()->isReadOnly());
    EXPECT_TRUE(caption->editor()->textEdit()->toPlainText().isEmpty());
    uitest::saveScreenshot(*tools, QStringLiteral("metadata-tab-hovered"));
}

// The Metadata tab's set panel and the HUD in the real main window over the
// shipped sets: "Default" for the hot photo, the selector switched to
// "Small", a field dropped on "Small" through the manager rebuilds the panel,
// a rename carries selector and HUD preference along, Ctrl+Z takes it back,
// and View > "EXIF Viewer" shows the HUD following the pointer.
TEST_F(MetadataTabTest, TheSetPanelAndTheHudFollowTheManagerInTheMainWindow)
{
    const Version other = hotVersion(QStringLiteral("other.jpg"));
    const Version version = hotVersion(QStringLiteral("tagged.jpg"), taggedJpeg());
    ASSERT_TRUE(version && other);
    registerKeywordWidgets();
    registerMetadataWidgets();
    openShippedSets();
    globals->setExifToolIptcDataSet(BString(QStringLiteral("Small")));
    globals->settings.remove(QStringLiteral("LastRun"));
    // The window as start-up makes it, with its HUD.
    m_window.reset();
    TarvelMainWindow::Hooks hooks;
    hooks.makeExifHud = &makeExifHud;
    TarvelMainWindow::installHooks(hooks);
    m_window = std::make_unique<TarvelMainWindow>();
    SettingsWindow::defaultSetup();
    SettingsWindow* tools = SettingsWindow::s_settingsWindows.value(0);
    ASSERT_TRUE(tools);
    m_window->resize(1180, 980);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    pump();
    tools->toolBox()->setCurrentTabIndex(tools->toolBox()->tabBar()->tabs().indexOf(QStringLiteral("Metadata")));
    pump();
    auto* setPanel = tools->findChild<CMetadataWidget*>();
    ASSERT_TRUE(setPanel);
    QComboBox* selector = setPanel->setSelector();
    EXPECT_EQ(selector->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(setPanel->panel()->cells().size(), 87);
    EXPECT_EQ(setPanel->panel()->shownId(), version->id());
    uitest::saveScreenshot(*tools, QStringLiteral("metadata-tab-default-set"));

    selector->setCurrentIndex(selector->findText(QStringLiteral("Small")));
    pump();
    CIptcDataSetController* sets = m_manager->setController();
    const int smallCount = sets->findSet(QStringLiteral("Small"))->entryCount();
    EXPECT_EQ(setPanel->panel()->cells().size(), smallCount);
    uitest::saveScreenshot(*tools, QStringLiteral("metadata-tab-small-set"));

    // "Manage...", then State dragged from the field list onto "Small".
    setPanel->form().btnManage->click();
    pump();
    CIptcDataManagerWidget* manager = m_manager->view();
    ASSERT_TRUE(manager->isVisible());
    QAbstractItemModel* fields = manager->form().iptcDataTreeView->model();
    QModelIndexList state;
    for (int row = 0; row < fields->rowCount(); ++row) {
        if (fields->index(row, 0).data().toString() == QStringLiteral("IPTC:State"))
            state << fields->index(row, 0);
    }
    ASSERT_EQ(state.size(), 1);
    std::unique_ptr<QMimeData> drag(fields->mimeData(state));
    CIptcDataSetModel* setModel = manager->setModel();
    ASSERT_TRUE(setModel->dropMimeData(drag.get(), Qt::CopyAction, -1, 0,
                                       setModel->createModelIndex(sets->findSet(QStringLiteral("Small")), nullptr)));
    pump();
    EXPECT_EQ(setPanel->panel()->cells().size(), smallCount + 1);
    EXPECT_EQ(setPanel->panel()->exifProperties().last(), QStringLiteral("State"));
    uitest::saveScreenshot(*manager, QStringLiteral("metadata-set-manager-real"));

    // Renamed in place: the selector and the HUD's preference follow.
    QTreeView* setTree = manager->form().setsTreeView;
    setModel->setData(setModel->createModelIndex(sets->findSet(QStringLiteral("Small")), nullptr),
                      QStringLiteral("Pocket"));
    pump();
    EXPECT_EQ(selector->currentText(), QStringLiteral("Pocket"));
    EXPECT_EQ(globals->exifToolIptcDataSet.toQString(), QStringLiteral("Pocket"));
    Q_UNUSED(setTree)

    // Ctrl+Z while the manager is active takes back the rename, then
    // Ctrl+Z in the main window the drop.
    QApplication::setActiveWindow(manager);
    QTest::keyClick(manager, Qt::Key_Z, Qt::ControlModifier);
    pump();
    EXPECT_EQ(selector->currentText(), QStringLiteral("Small"));
    EXPECT_EQ(globals->exifToolIptcDataSet.toQString(), QStringLiteral("Small"));
    manager->hide();
    QApplication::setActiveWindow(m_window.get());
    m_window->activateWindow();
    QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
    pump();
    EXPECT_EQ(setPanel->panel()->cells().size(), smallCount);

    // View > "EXIF Viewer": the HUD shows "Small" and follows the pointer.
    auto* hud = qobject_cast<CExifHud*>(m_window->exifHud());
    ASSERT_TRUE(hud);
    QAction* viewer = m_window->action(TarvelMainWindow::ExifViewerAction);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isEnabled());
    EXPECT_EQ(viewer->text(), QStringLiteral("EXIF Viewer"));
    viewer->trigger();
    pump();
    ASSERT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->shownSetName(), QStringLiteral("Small"));
    EXPECT_EQ(hud->panel()->shownId(), version->id());
    QWidget* central = m_window->centralWidget();
    ASSERT_TRUE(central);
    QMouseEvent move(QEvent::MouseMove, QPoint(200, 150), central->mapToGlobal(QPoint(200, 150)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(central, &move);
    EXPECT_EQ(hud->pos(), central->mapToGlobal(QPoint(200, 150)) + QPoint(20, 20));
    uitest::saveScreenshot(*m_window, QStringLiteral("metadata-hud-over-window"));
    uitest::saveScreenshot(*hud, QStringLiteral("metadata-hud-real"));
    // With the mouse-over preference on, a hovered thumbnail's photo.
    globals->metadataViewerUpdatesOnMouseOver = true;
    hub().sendMouseHover(other->id(), QPointF(3, 3));
    pump();
    EXPECT_EQ(hud->panel()->shownId(), other->id());
    EXPECT_EQ(hud->windowTitle(), other->versionName());
    globals->metadataViewerUpdatesOnMouseOver = false;
    viewer->trigger();
    EXPECT_FALSE(hud->isVisible());
    TarvelMainWindow::installHooks({});
}

} // namespace

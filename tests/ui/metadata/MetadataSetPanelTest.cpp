// The Metadata tab's set panel and the metadata HUD over the metadata set
// manager: the selector in the tool-box panel's title bar, the choice kept
// per placement, renames, removals and field edits of the chosen set and
// of others, the mouse-over preference; the HUD's set from the preference,
// carried along by a rename, its fall-backs, and following the pointer.
#include "MetadataSetFixture.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/state/Globals.h"
#include "ui/metadata/CExifHud.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/metadata/CMetadataWidget.h"
#include "ui/metadata/PropertyCells.h"
#include "ui/widgets/DWidget.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <memory>

namespace {

using namespace metadatatest;

class MetadataSetPanelTest : public MetadataSetFixture
{
protected:
    void SetUp() override
    {
        MetadataSetFixture::SetUp();
        m_versions = {liveVersion(QStringLiteral("harbour.jpg")), liveVersion(QStringLiteral("street.jpg"))};
        for (const Version& v : m_versions)
            ASSERT_TRUE(v);
        globals->settings.remove(QStringLiteral("LastRun"));
        globals->setExifToolIptcDataSet(BString(QStringLiteral("Small")));
        writeSetsFile({{QStringLiteral("Default"), {QStringLiteral(";title"), QStringLiteral(";City"), QStringLiteral(";rating")}},
                       {QStringLiteral("Small"), {QStringLiteral(";filename"), QStringLiteral("a;b;City")}},
                       {QStringLiteral("Camera"), {QStringLiteral("TIFFTAG_MAKE")}}});
        openManager();
    }
    void TearDown() override
    {
        m_hosts.clear();
        Commander::instance()->setHotness(Version());
        m_versions.clear();
        MetadataSetFixture::TearDown();
    }
    // A set panel inside a tool-box panel of that name, shown.
    CMetadataWidget& placedPanel(const char* placement)
    {
        auto host = std::make_unique<DWidget>(nullptr, placement);
        auto* panel = new CMetadataWidget;
        panel->setObjectName(QStringLiteral("metadataSets"));
        host->setWidget(panel);
        host->resize(320, 400);
        host->show();
        QCoreApplication::processEvents();
        m_hosts.push_back(std::move(host));
        return *panel;
    }
    std::vector<std::unique_ptr<DWidget>> m_hosts;
    QList<Version> m_versions;
};

TEST_F(MetadataSetPanelTest, TheSelectorChoosesTheSetAndTheChoiceIsKeptPerPlacement)
{
    CMetadataWidget& panel = placedPanel("MetadataBox");
    QComboBox* selector = panel.setSelector();
    EXPECT_EQ(m_hosts.back()->titleWidget(), selector);
    EXPECT_TRUE(selector->isVisible());
    ASSERT_EQ(selector->count(), 3);
    EXPECT_EQ(selector->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(panel.registryKey(), QStringLiteral("LastRun/MetadataBox/metadataSets"));
    EXPECT_EQ(panel.panel()->exifProperties(),
              QStringList({QStringLiteral("title"), QStringLiteral("City"), QStringLiteral("rating")}));
    Commander::instance()->setHotness(m_versions.at(0));
    uitest::saveScreenshot(*m_hosts.back(), QStringLiteral("metadata-set-panel-default"));

    // "a;b;City" shows the field its last part names; an entry without ";"
    // is used whole.
    selector->setCurrentIndex(1);
    EXPECT_EQ(panel.panel()->exifProperties(), QStringList({QStringLiteral("filename"), QStringLiteral("City")}));
    EXPECT_EQ(globals->settings.value(QStringLiteral("LastRun/MetadataBox/metadataSets/LastSelected")).toString(),
              QStringLiteral("Small"));
    uitest::saveScreenshot(*m_hosts.back(), QStringLiteral("metadata-set-panel-small"));
    selector->setCurrentIndex(2);
    EXPECT_EQ(panel.panel()->exifProperties(), QStringList({QStringLiteral("TIFFTAG_MAKE")}));
    selector->setCurrentIndex(1);

    // Another placement starts at "Default"; this one again at "Small".
    EXPECT_EQ(placedPanel("OtherBox").setSelector()->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(placedPanel("MetadataBox").setSelector()->currentText(), QStringLiteral("Small"));

    // Outside a tool-box panel: no title bar, nothing remembered.
    CMetadataWidget loose;
    loose.show();
    EXPECT_EQ(loose.registryKey(), QString());
    EXPECT_EQ(loose.setSelector()->parent(), nullptr);

    // "Manage..." opens the manager.
    panel.form().btnManage->click();
    EXPECT_TRUE(manager().view()->isVisible());
}

TEST_F(MetadataSetPanelTest, ThePanelFollowsRenamesRemovalsAndEditsOfItsOwnSetOnly)
{
    CMetadataWidget& panel = placedPanel("MetadataBox");
    QComboBox* selector = panel.setSelector();
    selector->setCurrentIndex(1);
    // The manager's first show drops the entry "a;b;City", which names no
    // field of the list: the panel shows what is left.
    showManager();
    EXPECT_EQ(panel.panel()->exifProperties(), QStringList({QStringLiteral("filename")}));

    // A rename keeps the choice under the new name.
    sets().setName(sets().findSet(QStringLiteral("Small")), QStringLiteral("Tiny"));
    EXPECT_EQ(selector->itemText(1), QStringLiteral("Tiny"));
    EXPECT_EQ(selector->currentText(), QStringLiteral("Tiny"));

    // Another set's edit rebuilds nothing; the chosen set's rebuilds.
    const QList<IPropertyCell*> cells = panel.panel()->cells();
    sets().addIptcData({field(QStringLiteral("State"))}, sets().findSet(QStringLiteral("Camera")), -1);
    EXPECT_EQ(panel.panel()->cells(), cells);
    sets().addIptcData({field(QStringLiteral("Country"))}, sets().findSet(QStringLiteral("Tiny")), -1);
    EXPECT_EQ(panel.panel()->exifProperties(), QStringList({QStringLiteral("filename"), QStringLiteral("Country")}));
    EXPECT_EQ(panel.panel()->cells().size(), 2);
    Commander::instance()->undo();
    EXPECT_EQ(panel.panel()->cells().size(), 1);

    // Removing the chosen row makes the first set the chosen one; the
    // stored choice stays.
    selector->setCurrentIndex(2);
    const QString key = QStringLiteral("LastRun/MetadataBox/metadataSets/LastSelected");
    EXPECT_EQ(globals->settings.value(key).toString(), QStringLiteral("Camera"));
    Commander::instance()->push(new CIptcDataSetRemoveCmd(&sets(), {sets().findSet(QStringLiteral("Camera"))}, {}));
    EXPECT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(panel.panel()->exifProperties(),
              QStringList({QStringLiteral("title"), QStringLiteral("City"), QStringLiteral("rating")}));
    EXPECT_EQ(globals->settings.value(key).toString(), QStringLiteral("Camera"));

    // The mouse-over preference takes effect without reopening.
    Commander::instance()->setHotness(m_versions.at(0));
    globals->metadataViewerUpdatesOnMouseOver = true;
    sets().preferencesChanged();
    Commander::instance()->sendMouseHover(m_versions.at(1)->id(), QPointF(4, 4));
    EXPECT_EQ(panel.panel()->shownId(), m_versions.at(1)->id());
    globals->metadataViewerUpdatesOnMouseOver = false;
    sets().preferencesChanged();
    Commander::instance()->sendMouseHover(m_versions.at(0)->id(), QPointF(4, 4));
    EXPECT_EQ(panel.panel()->shownId(), m_versions.at(1)->id()) << "the pointer is no longer followed";
}

TEST_F(MetadataSetPanelTest, TheHudShowsThePreferredSetAndCarriesThePreferenceAlongARename)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    CExifHud hud(&window);
    EXPECT_EQ(hud.name(), QStringLiteral("tarvel.exifHud"));
    EXPECT_EQ(hud.flags(), unsigned(HudNoCloseButton));
    EXPECT_EQ(hud.shownSetName(), QStringLiteral("Small"));
    EXPECT_EQ(hud.panel()->exifProperties(), QStringList({QStringLiteral("filename"), QStringLiteral("City")}));

    // Renaming another set changes nothing; the shown one carries the
    // preference along.
    sets().setName(sets().findSet(QStringLiteral("Camera")), QStringLiteral("Gear"));
    EXPECT_EQ(globals->exifToolIptcDataSet.toQString(), QStringLiteral("Small"));
    sets().setName(sets().findSet(QStringLiteral("Small")), QStringLiteral("Tiny"));
    EXPECT_EQ(globals->exifToolIptcDataSet.toQString(), QStringLiteral("Tiny"));
    EXPECT_EQ(globals->settings.value(QStringLiteral("/Preferences/Display/exifToolIptcDataSet")).toString(),
              QStringLiteral("Tiny"));
    EXPECT_EQ(hud.shownSetName(), QStringLiteral("Tiny"));

    // Field edits of the shown set rebuild it; of another set, nothing.
    const QList<IPropertyCell*> cells = hud.panel()->cells();
    sets().addIptcData({field(QStringLiteral("State"))}, sets().findSet(QStringLiteral("Gear")), -1);
    EXPECT_EQ(hud.panel()->cells(), cells);
    sets().addIptcData({field(QStringLiteral("Country"))}, sets().findSet(QStringLiteral("Tiny")), 0);
    EXPECT_EQ(hud.panel()->exifProperties(),
              QStringList({QStringLiteral("Country"), QStringLiteral("filename"), QStringLiteral("City")}));

    // A preference naming no set: the first set. No sets: the content stays.
    globals->setExifToolIptcDataSet(BString(QStringLiteral("Gone")));
    sets().preferencesChanged();
    EXPECT_EQ(hud.shownSetName(), QStringLiteral("Default"));
    Commander::instance()->push(new CIptcDataSetRemoveCmd(&sets(), sets().sets(), {}));
    EXPECT_EQ(sets().setCount(), 0);
    hud.updateWidget();
    EXPECT_EQ(hud.panel()->exifProperties(),
              QStringList({QStringLiteral("title"), QStringLiteral("City"), QStringLiteral("rating")}));

    // The floating panel shows dates and texts as plain text, titled with
    // the shown version.
    Commander::instance()->undo();
    globals->setExifToolIptcDataSet(BString(QStringLiteral("Default")));
    sets().preferencesChanged();
    hud.show();
    Commander::instance()->setHotness(m_versions.at(0));
    EXPECT_EQ(hud.windowTitle(), m_versions.at(0)->versionName());
    for (IPropertyCell* cell : hud.panel()->cells())
        EXPECT_FALSE(dynamic_cast<CSingleLinePropertyCell*>(cell)) << cell->property().toStdString();
    uitest::saveScreenshot(hud, QStringLiteral("metadata-hud"));
}

TEST_F(MetadataSetPanelTest, TheVisibleHudFollowsMouseMovesOverAnyWidget)
{
    QWidget window;
    window.resize(600, 400);
    auto* child = new QWidget(&window);
    child->setGeometry(100, 50, 200, 200);
    window.show();
    CExifHud hud(&window);
    const QPoint start = hud.pos();

    const auto moveOver = [](QWidget* target, const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        return QCoreApplication::sendEvent(target, &move);
    };
    moveOver(child, QPoint(10, 10));
    EXPECT_EQ(hud.pos(), start) << "a hidden HUD stays";
    hud.show();
    moveOver(child, QPoint(10, 10));
    EXPECT_EQ(hud.pos(), child->mapToGlobal(QPoint(10, 10)) + QPoint(20, 20));
    moveOver(&window, QPoint(300, 300));
    EXPECT_EQ(hud.pos(), window.mapToGlobal(QPoint(300, 300)) + QPoint(20, 20));

    // Moves over the HUD itself are consumed; other events pass untouched.
    QMouseEvent overHud(QEvent::MouseMove, QPoint(2, 2), hud.mapToGlobal(QPoint(2, 2)), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
    EXPECT_TRUE(hud.eventFilter(&hud, &overHud));
    EXPECT_TRUE(hud.eventFilter(hud.panel(), &overHud));
    QEvent paint(QEvent::UpdateRequest);
    EXPECT_FALSE(hud.eventFilter(&hud, &paint));
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(2, 2), QPoint(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(hud.eventFilter(child, &press));
    QObject plain;
    EXPECT_FALSE(hud.eventFilter(&plain, &overHud)) << "a receiver that is no widget";
}

} // namespace

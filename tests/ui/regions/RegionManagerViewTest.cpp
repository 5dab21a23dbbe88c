// The layer panel over the region manager of a live version: which buttons
// it enables, its help line, the region tool row following the image tool
// bar's mode, the tree's selection and renaming becoming the manager's
// steps, the tree keeping its rows through changes that leave them in place
// (redrawing only the changed ones), the context box keeping or replacing
// its view, and the layer
// opacity view (slider on release, typed values, a full layer at 100).
#include "regions/RegionManagerRig.h"

#include "common/TestSupport.h"
#include "core/state/Globals.h"
#include "options/FactoryOptionTable.h"
#include "ui/regions/CRegionManagerView.h"
#include "ui/regions/CircleContextViews.h"
#include "ui/regions/LayerContextView.h"
#include "ui/widgets/CIconButton.h"
#include "ui/widgets/IconGroupButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPair>
#include <QPersistentModelIndex>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <QVariant>

#include <algorithm>
#include <functional>

using namespace regionmanagertest;

namespace {

class RegionManagerViewTest : public RegionManagerRig
{
protected:
    void SetUp() override
    {
        RegionManagerRig::SetUp();
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        m_panel = std::make_unique<CRegionManagerView>(nullptr, m_manager.get());
        m_panel->resize(300, 420);
        m_panel->show();
        m_manager->hotnessChanged(m_version);
    }
    void TearDown() override
    {
        m_panel.reset();
        RegionManagerRig::TearDown();
    }
    const Ui_RegionManager& ui() const { return m_panel->form(); }
    // "ddi" for delete, duplicate, invert; then "ah" for add and heal/clone:
    // 1 enabled, 0 not.
    QString buttons() const
    {
        QString text;
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui().btnDelete),
                                        static_cast<QAbstractButton*>(ui().btnDuplicate),
                                        static_cast<QAbstractButton*>(ui().btnInvert),
                                        static_cast<QAbstractButton*>(ui().btnAddLayer),
                                        static_cast<QAbstractButton*>(ui().btnHealClone)})
            text += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return text;
    }
    // A row of the panel's own tree chosen as a click chooses it.
    void select(int layerPos, int regionPos = -1)
    {
        const CRegionDataModel* model = m_panel->model();
        const QModelIndex layer = model->index(layerPos, 0);
        const QModelIndex index = regionPos < 0 ? layer : model->index(regionPos, 0, layer);
        ui().treeView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
    LayerContextView* layerView() const { return dynamic_cast<LayerContextView*>(m_panel->contextView()); }
    void saveShot(QWidget* widget, const QString& name)
    {
        QCoreApplication::processEvents();
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        EXPECT_TRUE(widget->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name));
    }

    std::unique_ptr<CRegionManagerView> m_panel;
};

TEST_F(RegionManagerViewTest, WithOnlyTheMainLayerTheHelpShowsAndEditsAreOff)
{
    EXPECT_EQ(ui().lblHelp->text(), QStringLiteral("Add Adjust or Heal/Clone layer to start."));
    EXPECT_TRUE(ui().lblHelp->isVisible());
    EXPECT_EQ(buttons(), QStringLiteral("00011"));
    EXPECT_FALSE(ui().contextBox->isVisible());
    EXPECT_EQ(m_panel->model()->rowCount(), 1);
    saveShot(m_panel.get(), "layers-panel-help.png");

    ui().btnAddLayer->click();
    EXPECT_FALSE(ui().lblHelp->isVisible());
    EXPECT_EQ(m_manager->currentLayer(), m_manager->getLayer(1));
    const QModelIndexList selected = ui().treeView->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(CRegionDataModel::layerOf(selected.first()), m_manager->getLayer(1));
    EXPECT_EQ(buttons(), QStringLiteral("11111"));
    EXPECT_TRUE(ui().contextBox->isVisible());
    EXPECT_EQ(ui().contextBox->title(), QStringLiteral("Adjust Layer 1"));
    ASSERT_NE(layerView(), nullptr);
}

TEST_F(RegionManagerViewTest, ButtonsFollowTheLayersAndTheCurrentOne)
{
    fourLayers();
    // The heal/clone layer current: no brush, no invert, no second one.
    m_manager->setCurrentLayer(m_manager->getLayer(1), nullptr);
    EXPECT_EQ(buttons(), QStringLiteral("11010"));
    EXPECT_FALSE(m_panel->toolGroup()->button(TarvelToolBar::BrushRegionMode)->isEnabled());
    // An adjustment layer: everything but heal/clone.
    select(2);
    EXPECT_EQ(m_manager->currentLayer(), m_manager->getLayer(2));
    EXPECT_EQ(buttons(), QStringLiteral("11110"));
    EXPECT_TRUE(m_panel->toolGroup()->button(TarvelToolBar::BrushRegionMode)->isEnabled());
    // Inverting checks the button; a disabled layer cannot be inverted.
    ui().btnInvert->click();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Invert Layer: 5"));
    EXPECT_TRUE(ui().btnInvert->isChecked());
    m_manager->setLayerEnabled(m_manager->getLayer(2), false);
    EXPECT_FALSE(ui().btnInvert->isEnabled());
    EXPECT_FALSE(ui().btnInvert->isChecked());
    // The main layer selected: nothing to delete or duplicate.
    select(0);
    EXPECT_EQ(buttons(), QStringLiteral("00010"));
    // At the limit "Adjust" is off.
    m_manager->deleteLayer(m_manager->getLayer(1));
    for (int i = m_manager->layerCount(); i < CRegionManager::kMaxLayers; ++i)
        m_manager->addLayer();
    EXPECT_FALSE(ui().btnAddLayer->isEnabled());
    EXPECT_TRUE(ui().btnHealClone->isEnabled());
    saveShot(m_panel.get(), "layers-panel-full.png");
}

TEST_F(RegionManagerViewTest, SelectingAndDeletingGoThroughTheManager)
{
    fourLayers();
    select(2, 1);
    EXPECT_EQ(m_manager->currentRegion(), regionOf(2, 3));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Select Layer: A"));
    ui().btnDelete->click();
    EXPECT_EQ(regionOf(2, 3), nullptr);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Delete Region: Polygon1"));
    select(3);
    ui().btnDelete->click();
    EXPECT_EQ(m_manager->layerCount(), 3);
    EXPECT_EQ(m_manager->currentLayer(), m_manager->getLayer(2));
    // Duplicate the current layer from the button.
    ui().btnDuplicate->click();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Duplicate A"));
    EXPECT_EQ(layerAt(3)->name.toQString(), QStringLiteral("A Copy"));
}

TEST_F(RegionManagerViewTest, AChangeThatKeepsTheRowsRedrawsOnlyTheRowsItChanged)
{
    fourLayers();
    CRegionDataModel* model = m_panel->model();
    QTreeView& tree = *ui().treeView;
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // A drag step of circle 5 (layer "B"), as its item pushes it.
    auto moveCircle = [this] {
        const SettingsRegion* circle = live().layerByID(6)->regions.value(5);
        auto* copy = static_cast<CircularSettingsRegion*>(circle->duplicate());
        copy->setCentre({310, 220});
        QMap<int, SettingsRegion*> regions{{5, copy}};
        auto* layer = new SettingsLayer(nullptr, regions);
        layer->layerId = 6;
        layer->layerPos = 3;
        layer->curRegion = 5;
        auto* change = new Settings(false);
        change->addLayer(layer);
        QList<DbID> ids{m_version->id()};
        ASSERT_TRUE(stack().push(new SettingsChangedCmd(ids, change, QStringLiteral("Move Circular Region"), {})));
    };
    using Row = QPair<int, int>; // layer position, region position (-1 for the layer's row)
    struct Case
    {
        const char* what;
        std::function<void()> act;
        bool reset;
        QList<Row> redrawn;
    };
    const QList<Case> cases{
        {"a circle moved", moveCircle, false, {}},
        {"a region renamed", [&] { m_manager->setRegionName(regionOf(2, 3), QStringLiteral("Sun")); }, false, {{2, 1}}},
        {"a layer unticked", [&] { m_manager->setLayerEnabled(layerAt(3), false); }, false, {{3, -1}}},
        {"another layer chosen", [&] { m_manager->setCurrentLayer(layerAt(1), nullptr); }, false, {}},
        {"the rename undone", [&] { stack().setIndex(stack().index() - 3); }, false, {{2, 1}, {3, -1}}},
        {"a region deleted", [&] { m_manager->deleteRegion(regionOf(2, 0)); }, true, {}},
        {"the delete undone", [&] { stack().undo(); }, true, {}},
        {"a layer added", [&] { m_manager->addLayer(); }, true, {}},
    };
    for (const Case& step : cases) {
        resets.clear();
        changed.clear();
        const QPersistentModelIndex kept = model->index(0, 0, model->index(3, 0));
        step.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(!resets.isEmpty(), step.reset) << step.what;
        QList<Row> redrawn;
        for (const QList<QVariant>& signal : qAsConst(changed)) {
            const QModelIndex from = signal.at(0).toModelIndex();
            EXPECT_EQ(signal.at(1).toModelIndex(), from) << step.what;
            const Row row = from.parent().isValid() ? Row(from.parent().row(), from.row()) : Row(from.row(), -1);
            if (!redrawn.contains(row))
                redrawn << row;
        }
        std::sort(redrawn.begin(), redrawn.end());
        EXPECT_EQ(redrawn, step.redrawn) << step.what;
        // Rows kept in place keep the tree's own indexes.
        EXPECT_EQ(kept.isValid(), !step.reset) << step.what;
        expectTreeShows(tree, *m_manager, live(), step.what);
    }
}

TEST_F(RegionManagerViewTest, AClickOnTheSelectedRowRenamesIt)
{
    fourLayers();
    select(2);
    QTreeView* tree = ui().treeView;
    const QRect row = tree->visualRect(m_panel->model()->index(2, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // The edit starts once the double-click time has passed.
    QLineEdit* editor = nullptr;
    for (int i = 0; i < 20 && !editor; ++i) {
        QThread::msleep(QApplication::doubleClickInterval() / 10 + 10);
        QCoreApplication::processEvents();
        editor = tree->viewport()->findChild<QLineEdit*>();
    }
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Sky"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(layerAt(2)->name.toQString(), QStringLiteral("Sky"));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change Layer Name: A"));
}

TEST_F(RegionManagerViewTest, TheToolRowFollowsTheImageToolBarsMode)
{
    IconGroupButton* tools = m_panel->toolGroup();
    struct Step
    {
        TarvelToolBar::cursorModes mode;
        int checked; // id of the checked button, 0 for none
        int last;
    };
    const QList<Step> steps{
        {TarvelToolBar::PolygonRegionMode, 8, 8}, {TarvelToolBar::CropMode, 0, 8},
        {TarvelToolBar::StraightenMode, 0, 8},    {TarvelToolBar::PanMode, 1, 8},
        {TarvelToolBar::BrushRegionMode, 10, 10}, {TarvelToolBar::WhitePointMode, 0, 10},
        {TarvelToolBar::CircleRegionMode, 7, 7},
    };
    EXPECT_EQ(m_panel->lastRegionMode(), 7);
    for (const Step& step : steps) {
        m_panel->changeCursorMode(step.mode);
        CIconButton* checked = tools->checkedButton();
        EXPECT_EQ(checked, step.checked ? tools->button(step.checked) : nullptr) << int(step.mode);
        EXPECT_EQ(m_panel->lastRegionMode(), step.last) << int(step.mode);
        if (step.checked) {
            EXPECT_TRUE(tools->exclusive()) << int(step.mode);
        }
    }
}

TEST_F(RegionManagerViewTest, TheContextBoxKeepsItsViewForTheSameKind)
{
    fourLayers();
    select(2);
    LayerContextView* view = layerView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->layerPosition(), 2);
    EXPECT_EQ(view->regionPosition(), -1);
    select(3);
    EXPECT_EQ(layerView(), view) << "another layer updates the view in place";
    EXPECT_EQ(view->layerPosition(), 3);
    EXPECT_EQ(ui().contextBox->title(), QStringLiteral("B"));
    // A circle replaces the layer's view; another circle updates it in
    // place; a spot replaces it again.
    select(2, 0);
    ILayerContextView* round = m_panel->contextView();
    ASSERT_NE(dynamic_cast<CircleContextView*>(round), nullptr);
    EXPECT_EQ(ui().contextBox->title(), QStringLiteral("Circle 0"));
    select(3, 0);
    EXPECT_EQ(m_panel->contextView(), round);
    EXPECT_EQ(round->layerPosition(), 3);
    select(1, 1);
    EXPECT_NE(dynamic_cast<CircleCloneContextView*>(m_panel->contextView()), nullptr);
    EXPECT_EQ(m_panel->contextView()->regionPosition(), 1);
    saveShot(m_panel.get(), "layers-panel-spot.png");
    // The main layer has no view.
    select(0);
    EXPECT_EQ(m_panel->contextView(), nullptr);
    EXPECT_FALSE(ui().contextBox->isVisible());
    EXPECT_EQ(LayerContextViewFactory::createContexView(m_manager->getLayer(0), true), nullptr);
    EXPECT_EQ(LayerContextViewFactory::createContexView(nullptr, true), nullptr);
    struct Kind
    {
        SettingsRegion* region;
        int type;
    };
    for (const Kind& kind : {Kind{regionOf(2, 0), 3}, Kind{regionOf(2, 3), 6}, Kind{regionOf(2, 4), 6},
                             Kind{regionOf(1, 0), 8}})
        EXPECT_EQ(LayerContextViewFactory::type(kind.region), kind.type);
    EXPECT_EQ(LayerContextViewFactory::type(m_manager->getLayer(0)), 1);
    EXPECT_EQ(LayerContextViewFactory::type(m_manager->getLayer(1)), 2);
    EXPECT_EQ(LayerContextViewFactory::type(nullptr), 0);
}

TEST_F(RegionManagerViewTest, OpacityIsTakenOnReleaseAndFromTypedValues)
{
    fourLayers();
    select(2);
    LayerContextView* view = layerView();
    ASSERT_NE(view, nullptr);
    // No value yet: full.
    EXPECT_EQ(view->slider()->value(), 1000);
    EXPECT_DOUBLE_EQ(view->spinBox()->value(), 100.0);
    EXPECT_EQ(view->spinBox()->text(), QStringLiteral("100.0"));
    saveShot(m_panel.get(), "layers-panel-layer.png");

    // A drag shows its value and changes nothing until the release.
    const int steps = stack().index();
    view->slider()->setSliderDown(true);
    view->slider()->setSliderPosition(400);
    EXPECT_DOUBLE_EQ(view->spinBox()->value(), 40.0);
    EXPECT_EQ(stack().index(), steps);
    view->slider()->setSliderDown(false);
    EXPECT_EQ(stack().index(), steps + 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Layer Opacity"));
    bool ok = false;
    EXPECT_DOUBLE_EQ(layerAt(2)->options->getDouble(FactoryOption::layerOpacity, 0, ok), 0.4);

    // Typed: one step on Enter, none while typing.
    view = layerView();
    QDoubleSpinBox* spin = view->spinBox();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("50"));
    EXPECT_EQ(stack().index(), steps + 1);
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(layerAt(2)->options->getDouble(FactoryOption::layerOpacity, 0, ok), 0.5);
    EXPECT_EQ(layerView()->slider()->value(), 500);

    // Mend: a full layer typed as 100 stores 1, not 0.9999.
    spin = layerView()->spinBox();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("100"));
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(layerAt(2)->options->getDouble(FactoryOption::layerOpacity, 0, ok), 1.0);
    EXPECT_EQ(layerView()->spinBox()->text(), QStringLiteral("100.0"));
    // The main layer is never changed from a view.
    LayerContextView standalone;
    standalone.update(m_manager->getLayer(0));
    const int before = stack().index();
    standalone.setOpacity(0.3);
    EXPECT_EQ(stack().index(), before);
}

} // namespace

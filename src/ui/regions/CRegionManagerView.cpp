#include "ui/regions/CRegionManagerView.h"

#include "core/state/Globals.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/regions/CRegionDataModel.h"
#include "ui/regions/CRegionManager.h"
#include "ui/regions/LayerContextView.h"
#include "ui/widgets/CIconButton.h"
#include "ui/widgets/IconGroupButton.h"
#include "ui/frame/UberWindow.h"

#include <QIcon>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

QString regionPanelImage(const char* name)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    return folder + QStringLiteral("/images/") + QLatin1String(name);
}

// The image drawn at a fixed size (an SVG's own size would otherwise pick
// the pixmap).
QPixmap regionPanelPixmap(const char* name, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(regionPanelImage(name));
    if (!renderer.isValid()) {
        qWarning("CRegionManagerView: the image %s could not be read", name);
        return pixmap;
    }
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon regionPanelIcon(const char* name, int side)
{
    return QIcon(regionPanelPixmap(name, side));
}

} // namespace

CRegionManagerView::CRegionManagerView(QWidget* parent, CRegionManager* manager)
    : QWidget(parent), m_manager(manager)
{
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSize(globals && globals->smallUI ? 10 : 11);
    if (globals && globals->style)
        globals->style->applyTo(this);
    setFont(font);

    if (m_manager)
        m_manager->addView(this);
    m_model = new CRegionDataModel(m_manager);
    m_ui.setupUi(this);

    QTreeView* tree = m_ui.treeView;
    tree->setModel(m_model);
    tree->setAlternatingRowColors(globals && globals->altRowColor);
    tree->setAnimated(true);
    tree->setEditTriggers(tree->editTriggers() | QAbstractItemView::SelectedClicked);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    tree->setDropIndicatorShown(true);
    QPalette palette = tree->palette();
    palette.setColor(QPalette::All, QPalette::AlternateBase, QColor(QStringLiteral("#424242")));
    tree->setPalette(palette);

    QIcon invert;
    invert.addPixmap(regionPanelPixmap("region-invert-off.svg", 18), QIcon::Normal, QIcon::Off);
    const QPixmap on = regionPanelPixmap("region-invert-on.svg", 18);
    invert.addPixmap(on, QIcon::Normal, QIcon::On);
    invert.addPixmap(on, QIcon::Selected, QIcon::On);
    m_ui.btnInvert->setIcon(invert);
    m_ui.btnAddLayer->setIcon(QIcon(regionPanelImage("addButtonMuted.svg")));
    m_ui.btnHealClone->setIcon(QIcon(regionPanelImage("addButtonMuted.svg")));
    m_ui.btnDuplicate->setIcon(regionPanelIcon("duplicateLayerButton.svg", 18));
    m_ui.btnDelete->setIcon(regionPanelIcon("Delete-Layer.svg", 18));

    connect(m_ui.btnAddLayer, &QToolButton::clicked, this, &CRegionManagerView::addLayer);
    connect(m_ui.btnHealClone, &QToolButton::clicked, this, &CRegionManagerView::addHealCloneLayer);
    connect(m_ui.btnDuplicate, &QAbstractButton::clicked, this, &CRegionManagerView::duplicateLayer);
    connect(m_ui.btnInvert, &QAbstractButton::clicked, this, &CRegionManagerView::invertLayer);
    connect(m_ui.btnDelete, &QAbstractButton::clicked, this, &CRegionManagerView::deleteSelected);
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CRegionManagerView::treeSelectionChanged);

    struct ToolRow
    {
        int id;
        const char* image;
        const char* tip;
    };
    static const ToolRow tools[] = {
        {TarvelToolBar::PanMode, "pan.svg", QT_TR_NOOP("Pan")},
        {TarvelToolBar::CircleRegionMode, "region-circle.svg", QT_TR_NOOP("Circle")},
        {TarvelToolBar::PolygonRegionMode, "region-polygon.svg", QT_TR_NOOP("Polygon")},
        {TarvelToolBar::CurveRegionMode, "region-curve.svg", QT_TR_NOOP("Curve")},
        {TarvelToolBar::BrushRegionMode, "region-brush-toolbar.svg", QT_TR_NOOP("Brush")},
    };
    m_toolGroup = new IconGroupButton(this);
    for (const ToolRow& row : tools) {
        auto* button = new CIconButton;
        button->setIcon(regionPanelIcon(row.image, 24));
        button->setToolTip(tr(row.tip));
        button->setCheckable(true);
        m_toolGroup->addButton(button, row.id);
    }
    m_ui.cursorLayout->addStretch();
    m_ui.cursorLayout->addWidget(m_toolGroup);
    m_ui.cursorLayout->addStretch();
    connect(m_toolGroup, qOverload<int>(&IconGroupButton::buttonClicked), this, &CRegionManagerView::setRegionMode);

    auto* boxLayout = new QVBoxLayout(m_ui.contextBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_ui.contextBox->hide();
    setFocusPolicy(Qt::StrongFocus);
}

CRegionManagerView::~CRegionManagerView()
{
    m_ui.treeView->setModel(nullptr);
    delete m_model;
}

TarvelToolBar* CRegionManagerView::imageToolBar()
{
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    return top ? top->imageToolBar() : nullptr;
}

void CRegionManagerView::updateTreeSelection()
{
    if (!m_manager)
        return;
    const QModelIndex index = m_model->createModelIndex(m_manager->currentLayer(), m_manager->currentRegion());
    QItemSelectionModel* selection = m_ui.treeView->selectionModel();
    const QModelIndexList before = selection->selectedIndexes();
    const QModelIndex current = selection->currentIndex();
    {
        // The selection is the current item alone, as after a reset, even
        // when the rows stayed.
        const QSignalBlocker blocker(selection);
        if (!(before.size() == 1 && before.first() == index))
            selection->clearSelection();
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Current);
        selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Current);
    }
    // The tree hears nothing of a blocked selection: it repaints what moved.
    if (selection->selectedIndexes() != before || selection->currentIndex() != current)
        m_ui.treeView->viewport()->update();
}

void CRegionManagerView::syncRows()
{
    m_model->sync();
}

void CRegionManagerView::updateControls()
{
    // Every layer open, as a reset and a full expansion leave it; when the
    // rows stayed and all are open already, the tree is left alone.
    QTreeView* tree = m_ui.treeView;
    bool open = m_model->sync();
    for (int row = 0; open && row < m_model->rowCount(); ++row) {
        const QModelIndex layer = m_model->index(row, 0);
        open = m_model->rowCount(layer) == 0 || tree->isExpanded(layer);
    }
    if (!open)
        tree->expandAll();
    updateTreeSelection();

    SettingsLayer* layer = m_manager ? m_manager->currentLayer() : nullptr;
    if (!layer) {
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(m_ui.btnDelete),
                                        static_cast<QAbstractButton*>(m_ui.btnDuplicate),
                                        static_cast<QAbstractButton*>(m_ui.btnInvert),
                                        static_cast<QAbstractButton*>(m_ui.btnAddLayer),
                                        static_cast<QAbstractButton*>(m_ui.btnHealClone)})
            button->setEnabled(false);
        m_ui.lblHelp->setVisible(true);
        updateContextBox();
        return;
    }

    const bool invertible = layer->options && layer->enabled() && layer->layerId != Settings::kHealCloneLayerId;
    bool inverted = false;
    if (invertible) {
        bool ok = false;
        inverted = layer->options->getBool(FactoryOption::invertRegions, 0, ok);
    }
    if (CIconButton* brush = m_toolGroup->button(TarvelToolBar::BrushRegionMode))
        brush->setEnabled(invertible);
    m_ui.btnInvert->setChecked(inverted);

    m_ui.lblHelp->setVisible(m_manager->layerCount() < 2);

    const QModelIndexList selected = m_ui.treeView->selectionModel()->selectedRows();
    const SettingsLayer* first = selected.isEmpty() ? nullptr : CRegionDataModel::layerOf(selected.first());
    const bool editable = !selected.isEmpty() && !(first && first->layerId == Settings::kBaseLayerId);
    m_ui.btnDelete->setEnabled(editable);
    m_ui.btnDuplicate->setEnabled(editable);
    m_ui.btnInvert->setEnabled(editable && invertible);

    m_ui.btnAddLayer->setEnabled(m_manager->canAddLayer(false));
    m_ui.btnHealClone->setEnabled(m_manager->canAddLayer(true));
    if (globals && globals->language > 0)
        m_ui.btnHealClone->setFixedWidth(100);
    updateContextBox();
}

void CRegionManagerView::updateContextBox()
{
    SettingsRegion* region = m_manager ? m_manager->currentRegion() : nullptr;
    SettingsLayer* layer = m_manager ? m_manager->currentLayer() : nullptr;
    ILayer* item = region ? static_cast<ILayer*>(region) : static_cast<ILayer*>(layer);
    const QString title = region ? region->name().toQString() : layer ? layer->name.toQString() : QString();

    if (m_contextView && m_contextView->contextViewType() == LayerContextViewFactory::type(item)) {
        m_ui.contextBox->setTitle(title);
        m_contextView->update(item);
        return;
    }
    if (m_contextView) {
        m_ui.contextBox->layout()->removeWidget(m_contextView);
        delete m_contextView;
        m_contextView = nullptr;
        m_contextView = LayerContextViewFactory::createContexView(item, true);
        if (!m_contextView) {
            m_ui.contextBox->hide();
            return;
        }
    } else {
        m_contextView = LayerContextViewFactory::createContexView(item, true);
        if (!m_contextView)
            return;
    }
    m_ui.contextBox->layout()->addWidget(m_contextView);
    m_ui.contextBox->show();
    m_ui.contextBox->setTitle(title);
    m_contextView->update(item);
}

void CRegionManagerView::addLayer()
{
    if (!m_manager)
        return;
    m_manager->addLayer();
    updateTreeSelection();
    if (TarvelToolBar* bar = imageToolBar())
        bar->setCursorMode(TarvelToolBar::cursorModes(m_lastRegionMode), false);
}

void CRegionManagerView::addHealCloneLayer()
{
    if (!m_manager)
        return;
    m_manager->addHealCloneLayer();
    updateTreeSelection();
    if (TarvelToolBar* bar = imageToolBar())
        bar->setCursorMode(TarvelToolBar::cursorModes(m_lastRegionMode), false);
}

void CRegionManagerView::invertLayer()
{
    if (m_manager)
        m_manager->invertCurrentLayer();
}

void CRegionManagerView::duplicateLayer()
{
    if (m_manager)
        m_manager->duplicateCurrentLayer();
}

void CRegionManagerView::deleteSelected()
{
    const QModelIndexList rows = m_ui.treeView->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_manager)
        return;
    if (SettingsLayer* layer = CRegionDataModel::layerOf(rows.first()))
        m_manager->deleteLayer(layer);
    else if (SettingsRegion* region = CRegionDataModel::regionOf(rows.first()))
        m_manager->deleteRegion(region);
}

void CRegionManagerView::treeSelectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty() || !m_manager)
        return;
    if (SettingsLayer* layer = CRegionDataModel::layerOf(indexes.first()))
        m_manager->setCurrentLayer(layer, nullptr);
    else if (SettingsRegion* region = CRegionDataModel::regionOf(indexes.first()))
        m_manager->setCurrentRegion(region);
}

void CRegionManagerView::setRegionMode(int id)
{
    if (id >= TarvelToolBar::CircleRegionMode && id <= TarvelToolBar::BrushRegionMode)
        m_lastRegionMode = id;
    if (TarvelToolBar* bar = imageToolBar())
        bar->setCursorMode(TarvelToolBar::cursorModes(id), false);
}

void CRegionManagerView::changeCursorMode(TarvelToolBar::cursorModes mode)
{
    const bool regionTool = mode >= TarvelToolBar::CircleRegionMode && mode <= TarvelToolBar::BrushRegionMode;
    if (mode == TarvelToolBar::PanMode || regionTool) {
        m_toolGroup->setExclusive(true);
        if (CIconButton* button = m_toolGroup->button(mode))
            button->setChecked(true);
        if (regionTool)
            m_lastRegionMode = mode;
        return;
    }
    if (CIconButton* checked = m_toolGroup->checkedButton()) {
        m_toolGroup->setExclusive(false);
        checked->setChecked(false);
    }
}

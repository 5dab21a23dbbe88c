#include "ui/presets/CPresetsWidget.h"

#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/base/CPresetsItem.h"
#include "settings/Settings.h"
#include "ui/base/ModalRunner.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/presets/CPresetsController.h"
#include "ui/presets/CPresetsDataModel.h"
#include "ui/presets/CSettingsTreeDialog.h"
#include "ui/widgets/DWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

QIcon presetsIcon(const char* name)
{
    return QIcon((globals ? globals->systemHome.toQString() : QString()) + QLatin1String(name));
}

// The form's icon buttons show only in Manage mode and never take focus.
void presetsIconButton(QPushButton* button, const char* icon)
{
    button->setIcon(presetsIcon(icon));
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
}

bool presetsSelectionHasVersions()
{
    SelectionList* selection = ActOnVersions::topSelection();
    return selection && !selection->selectedDbIDs().isEmpty();
}

} // namespace

CPresetsWidget::CPresetsWidget(QWidget* parent)
    : QWidget(parent)
{
    m_favourites = new QComboBox;
    if (globals && globals->style)
        globals->style->applyTo(m_favourites);
    m_controller = new CPresetsController(this);
    m_model = new CPresetsDataModel(m_controller);

    m_form.setupUi(this);
    m_tree = m_form.treeView;
    m_addFolder = m_form.btnAddFolder;
    m_delete = m_form.btnDelete;
    m_view = m_form.btnView;
    m_manage = m_form.btnManage;
    presetsIconButton(m_addFolder, "/images/addFolder.svg");
    presetsIconButton(m_delete, "/images/removeButtonMuted.svg");
    presetsIconButton(m_view, "/images/view.svg");

    m_tree->setModel(m_model);
    if (globals && globals->settings.value(QStringLiteral("/Preferences/Display/altRowColor"), false).toBool()) {
        m_tree->setAlternatingRowColors(true);
        QPalette palette = m_tree->palette();
        palette.setColor(QPalette::All, QPalette::AlternateBase, QColor(QStringLiteral("#424242")));
        m_tree->setPalette(palette);
    }
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setEditTriggers(m_tree->editTriggers() | QAbstractItemView::SelectedClicked);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setDropIndicatorShown(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->hide();
    m_tree->setColumnHidden(1, true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    m_favourites->setMinimumContentsLength(13);
    m_favourites->setMinimumWidth(50);
    m_favourites->setMaxVisibleItems(11);

    m_title = new QWidget;
    auto* titleRow = new QHBoxLayout(m_title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(7);
    titleRow->addWidget(m_favourites);
    m_addPreset = new QPushButton(m_title);
    m_addPreset->setIcon(presetsIcon("/images/addButtonMuted.svg"));
    m_addPreset->setToolTip(tr("Add Preset"));
    m_addPreset->setFixedSize(18, 18);
    m_addPreset->setFlat(true);
    m_addPreset->setFocusPolicy(Qt::NoFocus);
    titleRow->addWidget(m_addPreset);

    menuUpdated();

    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CPresetsWidget::treeSelectionChanged);
    connect(m_manage, &QPushButton::toggled, this, &CPresetsWidget::setManageMode);
    connect(m_addFolder, &QPushButton::clicked, this, &CPresetsWidget::addFolder);
    connect(m_delete, &QPushButton::clicked, this, &CPresetsWidget::removeSelected);
    connect(m_view, &QPushButton::clicked, this, &CPresetsWidget::viewSelected);
    connect(m_tree, &QTreeView::expanded, this, &CPresetsWidget::expanded);
    connect(m_tree, &QTreeView::collapsed, this, &CPresetsWidget::collapsed);
    connect(m_favourites, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CPresetsWidget::comboSelectionChanged);
    connect(m_addPreset, &QPushButton::clicked, this, &CPresetsWidget::addPresetDialog);
    // Saving a preset needs versions to take the settings from.
    connect(Commander::instance(), &Commander::hotnessChanged, this, [this] { updateAddPreset(); });
    updateAddPreset();
    m_view->setEnabled(false);

    expandPresets();
}

CPresetsWidget::~CPresetsWidget()
{
    // The model owns the controller. The title widget, which holds the
    // favourites list, is the dock's once it went there.
    m_tree->setModel(nullptr);
    delete m_model;
    if (!m_addedToDock)
        delete m_title;
}

void CPresetsWidget::updateAddPreset()
{
    m_addPreset->setEnabled(presetsSelectionHasVersions());
}

void CPresetsWidget::menuUpdated()
{
    const int current = m_favourites->currentIndex();
    const QSignalBlocker blocker(m_favourites);
    m_favourites->clear();
    m_favourites->addItem(tr("My Favorites"));
    const QList<CPresetsItem*>& items = m_controller->menuItems();
    for (int i = 0; i < items.size(); ++i) {
        m_favourites->addItem(items.at(i)->displayName());
        m_favourites->setItemData(i + 1, items.at(i)->displayName(), Qt::ToolTipRole);
    }
    m_favourites->setCurrentIndex(current >= 0 && current < items.size() ? current : 0);
}

CPresetsItem* CPresetsWidget::selectedItem()
{
    const QModelIndex current = m_tree->currentIndex();
    return current.isValid() ? static_cast<CPresetsItem*>(current.internalPointer()) : nullptr;
}

void CPresetsWidget::dataItemChanged(CPresetsItem* first, CPresetsItem* last)
{
    m_model->dataChanged(first, last);
}

void CPresetsWidget::deselect()
{
    m_ignoreSelection = true;
    m_tree->selectionModel()->clearSelection();
    m_ignoreSelection = false;
    m_favourites->setCurrentIndex(0);
    updateAddPreset();
}

void CPresetsWidget::treeSelectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    const QModelIndexList rows = m_tree->selectionModel()->selectedRows(0);
    CPresetsItem* first = rows.isEmpty() ? nullptr : static_cast<CPresetsItem*>(rows.first().internalPointer());
    m_view->setEnabled(m_manageMode && first && !first->isFolder());
    if (m_ignoreSelection || m_manageMode || selected.indexes().isEmpty())
        return;
    auto* item = static_cast<CPresetsItem*>(selected.indexes().first().internalPointer());
    if (!item)
        return;
    m_controller->postSettingsChange(item);
    const int position = m_controller->menuItems().indexOf(item);
    if (position >= 0) {
        const QSignalBlocker blocker(m_favourites);
        m_favourites->setCurrentIndex(position + 1);
    }
}

void CPresetsWidget::comboSelectionChanged(int index)
{
    if (index <= 0 || index > m_controller->menuItems().size())
        return;
    CPresetsItem* item = m_controller->menuItems().at(index - 1);
    if (!m_manageMode)
        m_controller->postSettingsChange(item);
    m_ignoreSelection = true;
    m_tree->selectionModel()->select(m_model->createModelIndex(item),
                                     QItemSelectionModel::Select | QItemSelectionModel::Current
                                         | QItemSelectionModel::Rows);
    m_ignoreSelection = false;
}

void CPresetsWidget::addPresetDialog()
{
    if (!presetsSelectionHasVersions())
        return;
    CSettingsTreeDialog dialog(window(), true);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return;
    m_controller->addSettings(dialog.copyEnabledSettings(), dialog.filename());
    m_controller->reloadPresets();
    expandPresets();
}

void CPresetsWidget::setManageMode(bool on)
{
    m_manageMode = on;
    m_controller->reloadPresets();
    if (on) {
        m_tree->header()->show();
        m_tree->setColumnHidden(1, false);
        m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (QPushButton* button : {m_addFolder, m_delete, m_view})
            button->show();
        m_manage->setText(QCoreApplication::translate("PresetsWidget", "Done"));
    } else {
        m_tree->header()->hide();
        m_tree->setColumnHidden(1, true);
        m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
        deselect();
        for (QPushButton* button : {m_addFolder, m_delete, m_view})
            button->hide();
        m_manage->setText(QCoreApplication::translate("PresetsWidget", "Manage"));
    }
    m_manage->setFocusPolicy(Qt::NoFocus);
    m_view->setEnabled(false);
    expandPresets();
}

void CPresetsWidget::removeSelected()
{
    QList<QModelIndex> rows = m_tree->selectionModel()->selectedRows(0);
    m_controller->remove(rows);
}

void CPresetsWidget::viewSelected()
{
    if (!m_manageMode)
        return;
    const QModelIndexList rows = m_tree->selectionModel()->selectedRows(0);
    auto* item = rows.isEmpty() ? nullptr : static_cast<CPresetsItem*>(rows.first().internalPointer());
    if (!item || item->isFolder())
        return;
    Settings* settings = item->settings();
    if (!settings) {
        qDebug().noquote() << "CPresetsWidget::viewSelected - Error the preset cannot be read: " + item->filePath();
        return;
    }
    CSettingsTreeDialog dialog(window(), true);
    // The name is shown as it is: in the view mode the field no longer
    // repairs names of existing files, the preset's own included.
    dialog.viewOnlyMode(settings);
    dialog.filename(item->displayName());
    ModalRunner::current().exec(dialog);
}

void CPresetsWidget::addFolder()
{
    QList<QModelIndex> rows = m_tree->selectionModel()->selectedRows(0);
    m_controller->addFolder(rows);
}

void CPresetsWidget::expanded(const QModelIndex& index)
{
    if (auto* item = static_cast<CPresetsItem*>(index.internalPointer()))
        item->setExpanded(true);
}

void CPresetsWidget::collapsed(const QModelIndex& index)
{
    if (auto* item = static_cast<CPresetsItem*>(index.internalPointer()))
        item->setExpanded(false);
}

void CPresetsWidget::expandItem(CPresetsItem* item)
{
    for (CPresetsItem* child : item->children()) {
        const QModelIndex index = m_model->createModelIndex(child);
        if (child->isFolder() && child->isExpanded())
            m_tree->expand(index);
        else
            m_tree->collapse(index);
        expandItem(child);
    }
}

void CPresetsWidget::expandPresets()
{
    const QSignalBlocker blocker(m_tree);
    if (CPresetsItem* root = m_controller->getPresetsRoot())
        expandItem(root);
}

void CPresetsWidget::addedToDWidget(DWidget* panel)
{
    if (m_addedToDock || !panel)
        return;
    panel->setTitleWidget(m_title);
    m_tree->setColumnWidth(1, 70);
    m_addedToDock = true;
}

SimplePresetsView::SimplePresetsView(QWidget* parent)
    : QTreeView(parent)
{
}

CPresetsItem* SimplePresetsView::selectedItem()
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? static_cast<CPresetsItem*>(current.internalPointer()) : nullptr;
}

void SimplePresetsView::dataItemChanged(CPresetsItem* first, CPresetsItem* last)
{
    if (CPresetsDataModel* presets = dataModel())
        presets->dataChanged(first, last);
}

CPresetsDataModel* SimplePresetsView::dataModel() const
{
    return qobject_cast<CPresetsDataModel*>(model());
}

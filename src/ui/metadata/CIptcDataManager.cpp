#include "ui/metadata/CIptcDataManager.h"
#include "ui/preferences/DisplayPreferencesWidget.h"

#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/state/Globals.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/metadata/CIptcDataController.h"
#include "ui/metadata/CIptcDataSetController.h"
#include "ui/metadata/CIptcDataSetModel.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTreeView>

namespace {

QString iptcManagerIcon(const char* name)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    return folder + QStringLiteral("/images/") + QString::fromLatin1(name);
}

QModelIndexList iptcManagerRows(const QTreeView* tree)
{
    QModelIndexList rows;
    for (const QModelIndex& index : tree->selectionModel()->selectedIndexes()) {
        if (index.column() == 0)
            rows.append(index);
    }
    return rows;
}

void setUpIptcManagerTree(QTreeView* tree, QAbstractItemModel* model)
{
    tree->setModel(model);
    tree->setAlternatingRowColors(globals && globals->altRowColor);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    tree->setDropIndicatorShown(true);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(false);
}

QPushButton* iptcManagerButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setMaximumSize(18, 18);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// ---- CIptcDataModel ----

CIptcDataModel::CIptcDataModel(CIptcDataController* controller, QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller)
{
}

CIptcData* CIptcDataModel::itemOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<CIptcData*>(index.internalPointer());
}

QModelIndex CIptcDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const CIptcData* owner = parent.isValid() ? itemOf(parent) : m_controller->getRoot();
    CIptcData* item = owner ? owner->child(row) : nullptr;
    return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex CIptcDataModel::parent(const QModelIndex& index) const
{
    const CIptcData* item = itemOf(index);
    CIptcData* owner = item ? item->parent() : nullptr;
    if (!owner || owner == m_controller->getRoot())
        return QModelIndex();
    return createIndex(owner->row(), 0, owner);
}

int CIptcDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const CIptcData* owner = parent.isValid() ? itemOf(parent) : m_controller->getRoot();
    return owner ? owner->childCount() : 0;
}

int CIptcDataModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool CIptcDataModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant CIptcDataModel::data(const QModelIndex& index, int role) const
{
    const CIptcData* item = itemOf(index);
    if (!item || index.column() != 0)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::UserRole)
        return item->label();
    return QVariant();
}

bool CIptcDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Q_UNUSED(value)
    if (role != Qt::EditRole || index.column() != 0 || !itemOf(index))
        return false;
    emit QAbstractItemModel::dataChanged(index, index);
    return true;
}

QVariant CIptcDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != 0)
        return QVariant();
    return tr("Metadata");
}

QStringList CIptcDataModel::mimeTypes() const
{
    return {QString::fromLatin1(CIptcDataSetModel::kFieldMimeType), QStringLiteral("text/plain")};
}

QMimeData* CIptcDataModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QObject*> items;
    for (const QModelIndex& index : indexes) {
        CIptcData* item = itemOf(index);
        if (item && !items.contains(item))
            items.append(item);
    }
    if (items.isEmpty())
        return nullptr;
    return iptcDataMime(items, CIptcDataSetModel::kFieldMimeType, "CIptcDataModel::mimeData");
}

bool CIptcDataModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&)
{
    return false;
}

Qt::DropActions CIptcDataModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool CIptcDataModel::removeRows(int, int, const QModelIndex&)
{
    return true;
}

Qt::ItemFlags CIptcDataModel::flags(const QModelIndex& index) const
{
    if (itemOf(index))
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    return Qt::ItemIsDropEnabled;
}

QModelIndex CIptcDataModel::createModelIndex(CIptcData* item) const
{
    if (!item || !item->parent())
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

void CIptcDataModel::beginInsert(CIptcData* parent, int first, int last)
{
    beginInsertRows(createModelIndex(parent), first, last);
}

void CIptcDataModel::endInsert()
{
    endInsertRows();
}

void CIptcDataModel::dataChanged(CIptcData* first, CIptcData* last)
{
    if (!first || !last) {
        beginResetModel();
        endResetModel();
        return;
    }
    const QModelIndex from = createModelIndex(first);
    const QModelIndex to = createModelIndex(last);
    if (from.isValid() && to.isValid())
        emit QAbstractItemModel::dataChanged(from, to);
}

// ---- CIptcDataProxyModel ----

bool CIptcDataProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return left.data(Qt::DisplayRole).toString() < right.data(Qt::DisplayRole).toString();
}

// ---- Ui_IptcDataManager ----

void Ui_IptcDataManager::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("IptcDataManager"));
    form->resize(511, 411);
    gridLayout_2 = new QGridLayout(form);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    iptcDataTreeView = new QTreeView(form);
    iptcDataTreeView->setObjectName(QStringLiteral("iptcDataTreeView"));
    gridLayout->addWidget(iptcDataTreeView, 0, 0);
    setsTreeView = new QTreeView(form);
    setsTreeView->setObjectName(QStringLiteral("setsTreeView"));
    gridLayout->addWidget(setsTreeView, 0, 1, 1, 3);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    btnAddSet = iptcManagerButton(form, "btnAddSet");
    gridLayout->addWidget(btnAddSet, 1, 1);
    btnRemoveSet = iptcManagerButton(form, "btnRemoveSet");
    gridLayout->addWidget(btnRemoveSet, 1, 2);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);
    gridLayout_2->addLayout(gridLayout, 0, 0);
    retranslateUi(form);
}

void Ui_IptcDataManager::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("IptcDataManager", "Metadata Set Manager"));
    btnAddSet->setToolTip(QCoreApplication::translate("IptcDataManager", "Add a new Set"));
    btnRemoveSet->setToolTip(QCoreApplication::translate("IptcDataManager", "Remove selected items"));
}

// ---- CIptcDataManagerWidget ----

CIptcDataManagerWidget::CIptcDataManagerWidget(QWidget* parent, CIptcDataManager* manager)
    : QWidget(parent, Qt::Window), m_form(std::make_unique<Ui_IptcDataManager>()), m_manager(manager),
      m_fieldModel(new CIptcDataModel(manager->fieldController(), this)),
      m_proxy(new CIptcDataProxyModel(manager->fieldController())),
      m_setModel(new CIptcDataSetModel(manager->setController(), this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The program ends when its main window closes, whether or not this
    // window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_proxy->setSourceModel(m_fieldModel);
    m_form->setupUi(this);
    m_form->btnAddSet->setIcon(QIcon(iptcManagerIcon("addButton.svg")));
    m_form->btnRemoveSet->setIcon(QIcon(iptcManagerIcon("removeButton.svg")));

    QTreeView* fields = m_form->iptcDataTreeView;
    setUpIptcManagerTree(fields, m_proxy);
    fields->setSortingEnabled(true);
    fields->sortByColumn(0, Qt::AscendingOrder);
    fields->setIndentation(1);
    QTreeView* sets = m_form->setsTreeView;
    setUpIptcManagerTree(sets, m_setModel);
    // Within the set tree a plain drag reorders the sets; a field dragged
    // in from the field list comes as a copy (that drag's default).
    sets->setDefaultDropAction(Qt::MoveAction);
    sets->setEditTriggers(sets->editTriggers() | QAbstractItemView::SelectedClicked);

    connect(m_form->btnAddSet, &QPushButton::clicked, this, &CIptcDataManagerWidget::addSet);
    connect(m_form->btnRemoveSet, &QPushButton::clicked, this, &CIptcDataManagerWidget::removeSets);
    connect(fields, &QTreeView::expanded, this, &CIptcDataManagerWidget::expandedIptcData);
    connect(fields, &QTreeView::collapsed, this, &CIptcDataManagerWidget::collapsedIptcData);
    connect(sets, &QTreeView::expanded, this, &CIptcDataManagerWidget::expandedSet);
    connect(sets, &QTreeView::collapsed, this, &CIptcDataManagerWidget::collapsedSet);
    readSettings();
}

CIptcDataManagerWidget::~CIptcDataManagerWidget()
{
    saveIptcData();
}

QModelIndexList CIptcDataManagerWidget::selectedIptcDataRows() const
{
    return iptcManagerRows(m_form->iptcDataTreeView);
}

QModelIndexList CIptcDataManagerWidget::selectedSetRows() const
{
    return iptcManagerRows(m_form->setsTreeView);
}

void CIptcDataManagerWidget::editSet(const QModelIndex& index)
{
    m_form->setsTreeView->setCurrentIndex(index);
    m_form->setsTreeView->edit(index);
}

void CIptcDataManagerWidget::dataChanged(CIptcData* first, CIptcData* last)
{
    m_fieldModel->dataChanged(first, last);
}

void CIptcDataManagerWidget::expandIptcData()
{
    const QSignalBlocker blocker(m_form->iptcDataTreeView);
    const CIptcData* root = m_manager->fieldController()->getRoot();
    for (CIptcData* item : root->children()) {
        const QModelIndex index = m_proxy->mapFromSource(m_fieldModel->createModelIndex(item));
        m_form->iptcDataTreeView->setExpanded(index, item->isExpanded());
    }
}

void CIptcDataManagerWidget::expandSets()
{
    const QSignalBlocker blocker(m_form->setsTreeView);
    CIptcDataSetController* sets = m_manager->setController();
    for (int i = 0; i < sets->setCount(); ++i) {
        CIptcDataSet* set = sets->getSet(i);
        m_form->setsTreeView->setExpanded(m_setModel->createModelIndex(set, nullptr), set->isExpanded());
    }
}

void CIptcDataManagerWidget::expandedIptcData(const QModelIndex& index)
{
    if (CIptcData* item = m_fieldModel->itemOf(m_proxy->mapToSource(index)))
        item->setExpanded(true);
}

void CIptcDataManagerWidget::collapsedIptcData(const QModelIndex& index)
{
    if (CIptcData* item = m_fieldModel->itemOf(m_proxy->mapToSource(index)))
        item->setExpanded(false);
}

void CIptcDataManagerWidget::expandedSet(const QModelIndex& index)
{
    if (CIptcDataSet* set = m_setModel->setOf(index))
        set->setExpanded(true);
}

void CIptcDataManagerWidget::collapsedSet(const QModelIndex& index)
{
    if (CIptcDataSet* set = m_setModel->setOf(index))
        set->setExpanded(false);
}

void CIptcDataManagerWidget::addIptcData()
{
}

void CIptcDataManagerWidget::addChildIptcData()
{
    m_manager->fieldController()->addChildIptcData();
}

void CIptcDataManagerWidget::removeIptcData()
{
}

void CIptcDataManagerWidget::saveIptcData()
{
    m_manager->fieldController()->saveIptcData();
    m_manager->setController()->saveSets();
}

void CIptcDataManagerWidget::addSet()
{
    m_manager->setController()->addSet();
}

void CIptcDataManagerWidget::removeSets()
{
    m_manager->setController()->removeSets();
}

void CIptcDataManagerWidget::readSettings()
{
    if (!globals)
        return;
    globals->settings.beginGroup(QStringLiteral("IptcManagerWidget"));
    const QSize size = globals->settings.value(QStringLiteral("size"), QSize(0, 0)).toSize();
    globals->settings.endGroup();
    if (size.width() > 0 && size.height() > 0)
        resize(size);
}

void CIptcDataManagerWidget::writeSettings()
{
    if (!globals)
        return;
    globals->settings.beginGroup(QStringLiteral("IptcManagerWidget"));
    globals->settings.setValue(QStringLiteral("size"), size());
    globals->settings.endGroup();
}

bool CIptcDataManagerWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        saveIptcData();
    return QWidget::event(event);
}

void CIptcDataManagerWidget::showEvent(QShowEvent* event)
{
    if (m_firstShow) {
        TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
        ShortcutSettingsModel* shortcuts = window ? window->defaultShortcuts() : nullptr;
        for (const QString& name : {tr("Undo"), tr("Redo")}) {
            if (QAction* action = shortcuts ? shortcuts->getAction(name) : nullptr)
                addAction(action);
        }
        m_manager->fieldController()->loadIptcData();
        m_manager->setController()->synchronizeIptcData();
        expandIptcData();
        expandSets();
        m_firstShow = false;
    }
    QWidget::showEvent(event);
}

void CIptcDataManagerWidget::hideEvent(QHideEvent* event)
{
    writeSettings();
    QWidget::hideEvent(event);
}

// ---- CIptcDataManager ----

CIptcDataManager::CIptcDataManager()
    : m_fields(new CIptcDataController(this)), m_sets(new CIptcDataSetController(m_fields, this)),
      m_view(new CIptcDataManagerWidget(nullptr, this))
{
    m_fields->setView(m_view);
    m_sets->setView(m_view);
    // The Display preferences page reads the set names of whichever manager
    // the global state holds.
    DisplayPreferencesWidget::installMetadataSets(
        {[] {
             QStringList names;
             if (globals && globals->iptcDataManager) {
                 CIptcDataSetController* sets = globals->iptcDataManager->setController();
                 for (int i = 0; i < sets->setCount(); ++i)
                     names << sets->getSet(i)->name();
             }
             return names;
         },
         [] {
             if (globals && globals->iptcDataManager)
                 globals->iptcDataManager->setController()->preferencesChanged();
         }});
}

CIptcDataManager::~CIptcDataManager()
{
    m_fields->setView(nullptr);
    m_sets->setView(nullptr);
    delete m_view;
    delete m_sets;
    delete m_fields;
}

void CIptcDataManager::showView()
{
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}

void initIptcDataManager()
{
    // Never deleted: the window may outlive the application object's event
    // loop, and the shut-down step has saved the sets by then.
    if (globals && !globals->iptcDataManager)
        globals->iptcDataManager = new CIptcDataManager;
}

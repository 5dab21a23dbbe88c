#include "ui/frame/DBDialog.h"

#include "catalog/engine/DbManager.h"
#include "catalog/engine/DbSpec.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/IDTable.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/catalog/FolderCommands.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/import/ImportManager.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/base/ModalRunner.h"
#include "ui/workspace/ContainerSelectionController.h"
#include "ui/workspace/DBModel.h"

#include <QCollator>
#include <QDebug>
#include <QDialogButtonBox>
#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidgetItemIterator>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kContainerRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;
// Every catalog's own top container.
constexpr quint64 kCatalogRootContainer = 1;
// Deeper than any folder tree; a parent loop in a damaged catalog ends here.
constexpr int kDeepestFolder = 512;

DbID dbViewContainerOf(const QTreeWidgetItem* item)
{
    if (!item)
        return DbID();
    const QList<QVariant> parts = item->data(0, kContainerRole).toList();
    return parts.size() == 2 ? DbID(parts[0].toULongLong(), parts[1].toULongLong()) : DbID();
}

void dbViewSetContainer(QTreeWidgetItem* item, const DbID& id)
{
    item->setData(0, kContainerRole, QList<QVariant>{QVariant(id.catalog()), QVariant(id.row())});
}

} // namespace

DBView::DBView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemExpanded, this, &DBView::fillChildren);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &DBView::selectionChanged);
    // Catalogs made, opened or closed while the tree shows come and go
    // with it.
    if (DbManager* manager = DbManager::instance()) {
        connect(manager, &DbManager::databaseMounted, this, &DBView::addCatalog);
        connect(manager, &DbManager::databaseUnmounted, this, &DBView::removeCatalog);
    }
    reload();
}

DBView::DBView(DBModel* model, QWidget* parent) : DBView(parent)
{
    // The left tool box's tree chooses several folders at once and takes
    // the browser's thumbnails.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    makeActions();
    // An import makes folders: the catalogs already opened in the tree read
    // theirs again when one ends, as they were left open or closed.
    connect(ImportManager::instance(), &ImportManager::jobFinished, this, [this] {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = topLevelItem(i);
            if (!top->data(0, kFilledRole).toBool())
                continue;
            const bool open = top->isExpanded();
            refill(top);
            top->setExpanded(open);
        }
    });
    m_model = model;
    if (m_model)
        connect(m_model, &DBModel::fontsChanged, this, &DBView::applyFonts);
    applyFonts();
}

void DBView::applyFonts()
{
    if (!m_model)
        return;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        top->setFont(0, m_model->boldFont());
        QList<QTreeWidgetItem*> below;
        for (int c = 0; c < top->childCount(); ++c)
            below.append(top->child(c));
        while (!below.isEmpty()) {
            QTreeWidgetItem* item = below.takeLast();
            item->setFont(0, m_model->normalFont());
            for (int c = 0; c < item->childCount(); ++c)
                below.append(item->child(c));
        }
    }
}

void DBView::reload()
{
    clear();
    DbManager* manager = DbManager::instance();
    if (!manager)
        return;
    for (DbIndex index : manager->mountedIndices())
        addCatalog(index);
}

void DBView::addCatalog(DbIndex index)
{
    DbManager* manager = DbManager::instance();
    const DbSpec spec = manager ? manager->spec(index) : DbSpec::Invalid;
    if (spec == DbSpec::Invalid)
        return;
    const DbID root(index, kCatalogRootContainer);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (dbViewContainerOf(topLevelItem(i)) == root)
            return;
    }
    auto* item = new QTreeWidgetItem(this, QStringList(spec.name.toQString()));
    dbViewSetContainer(item, root);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (m_model)
        item->setFont(0, m_model->boldFont());
}

void DBView::removeCatalog(DbIndex index)
{
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        if (dbViewContainerOf(topLevelItem(i)).catalog() == index)
            delete takeTopLevelItem(i);
    }
}

void DBView::fillChildren(QTreeWidgetItem* item)
{
    if (!item || item->data(0, kFilledRole).toBool())
        return;
    item->setData(0, kFilledRole, true);
    const DbID parent = dbViewContainerOf(item);
    CatalogTables& tables = CatalogTables::instance();
    ContainerItem container;
    container.id = parent;
    if (!tables.containerTable().getItem(container)) {
        qDebug() << "DBView::fillChildren - Error reading the folders of" << parent;
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        return;
    }
    QList<QPair<QString, DbID>> folders;
    for (const ContainerChildItem& child : container.childItemMap()) {
        if (child.type != IDTable::ContainerType || child.isStack || !child.childID.isComplete())
            continue;
        ContainerItem info;
        info.id = child.childID;
        // A container without a path of its own is a stack, not a folder.
        if (!tables.containerInfoTable().getItem(info) || !info.pathID.isComplete())
            continue;
        PathTableItem node;
        node.id = info.pathID;
        if (!tables.pathTable().getItem(node))
            continue;
        folders.append({node.nodeName.toQString(), child.childID});
    }
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(folders.begin(), folders.end(),
              [&collator](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    for (const auto& folder : folders) {
        auto* child = new QTreeWidgetItem(item, QStringList(folder.first));
        dbViewSetContainer(child, folder.second);
        if (m_model)
            child->setFont(0, m_model->normalFont());
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* DBView::childFor(QTreeWidgetItem* parent, const DbID& container)
{
    if (!parent) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            if (dbViewContainerOf(topLevelItem(i)) == container)
                return topLevelItem(i);
        }
        return nullptr;
    }
    fillChildren(parent);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (dbViewContainerOf(parent->child(i)) == container)
            return parent->child(i);
    }
    return nullptr;
}

void DBView::openToID(DbID container, int select)
{
    if (!container.isComplete())
        return;
    // The chain of containers from the catalog's top down to `container`.
    QList<DbID> chain{container};
    QSet<quint64> seen{container.row()};
    CatalogTables& tables = CatalogTables::instance();
    while (chain.first().row() != kCatalogRootContainer) {
        ContainerItem info;
        info.id = chain.first();
        if (chain.size() > kDeepestFolder || !tables.containerInfoTable().getItem(info) || !info.parentID.isComplete()
            || seen.contains(info.parentID.row())) {
            qDebug() << "DBView::openToID - Error no way up from" << container;
            return;
        }
        seen.insert(info.parentID.row());
        chain.prepend(DbID(container.catalog(), info.parentID.row()));
    }
    QTreeWidgetItem* item = nullptr;
    for (const DbID& step : chain) {
        QTreeWidgetItem* next = childFor(item, step);
        if (!next) {
            qDebug() << "DBView::openToID - Error" << step << "is not a listed folder";
            return;
        }
        if (item)
            item->setExpanded(true);
        item = next;
    }
    if (select) {
        setCurrentItem(item);
        scrollToItem(item);
    }
}

DbID DBView::selectedID() const
{
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? DbID() : dbViewContainerOf(chosen.first());
}

QString DBView::locationText() const
{
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    QString text;
    for (const QTreeWidgetItem* item = chosen.isEmpty() ? nullptr : chosen.first(); item; item = item->parent())
        text.prepend(QLatin1Char('/') + item->text(0));
    return text;
}

QList<DbID> DBView::selectedIDs() const
{
    QList<DbID> ids;
    QTreeWidgetItemIterator it(const_cast<DBView*>(this), QTreeWidgetItemIterator::Selected);
    for (; *it; ++it)
        ids.append(dbViewContainerOf(*it));
    return ids;
}

void DBView::forceSelection(const QList<DbID>& containers)
{
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    {
        const QSignalBlocker blocker(this);
        clearSelection();
        for (const DbID& id : containers) {
            openToID(id, 0);
            QTreeWidgetItemIterator it(this);
            for (; *it; ++it) {
                if (dbViewContainerOf(*it) == id) {
                    (*it)->setSelected(true);
                    break;
                }
            }
        }
    }
    m_quiet = wasQuiet;
    viewport()->update();
}

void DBView::refreshFolder(const DbID& container)
{
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it) {
        if (dbViewContainerOf(*it) != container || !(*it)->parent())
            continue;
        ContainerItem info;
        info.id = container;
        CatalogTables& tables = CatalogTables::instance();
        PathTableItem node;
        if (tables.containerInfoTable().getItem(info) && info.pathID.isComplete()) {
            node.id = info.pathID;
            if (tables.pathTable().getItem(node))
                (*it)->setText(0, node.nodeName.toQString());
        }
        return;
    }
}

void DBView::setController(ContainerSelectionController* controller)
{
    m_controller = controller;
    if (m_controllerLink)
        return;
    m_controllerLink = connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_quiet || !m_controller)
            return;
        m_controller->containerSelectionAboutToChange(this);
        m_controller->containerSelectionChanged(this, false);
    });
}

void DBView::makeActions()
{
    m_newFolder = new QAction(tr("New Library Folder..."), this);
    connect(m_newFolder, &QAction::triggered, this, [this] {
        const QString name = askName(tr("New Library Folder"), tr("untitled folder"));
        if (!name.isEmpty())
            newLibraryFolder(name);
    });
    m_renameFolder = new QAction(tr("Rename Folder..."), this);
    connect(m_renameFolder, &QAction::triggered, this, [this] {
        const QList<QTreeWidgetItem*> chosen = selectedItems();
        const QString name = askName(tr("Rename Folder"), chosen.isEmpty() ? QString() : chosen.first()->text(0));
        if (!name.isEmpty())
            renameFolder(name);
    });
    m_removeFolder = new QAction(tr("Remove Empty Folder"), this);
    connect(m_removeFolder, &QAction::triggered, this, [this] { removeEmptyFolder(); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, &DBView::setupActions);
    setupActions();
}

void DBView::setupActions()
{
    if (!m_newFolder)
        return;
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    const bool one = chosen.size() == 1;
    const bool folder = one && chosen.first()->parent();
    // Subfolders are read to know whether the folder is empty.
    if (folder)
        fillChildren(chosen.first());
    m_newFolder->setEnabled(one);
    m_renameFolder->setEnabled(folder);
    m_removeFolder->setEnabled(folder && chosen.first()->childCount() == 0);
}

QString DBView::askName(const QString& title, const QString& start)
{
    return askFolderName(this, QStringLiteral("catalogFolderNameDialog"), title, start);
}

void DBView::refill(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    const QList<DbID> chosen = selectedIDs();
    {
        const QSignalBlocker blocker(this);
        qDeleteAll(item->takeChildren());
        item->setData(0, kFilledRole, false);
        fillChildren(item);
        item->setExpanded(true);
    }
    forceSelection(chosen);
    m_quiet = wasQuiet;
}

bool DBView::newLibraryFolder(const QString& name)
{
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    if (chosen.size() != 1)
        return false;
    QTreeWidgetItem* parentItem = chosen.first();
    try {
        if (!Commander::instance()->push(new DBNewFolderCommand(dbViewContainerOf(parentItem), BString(name))))
            return false;
    } catch (int) {
        return false;
    }
    refill(parentItem);
    return true;
}

bool DBView::renameFolder(const QString& name)
{
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    if (chosen.size() != 1 || !chosen.first()->parent())
        return false;
    const DbID folder = dbViewContainerOf(chosen.first());
    if (!Commander::instance()->push(new DBRenameFolderCommand(folder, BString(name))))
        return false;
    refreshFolder(folder);
    return true;
}

bool DBView::removeEmptyFolder()
{
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    if (chosen.size() != 1 || !chosen.first()->parent())
        return false;
    ContainerItem info;
    info.id = dbViewContainerOf(chosen.first());
    if (!CatalogTables::instance().containerInfoTable().getItem(info))
        return false;
    QTreeWidgetItem* parentItem = chosen.first()->parent();
    try {
        if (!Commander::instance()->push(new DBRemoveEmptyFolderCommand(info.id, info.hid)))
            return false;
    } catch (int) {
        return false;
    }
    refill(parentItem);
    return true;
}

bool DBView::dropThumbnails(const QMimeData* data, QTreeWidgetItem* target, bool move)
{
    const auto* thumbs = qobject_cast<const SelectionMime*>(data);
    const DbID folder = dbViewContainerOf(target);
    if (!thumbs || !folder.isComplete() || thumbs->list().selected().isEmpty())
        return false;
    try {
        return Commander::instance()->push(new CopyMoveDBCommand(thumbs->list(), folder, move));
    } catch (int) {
        return false;
    }
}

void DBView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_newFolder)
        return;
    if (QTreeWidgetItem* item = itemAt(event->pos())) {
        if (!item->isSelected())
            setCurrentItem(item);
    }
    setupActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("catalogTreeMenu"));
    menu.addAction(m_newFolder);
    menu.addAction(m_renameFolder);
    menu.addAction(m_removeFolder);
    ModalRunner::current().execMenu(menu, event->globalPos());
}

void DBView::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_newFolder && qobject_cast<const SelectionMime*>(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void DBView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    if (m_newFolder && item && qobject_cast<const SelectionMime*>(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DBView::dropEvent(QDropEvent* event)
{
    const bool move = event->keyboardModifiers() & Qt::ShiftModifier;
    if (dropThumbnails(event->mimeData(), itemAt(event->pos()), move))
        event->acceptProposedAction();
    else
        event->ignore();
}

DBDialog::DBDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    auto* layout = new QVBoxLayout(this);
    m_view = new DBView(this);
    layout->addWidget(m_view);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to accept until a folder or catalog is chosen.
    QPushButton* ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    connect(m_view, &DBView::selectionChanged, this, [this, ok]() { ok->setEnabled(m_view->selectedID().isComplete()); });
    resize(360, 420);
}

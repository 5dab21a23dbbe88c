#include "ui/workspace/BrowseMetaWidget.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MetaDataTable.h"
#include "library/containers/BrowseTerms.h"
#include "ui/workspace/CSimpleSearchWidget.h"
#include "ui/workspace/ContainerSelectionController.h"
#include "ui/workspace/QueueToolBox.h"

#include <QCollator>
#include <QDebug>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QVariant metaNodesVariant(const QMap<quint64, quint64>& nodes)
{
    QVariantMap map;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

} // namespace

MetaDataModel::MetaDataModel(QObject* parent) : QStandardItemModel(parent)
{
    setColumnCount(2);
    setHorizontalHeaderLabels({tr("Metadata"), tr("Count")});
}

QString MetaDataModel::pathOf(const QModelIndex& index) const
{
    return index.sibling(index.row(), 0).data(PathRole).toString();
}

QMap<quint64, quint64> MetaDataModel::nodesOf(const QModelIndex& index) const
{
    QMap<quint64, quint64> nodes;
    const QVariantMap map = index.sibling(index.row(), 0).data(NodesRole).toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        nodes.insert(it.key().toULongLong(), it.value().toULongLong());
    return nodes;
}

void MetaDataModel::reload()
{
    reload(DbManager::instance()->mountedIndices());
}

void MetaDataModel::reload(const QList<unsigned long long>& catalogs)
{
    removeRows(0, rowCount());
    QMap<quint64, quint64> roots;
    for (unsigned long long index : catalogs) {
        const quint64 root = MetaDataPathCache::idForPath(QString::fromLatin1(MetaDataTable::rootPath()), index);
        if (root != 0)
            roots.insert(index, root);
    }
    addChildren(invisibleRootItem(), roots);
}

void MetaDataModel::addChildren(QStandardItem* parent, const QMap<quint64, quint64>& parentNodes)
{
    // The children of every catalog's node, merged by path in name order.
    QMap<QString, QMap<quint64, quint64>> byPath;
    for (auto it = parentNodes.cbegin(); it != parentNodes.cend(); ++it) {
        BSqlQuery query(it.key(), false);
        query.prepare(QStringLiteral("SELECT id, path FROM MetaData WHERE parent = ? AND remove = 0"));
        query.addBindValue(it.value());
        if (!query.exec()) {
            qDebug() << "MetaDataModel - Error reading the nodes under" << it.value() << "of catalog" << it.key();
            continue;
        }
        while (query.next())
            byPath[query.value(1).toString()].insert(it.key(), query.value(0).toULongLong());
    }
    QStringList paths = byPath.keys();
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(paths.begin(), paths.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(MetaDataTable::lastName(a), MetaDataTable::lastName(b)) < 0;
    });
    for (const QString& path : paths) {
        auto* name = new QStandardItem(MetaDataTable::lastName(path));
        name->setData(path, PathRole);
        name->setData(metaNodesVariant(byPath.value(path)), NodesRole);
        name->setEditable(false);
        auto* count = new QStandardItem;
        count->setEditable(false);
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        parent->appendRow({name, count});
        // Shown as expandable until read.
        name->appendRow(new QStandardItem);
        countItem(name, m_condition);
    }
}

void MetaDataModel::fillChildren(const QModelIndex& index)
{
    QStandardItem* item = itemFromIndex(index.sibling(index.row(), 0));
    if (!item || item->data(FilledRole).toBool())
        return;
    item->setData(true, FilledRole);
    item->removeRows(0, item->rowCount());
    addChildren(item, nodesOf(item->index()));
}

void MetaDataModel::countItem(QStandardItem* item, const RefinementCondition& condition)
{
    const QMap<quint64, quint64> nodes = nodesOf(item->index());
    qint64 total = 0;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        QString sql = QStringLiteral("SELECT COUNT(DISTINCT b.childID) FROM Browse b WHERE b.id = ? AND b.remove = 0");
        if (!condition.text.isEmpty())
            sql += QStringLiteral(" AND b.childID IN (SELECT C.childid FROM Container C WHERE C.remove = 0 AND (%1))")
                       .arg(condition.text);
        BSqlQuery query(it.key(), false);
        query.prepare(sql);
        query.addBindValue(it.value());
        for (const QVariant& value : condition.values)
            query.addBindValue(value);
        if (query.exec() && query.next())
            total += query.value(0).toLongLong();
        else
            qDebug() << "MetaDataModel - Error counting node" << it.value() << "of catalog" << it.key();
    }
    if (QStandardItem* count = item->parent() ? item->parent()->child(item->row(), 1)
                                               : invisibleRootItem()->child(item->row(), 1))
        count->setText(QString::number(total));
}

void MetaDataModel::recount(const RefinementCondition& condition)
{
    m_condition = condition;
    QList<QStandardItem*> items;
    for (int row = 0; row < rowCount(); ++row)
        items.append(item(row, 0));
    while (!items.isEmpty()) {
        QStandardItem* next = items.takeFirst();
        if (next->data(PathRole).toString().isEmpty())
            continue;
        countItem(next, condition);
        for (int row = 0; row < next->rowCount(); ++row)
            items.append(next->child(row, 0));
    }
}

void MetaDataModel::Counter::recountVersions(const QList<DbID>& versions, bool)
{
    if (versions.isEmpty() || m_model->m_recountQueued.exchange(true))
        return;
    // Any thread; dropped when the model is gone by then.
    QMetaObject::invokeMethod(
        m_model,
        [model = m_model] {
            model->m_recountQueued = false;
            model->recount(model->m_condition);
        },
        Qt::QueuedConnection);
}

QModelIndex MetaDataModel::indexOfPath(const QString& path)
{
    QStandardItem* parent = invisibleRootItem();
    for (;;) {
        QStandardItem* found = nullptr;
        for (int row = 0; row < parent->rowCount() && !found; ++row) {
            QStandardItem* child = parent->child(row, 0);
            const QString childPath = child->data(PathRole).toString();
            if (!childPath.isEmpty() && (path == childPath || path.startsWith(childPath + QLatin1Char(';'))))
                found = child;
        }
        if (!found)
            return QModelIndex();
        if (found->data(PathRole).toString() == path)
            return found->index();
        fillChildren(found->index());
        parent = found;
    }
}

MetaSelectionModel::MetaSelectionModel(QAbstractItemModel* model) : QItemSelectionModel(model) {}

void MetaSelectionModel::setController(ContainerSelectionController* controller, QWidget* source)
{
    m_controller = controller;
    m_source = source;
}

void MetaSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    select(QItemSelection(index, index), command);
}

void MetaSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    const bool tell = !m_quiet && m_controller;
    if (tell)
        m_controller->containerSelectionAboutToChange(m_source);
    const QModelIndexList before = selectedRows();
    QItemSelectionModel::select(selection, command);
    if (tell && selectedRows() != before)
        m_controller->containerSelectionChanged(m_source, false);
}

BrowseMetaWidget::BrowseMetaWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("metadataTree"));
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setUniformRowHeights(true);
    m_tree->header()->hide();
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (MetaDataModel* model = metaModel())
            model->fillChildren(index);
    });
}

void BrowseMetaWidget::setModel(MetaDataModel* model)
{
    m_tree->setModel(model);
    // The names take the width the counts leave.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

MetaDataModel* BrowseMetaWidget::metaModel() const
{
    return qobject_cast<MetaDataModel*>(m_tree->model());
}

MetaSelectionModel* BrowseMetaWidget::metaSelectionModel() const
{
    return qobject_cast<MetaSelectionModel*>(m_tree->selectionModel());
}

void BrowseMetaWidget::setSearchWidget(CSimpleSearchWidget* search)
{
    m_search = search;
}

void BrowseMetaWidget::setController(ContainerSelectionController* controller)
{
    m_controller = controller;
    if (MetaSelectionModel* selection = metaSelectionModel())
        selection->setController(controller, this);
}

QStringList BrowseMetaWidget::selectedPaths() const
{
    QStringList paths;
    MetaDataModel* model = metaModel();
    if (!model || !m_tree->selectionModel())
        return paths;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
        paths.append(model->pathOf(index));
    return paths;
}

void BrowseMetaWidget::forceSelection(const QStringList& paths)
{
    MetaDataModel* model = metaModel();
    MetaSelectionModel* selection = metaSelectionModel();
    if (!model || !selection)
        return;
    selection->setQuiet(true);
    selection->clearSelection();
    for (const QString& path : paths) {
        const QModelIndex index = model->indexOfPath(path);
        if (index.isValid())
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    selection->setQuiet(false);
}

void BrowseMetaWidget::clearSelection()
{
    forceSelection({});
}

RefinementStrings BrowseMetaWidget::selectionRefinements() const
{
    RefinementStrings refinements;
    MetaDataModel* model = metaModel();
    if (!model || !m_tree->selectionModel())
        return refinements;
    QMap<quint64, QList<quint64>> byCatalog;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows()) {
        const QMap<quint64, quint64> nodes = model->nodesOf(index);
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
            byCatalog[it.key()].append(it.value());
    }
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it)
        refinements.insert(it.key(), BrowseTerms::metadataNodes(it.value()));
    return refinements;
}

void BrowseMetaWidget::refresh()
{
    MetaDataModel* model = metaModel();
    if (!model)
        return;
    const QStringList selected = selectedPaths();
    model->recount(QueueToolBox::createSearchQuery(m_search ? m_search->searchString() : QString()));
    if (model->rowCount() == 0) {
        model->reload();
        forceSelection(selected);
    }
}

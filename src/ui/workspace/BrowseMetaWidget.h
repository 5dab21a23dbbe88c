// The metadata browser of the left tool box: the metadata trees of the
// mounted catalogs merged by path (keywords, rating, label, EXIF, IPTC...)
// with the number of versions filed under each node, narrowed by the
// catalog search text. Choosing nodes shows their versions.
#pragma once

#include "catalog/tables/MetaCountingAsset.h"
#include "library/containers/RefinementStrings.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QStandardItemModel>
#include <QStringList>
#include <QWidget>

#include <atomic>

class ContainerSelectionController;
class CSimpleSearchWidget;
class QTreeView;

// The counts join the live counters: a change that rewrites versions'
// metadata rows in bulk has the model count again once it is done (on the
// GUI thread, one recount for any number of changes in between).
class MetaDataModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Role { PathRole = Qt::UserRole + 1, NodesRole, FilledRole };

    explicit MetaDataModel(QObject* parent = nullptr);

    // Reads the top nodes of every mounted catalog afresh.
    void reload();
    // The same over these catalogs.
    void reload(const QList<unsigned long long>& catalogs);
    // Reads the children of a node the first time it is asked.
    void fillChildren(const QModelIndex& index);
    // Recounts every node read so far under the condition (empty: all).
    void recount(const RefinementCondition& condition);

    QString pathOf(const QModelIndex& index) const;
    // The node's MetaData row id in each catalog that has it.
    QMap<quint64, quint64> nodesOf(const QModelIndex& index) const;
    // The item of a path among the nodes read so far, reading down to it.
    QModelIndex indexOfPath(const QString& path);

private:
    class Counter : public MetaCountingAsset
    {
    public:
        explicit Counter(MetaDataModel* model) : m_model(model) {}

    protected:
        void uncountVersions(const QList<DbID>&) override {}
        void recountVersions(const QList<DbID>& versions, bool notify) override;

    private:
        MetaDataModel* m_model;
    };

    void addChildren(QStandardItem* parent, const QMap<quint64, quint64>& parentNodes);
    void countItem(QStandardItem* item, const RefinementCondition& condition);
    RefinementCondition m_condition;
    std::atomic<bool> m_recountQueued{false};
    Counter m_counter{this};
};

class MetaSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    explicit MetaSelectionModel(QAbstractItemModel* model);

    void setTreeView(QTreeView* view) { m_view = view; }
    QTreeView* treeView() const { return m_view; }
    // Who hears of a user's change (null: nobody).
    void setController(ContainerSelectionController* controller, QWidget* source);
    void setQuiet(bool quiet) { m_quiet = quiet; }

    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

private:
    QTreeView* m_view = nullptr;
    QPointer<ContainerSelectionController> m_controller;
    QWidget* m_source = nullptr;
    bool m_quiet = false;
};

class BrowseMetaWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BrowseMetaWidget(QWidget* parent);

    QTreeView* treeView() const { return m_tree; }
    // Shows the model in the tree, names beside their counts.
    void setModel(MetaDataModel* model);
    MetaDataModel* metaModel() const;
    MetaSelectionModel* metaSelectionModel() const;
    // The search field whose text narrows the counts.
    void setSearchWidget(CSimpleSearchWidget* search);
    void setController(ContainerSelectionController* controller);

    // The paths of the selected nodes, in tree order.
    QStringList selectedPaths() const;
    // Selects these paths without telling anyone.
    void forceSelection(const QStringList& paths);
    void clearSelection();
    // Per catalog, the versions filed under any selected node; empty with
    // nothing selected.
    RefinementStrings selectionRefinements() const;

public slots:
    // Reads the trees again and counts under the current search text.
    void refresh();

private:
    QTreeView* m_tree;
    QPointer<CSimpleSearchWidget> m_search;
    ContainerSelectionController* m_controller = nullptr;
};

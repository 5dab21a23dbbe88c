// The item model over a settings selection controller's current tree: the
// groups and options with tri-state checks in column 0 and the values in
// column 1 (none in the single-column mode). An index's internal pointer is
// its CSettingsItem.
#pragma once

#include <QAbstractItemModel>

class CSettingsItem;
class CSettingsTreeController;

class CSettingsTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CSettingsTreeModel(CSettingsTreeController* controller, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Two nulls (or either): a full reset; otherwise the rows from first to
    // last changed.
    void dataChanged(CSettingsItem* first, CSettingsItem* last);
    QModelIndex createModelIndex(CSettingsItem* item) const;

    // The controller's rebuilds.
    void beginModelReset() { beginResetModel(); }
    void endModelReset() { endResetModel(); }

private:
    CSettingsItem* itemOf(const QModelIndex& index) const;

    CSettingsTreeController* m_controller;
};

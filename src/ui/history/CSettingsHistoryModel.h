// The settings history entries of one controller as a one-column list.
#pragma once

#include <QAbstractItemModel>

class CHistoryItem;
class CSettingsHistoryController;

class CSettingsHistoryModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CSettingsHistoryModel(CSettingsHistoryController* controller);

    QModelIndex createModelIndex(CHistoryItem* item) const;
    // Resets the model: the entries were rebuilt.
    virtual void dataChanged(CHistoryItem* first, CHistoryItem* last);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CHistoryItem* itemOf(const QModelIndex& index) const;

    CSettingsHistoryController* m_controller;
};

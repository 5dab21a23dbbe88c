// One controller's preset tree for a tree view: column 0 the (translated)
// names with folder icons, column 1 the My Favorites check boxes. In the
// view's Manage mode names can be edited in place and presets dragged onto
// folders, which moves their files. The model owns its controller.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>

class CPresetsController;
class CPresetsItem;

class CPresetsDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CPresetsDataModel(CPresetsController* controller);
    ~CPresetsDataModel() override;

    CPresetsController* controller() const { return m_controller; }
    QModelIndex createModelIndex(CPresetsItem* item) const;
    // A null item resets the whole model.
    void dataChanged(CPresetsItem* first, CPresetsItem* last);
    void beginInsert(CPresetsItem* parent, int first, int last);
    void endInsert();
    void beginRemove(CPresetsItem* item);
    void endRemove();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CPresetsItem* itemOf(const QModelIndex& index) const;

    CPresetsController* m_controller;
    QIcon m_folderIcon;
};

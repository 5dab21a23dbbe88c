// The hot version's layers (top level, by position) and their regions (by
// position) as a tree for the layer panel. Everything is read afresh from
// the region manager's live layers; every edit (name, enabled box, drag) is
// a call on the manager, which pushes the undo step. An index names its row
// by position (a region's index keeps its layer's position), never by the
// layer or region object: a settings change replaces those objects, and the
// tree keeps its indexes across the changes that leave the rows in place.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QVector>

class CRegionManager;
class SettingsLayer;
class SettingsRegion;

// The dragged layers and regions. They travel inside the object (an
// in-process drag): asking for the bytes of the type gives nothing.
class RegionMimeData : public QMimeData
{
    Q_OBJECT

public:
    static const char* const kMimeType;

    struct RegionInfo
    {
        int position = -1;  // the layer's position, or the region's in its layer
        int id = -1;        // the layer's or region's id
        int type = 0;       // 0 layer, 1 region
        int parentPos = -1; // a region's layer position; -1 for a layer
    };

    void setRegionData(const QList<QModelIndex>& indexes, CRegionManager* manager);
    const QList<RegionInfo>& entries() const { return m_entries; }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

private:
    QList<RegionInfo> m_entries;
};

class CRegionDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CRegionDataModel(CRegionManager* manager);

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

    // The index of the region when given, else of the layer; invalid for
    // neither.
    QModelIndex createModelIndex(SettingsLayer* layer, SettingsRegion* region) const;
    // Brings the tree up to date with the manager's layers after a settings
    // change. When every row keeps its layer or region (ids by position) the
    // rows stay and only those whose name or box changed are reported;
    // otherwise the model is reset. True when the rows stayed.
    bool sync();

    static SettingsLayer* layerOf(const QModelIndex& index);
    static SettingsRegion* regionOf(const QModelIndex& index);

private:
    // What a row showed when last reported: the id of its layer or region,
    // its text and its check state.
    struct ShownRow
    {
        int id = -1;
        QString name;
        int check = -1;
        bool operator==(const ShownRow& other) const
        {
            return id == other.id && check == other.check && name == other.name;
        }
    };
    struct ShownLayer
    {
        ShownRow row;
        QVector<ShownRow> regions;
    };
    QVector<ShownLayer> shownRows() const;

    CRegionManager* m_manager;
    QVector<ShownLayer> m_shown;
};

#include "ui/regions/CRegionDataModel.h"

#include "settings/ILayer.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "ui/regions/CRegionManager.h"

#include <QDebug>
#include <QModelIndex>

const char* const RegionMimeData::kMimeType = "application/tarvel-region-list";

void RegionMimeData::setRegionData(const QList<QModelIndex>& indexes, CRegionManager* manager)
{
    m_entries.clear();
    for (const QModelIndex& index : indexes) {
        if (SettingsLayer* layer = CRegionDataModel::layerOf(index)) {
            m_entries.append({layer->layerPos, layer->layerId, 0, -1});
        } else if (SettingsRegion* region = CRegionDataModel::regionOf(index)) {
            const SettingsLayer* owner = manager ? manager->layerForRegion(region) : nullptr;
            if (!owner)
                continue;
            m_entries.append({region->regionpos, region->regionid, owner->layerPos != -1 ? 1 : 0, owner->layerPos});
        }
    }
}

bool RegionMimeData::hasFormat(const QString& mimeType) const
{
    if (mimeType == QLatin1String(kMimeType))
        return !m_entries.isEmpty();
    return QMimeData::hasFormat(mimeType);
}

QStringList RegionMimeData::formats() const
{
    QStringList all = QMimeData::formats();
    if (!m_entries.isEmpty())
        all.prepend(QLatin1String(kMimeType));
    return all;
}

CRegionDataModel::CRegionDataModel(CRegionManager* manager) : m_manager(manager) {}

SettingsLayer* CRegionDataModel::layerOf(const QModelIndex& index)
{
    return index.isValid() ? dynamic_cast<SettingsLayer*>(static_cast<ILayer*>(index.internalPointer())) : nullptr;
}

SettingsRegion* CRegionDataModel::regionOf(const QModelIndex& index)
{
    return index.isValid() ? dynamic_cast<SettingsRegion*>(static_cast<ILayer*>(index.internalPointer())) : nullptr;
}

QModelIndex CRegionDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_manager || !hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid()) {
        SettingsLayer* layer = m_manager->getLayer(row);
        return layer ? createIndex(row, column, static_cast<ILayer*>(layer)) : QModelIndex();
    }
    if (SettingsLayer* layer = layerOf(parent)) {
        SettingsRegion* region = CRegionManager::getRegion(layer, row);
        return region ? createIndex(row, column, static_cast<ILayer*>(region)) : QModelIndex();
    }
    return QModelIndex();
}

QModelIndex CRegionDataModel::parent(const QModelIndex& index) const
{
    SettingsRegion* region = regionOf(index);
    SettingsLayer* layer = m_manager ? m_manager->layerForRegion(region) : nullptr;
    return layer ? createIndex(layer->layerPos, 0, static_cast<ILayer*>(layer)) : QModelIndex();
}

int CRegionDataModel::rowCount(const QModelIndex& parent) const
{
    if (!m_manager || parent.column() >= 1)
        return 0;
    if (!parent.isValid())
        return m_manager->layerCount();
    return CRegionManager::regionCount(layerOf(parent));
}

int CRegionDataModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CRegionDataModel::data(const QModelIndex& index, int role) const
{
    SettingsLayer* layer = layerOf(index);
    SettingsRegion* region = layer ? nullptr : regionOf(index);
    if (!layer && !region)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return layer ? CRegionManager::layerName(layer) : CRegionManager::regionName(region);
    if (role == Qt::CheckStateRole) {
        if (region)
            return region->enabled() ? Qt::Checked : Qt::Unchecked;
        if (layer->layerId != Settings::kBaseLayerId)
            return layer->enabled() ? Qt::Checked : Qt::Unchecked;
    }
    return QVariant();
}

bool CRegionDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    SettingsLayer* layer = layerOf(index);
    SettingsRegion* region = layer ? nullptr : regionOf(index);
    if (!m_manager || (!layer && !region))
        return false;
    if (role == Qt::CheckStateRole) {
        const bool on = value.toInt() == Qt::Checked;
        if (layer)
            m_manager->setLayerEnabled(layer, on);
        else
            m_manager->setRegionEnabled(region, on);
        return true;
    }
    if (role == Qt::EditRole) {
        if (layer)
            m_manager->setLayerName(layer, value.toString());
        else
            m_manager->setRegionName(region, value.toString());
        return true;
    }
    return false;
}

QVariant CRegionDataModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Name");
    return QVariant();
}

QStringList CRegionDataModel::mimeTypes() const
{
    return {QLatin1String(RegionMimeData::kMimeType)};
}

QMimeData* CRegionDataModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new RegionMimeData;
    data->setRegionData(indexes, m_manager);
    return data;
}

bool CRegionDataModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent)
{
    const auto* regions = qobject_cast<const RegionMimeData*>(data);
    if (!(action & Qt::MoveAction) || !regions || !m_manager)
        return false;
    SettingsLayer* target = layerOf(parent);
    qDebug() << "RegionInfo Drop...";
    for (const RegionMimeData::RegionInfo& entry : regions->entries()) {
        const QString parentText = entry.parentPos != -1 ? QStringLiteral(", Parent Pos: %1").arg(entry.parentPos) : QString();
        qDebug() << "Position: " << entry.position << ", ID: " << entry.id << ", Type: " << entry.type << parentText
                 << " drop onto Row: " << row << ", Col: " << column << ", Parent: " << parent;
    }
    qDebug() << "";
    return m_manager->dropMove(regions, row, column, target);
}

Qt::DropActions CRegionDataModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags CRegionDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (SettingsLayer* layer = layerOf(index)) {
        if (layer->layerId == Settings::kBaseLayerId)
            return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        const Qt::ItemFlags common =
            Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        return layer->layerId == Settings::kHealCloneLayerId ? common : common | Qt::ItemIsDragEnabled;
    }
    if (regionOf(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}

QModelIndex CRegionDataModel::createModelIndex(SettingsLayer* layer, SettingsRegion* region) const
{
    if (region)
        return createIndex(region->regionpos, 0, static_cast<ILayer*>(region));
    if (layer)
        return createIndex(layer->layerPos, 0, static_cast<ILayer*>(layer));
    return QModelIndex();
}

void CRegionDataModel::reset()
{
    beginResetModel();
    endResetModel();
}

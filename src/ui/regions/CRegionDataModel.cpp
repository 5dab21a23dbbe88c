#include "ui/regions/CRegionDataModel.h"

#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "ui/regions/CRegionManager.h"

#include <QDebug>
#include <QModelIndex>
#include <QVariant>

#include <utility>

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

// An index's internal id is 0 for a layer row and the layer's position + 1
// for a region row.
SettingsLayer* CRegionDataModel::layerOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const CRegionDataModel*>(index.model());
    if (!index.isValid() || !model || !model->m_manager || index.internalId() != 0)
        return nullptr;
    return model->m_manager->getLayer(index.row());
}

SettingsRegion* CRegionDataModel::regionOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const CRegionDataModel*>(index.model());
    if (!index.isValid() || !model || !model->m_manager || index.internalId() == 0)
        return nullptr;
    SettingsLayer* layer = model->m_manager->getLayer(int(index.internalId()) - 1);
    return CRegionManager::getRegion(layer, index.row());
}

QModelIndex CRegionDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_manager || !hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    if (parent.internalId() == 0 && layerOf(parent))
        return createIndex(row, column, quintptr(parent.row()) + 1);
    return QModelIndex();
}

QModelIndex CRegionDataModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return QModelIndex();
    return createIndex(int(index.internalId()) - 1, 0, quintptr(0));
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
    if (!m_manager)
        return QModelIndex();
    if (region) {
        SettingsLayer* owner = m_manager->layerForRegion(region);
        const int position = CRegionManager::regionIndex(owner, region);
        return position < 0 ? QModelIndex() : index(position, 0, index(owner->layerPos, 0));
    }
    if (layer && m_manager->getLayer(layer->layerPos) == layer)
        return index(layer->layerPos, 0);
    return QModelIndex();
}

QVector<CRegionDataModel::ShownLayer> CRegionDataModel::shownRows() const
{
    QVector<ShownLayer> rows;
    if (!m_manager)
        return rows;
    const int layers = m_manager->layerCount();
    rows.reserve(layers);
    for (int l = 0; l < layers; ++l) {
        SettingsLayer* layer = m_manager->getLayer(l);
        ShownLayer shown;
        if (layer) {
            const QVariant check = data(index(l, 0), Qt::CheckStateRole);
            shown.row = {layer->layerId, CRegionManager::layerName(layer), check.isValid() ? check.toInt() : -1};
            const int regions = CRegionManager::regionCount(layer);
            shown.regions.reserve(regions);
            for (int r = 0; r < regions; ++r) {
                SettingsRegion* region = CRegionManager::getRegion(layer, r);
                if (region)
                    shown.regions.append({region->regionid, CRegionManager::regionName(region),
                                          region->enabled() ? int(Qt::Checked) : int(Qt::Unchecked)});
                else
                    shown.regions.append(ShownRow());
            }
        }
        rows.append(shown);
    }
    return rows;
}

bool CRegionDataModel::sync()
{
    QVector<ShownLayer> now = shownRows();
    bool samePlaces = now.size() == m_shown.size();
    for (int l = 0; samePlaces && l < now.size(); ++l) {
        const ShownLayer& was = m_shown.at(l);
        const ShownLayer& is = now.at(l);
        samePlaces = was.row.id == is.row.id && was.regions.size() == is.regions.size();
        for (int r = 0; samePlaces && r < is.regions.size(); ++r)
            samePlaces = was.regions.at(r).id == is.regions.at(r).id;
    }
    if (!samePlaces) {
        beginResetModel();
        m_shown = std::move(now);
        endResetModel();
        return false;
    }
    std::swap(m_shown, now);
    const QVector<int> roles{Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole};
    for (int l = 0; l < m_shown.size(); ++l) {
        const QModelIndex layerRow = index(l, 0);
        if (!(m_shown.at(l).row == now.at(l).row))
            emit dataChanged(layerRow, layerRow, roles);
        const QVector<ShownRow>& regions = m_shown.at(l).regions;
        for (int r = 0; r < regions.size(); ++r) {
            if (regions.at(r) == now.at(l).regions.at(r))
                continue;
            const QModelIndex regionRow = index(r, 0, layerRow);
            emit dataChanged(regionRow, regionRow, roles);
        }
    }
    return true;
}

#include "commands/undo/LoadedContainer.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"

#include <QList>
#include <QMap>

namespace {

bool loadedContainerSameEntry(const ContainerChildItem& a, const ContainerChildItem& b)
{
    return a.childID == b.childID && a.hid == b.hid && a.type == b.type && a.master == b.master
        && a.userOrder == b.userOrder && a.isStack == b.isStack && a.name.toQString() == b.name.toQString()
        && a.id == b.id;
}

} // namespace

bool matchContainerToRows(const AssetPtr<ContainerAsset>& asset, AutoUser& user)
{
    CatalogTables& tables = CatalogTables::instance();
    ContainerItem rows;
    rows.id = asset->id();
    ContainerItem info;
    info.id = asset->id();
    if (!tables.containerTable().getItem(rows) || !tables.containerInfoTable().getItem(info))
        return false;
    const QMap<HID, ContainerChildItem> members = asset->members();
    const QMap<HID, ContainerChildItem>& stored = rows.childItemMap();
    QList<ContainerChildItem> extra;
    QList<ContainerChildItem> missing;
    for (const ContainerChildItem& member : members) {
        const auto row = stored.constFind(member.hid);
        if (row == stored.cend() || !loadedContainerSameEntry(member, row.value()))
            extra.append(member);
    }
    for (const ContainerChildItem& row : stored) {
        const auto member = members.constFind(row.hid);
        if (member == members.cend() || !loadedContainerSameEntry(member.value(), row))
            missing.append(row);
    }
    if (!extra.isEmpty())
        asset->removeChildrenRefs(extra, true, true);
    if (!missing.isEmpty())
        asset->addChildrenRefs(missing, true);
    if (asset->item().open != info.open)
        asset->setOpen(info.open, true, false);
    if (asset->item().parentID != info.parentID) {
        const AssetPtr<ContainerAsset> parent = loadedContainer(info.parentID, user);
        if (parent)
            asset->setParentContainer(parent);
    }
    return true;
}

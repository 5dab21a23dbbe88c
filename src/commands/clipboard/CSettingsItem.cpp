#include "commands/clipboard/CSettingsItem.h"

CSettingsInfo::CSettingsInfo(int id, int owner, const QString& name, const QString& displayName,
                             const QString& description)
    : id(id)
    , owner(owner)
    , name(name)
    , displayName(displayName)
    , description(description)
{
}

bool CSettingsInfo::operator==(const CSettingsInfo& other) const
{
    return id == other.id && owner == other.owner && enabled == other.enabled
        && initiallyChecked == other.initiallyChecked && name == other.name && displayName == other.displayName
        && description == other.description;
}

CSettingsItem::CSettingsItem(const CSettingsInfo& info, CSettingsItem* parent)
    : info(info)
    , parent(parent)
{
}

CSettingsItem::~CSettingsItem()
{
    qDeleteAll(children);
}

void CSettingsItem::addChild(CSettingsItem* child)
{
    child->parent = this;
    children.append(child);
    hasChildren = true;
}

int CSettingsItem::row() const
{
    if (!parent)
        return 0;
    return parent->children.indexOf(const_cast<CSettingsItem*>(this));
}

Qt::CheckState CSettingsItem::isEnabled() const
{
    if (!hasChildren)
        return info.enabled ? Qt::Checked : Qt::Unchecked;
    int checked = 0;
    for (const CSettingsItem* child : children) {
        if (child->info.enabled)
            ++checked;
    }
    if (checked == children.size())
        return Qt::Checked;
    return checked > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
}

void CSettingsItem::setEnabled(Qt::CheckState state)
{
    if (!hasChildren) {
        info.enabled = state != Qt::Unchecked;
        return;
    }
    bool anyStartedChecked = false;
    for (const CSettingsItem* child : qAsConst(children))
        anyStartedChecked = anyStartedChecked || child->info.initiallyChecked;
    for (CSettingsItem* child : qAsConst(children)) {
        if (state == Qt::PartiallyChecked && anyStartedChecked)
            child->info.enabled = child->info.initiallyChecked;
        else
            child->info.enabled = state != Qt::Unchecked;
    }
}

// The nodes of the settings selection tree: a root per layer position, one
// group item per option group under it, one option item per option under
// its group. CSettingsInfo is what a node shows and whether it is checked.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class CSettingsInfo
{
public:
    CSettingsInfo() = default;
    // Both flags false, the value invalid.
    CSettingsInfo(int id, int owner, const QString& name, const QString& displayName, const QString& description);
    virtual ~CSettingsInfo() = default;
    CSettingsInfo(const CSettingsInfo&) = default;
    CSettingsInfo& operator=(const CSettingsInfo&) = default;

    // The value is left out: two nodes of one option stay equal whatever
    // they show.
    bool operator==(const CSettingsInfo& other) const;
    bool operator!=(const CSettingsInfo& other) const { return !(*this == other); }
    // Options of a group are shown in ascending id.
    bool operator<(const CSettingsInfo& other) const { return id < other.id; }

    int id = 0;
    int owner = 0;
    bool enabled = false;
    bool initiallyChecked = false;
    QString name;
    QString displayName;
    QString description;
    QVariant value;
};

class CSettingsItem
{
public:
    explicit CSettingsItem(const CSettingsInfo& info, CSettingsItem* parent = nullptr);
    virtual ~CSettingsItem();
    CSettingsItem(const CSettingsItem&) = delete;
    CSettingsItem& operator=(const CSettingsItem&) = delete;

    // Takes ownership and marks this item as a group or root.
    void addChild(CSettingsItem* child);
    // The index among the parent's children; 0 for a root, -1 when the
    // parent does not list this item.
    int row() const;

    // An option: Checked or Unchecked by its flag. A group: from its
    // children's own flags, one level deep (Checked for none at all).
    Qt::CheckState isEnabled() const;
    // An option takes the state. A group hands it to its children, except
    // that PartiallyChecked brings back the initially checked ones when any
    // child started checked.
    void setEnabled(Qt::CheckState state);

    CSettingsInfo info;
    bool hasChildren = false;
    CSettingsItem* parent = nullptr;
    QList<CSettingsItem*> children;
};

// The program's own XMP form of an option list (BaseOptionList::exportXMP
// and importXMP): one simple property per option, "jopt:" + option name, in
// a struct of the caller's structure. Plug-in options are named
// "group.name" after their plug-in's option group.
#pragma once

#include <QString>
#include <QStringList>

// The properties of plug-ins that are not installed, kept by a preserving
// import so that the export that rewrites the same file writes them back.
// Each rewrite has its own: concurrent sidecar writers never share one.
struct PreservedXmpOptions
{
    QStringList names;  // leaf names as read, prefix included ("jopt:Tint.amount")
    QStringList values; // their texts, index-aligned with names
};

// One simple property of an option list's struct: its name relative to the
// struct, prefix included ("jopt:sat"), and its text. `kept` marks a
// preserved property, written over whatever the struct already holds.
struct XmpOptionField
{
    QString name;
    QString value;
    bool kept = false;
};

// The option-group names of the loaded plug-ins. The plug-in manager
// implements it and installs itself once its bundles are loaded; until then
// (and in a process without plug-ins) no owner has a group name and no
// group has an owner.
class PluginGroupNames
{
public:
    virtual ~PluginGroupNames() = default;
    // The group a plug-in owner registered; empty when it has none.
    virtual QString groupName(int owner) const = 0;
    // The owner id of a group; -1 when no loaded plug-in registered it.
    virtual int groupId(const QString& group) const = 0;

    // The installed names stay owned by the caller and must outlive their
    // use; null uninstalls.
    static void install(const PluginGroupNames* names);
    static const PluginGroupNames* installed();
};

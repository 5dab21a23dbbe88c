// The record of the catalog changes one undoable command made in one
// catalog: entries, folders and stacks added, removed or moved, masters and
// files moved, rows changed (before and after), metadata associations and
// stacks whose open state flipped. A command fills it once while it makes
// its change, then replays it: redo() forwards, undo() backwards, each in
// one write transaction on m_catalog. The replay lives with the commands;
// the record only names rows by id and never owns assets.
//
// A plain value: every member is public and written directly by the owning
// command and by the table and metadata operations handed a pointer to it.
// The Qt containers share their data, so a copy is cheap.
#pragma once

#include "catalog/joined/BrowseTable.h"
#include "catalog/engine/DbSpec.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/VersionTable.h"
#include "core/base/BString.h"
#include "core/base/ContainerChildItem.h"
#include "core/base/DbID.h"
#include "settings/NewSettingsItem.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>

class BUndoData
{
public:
    // Until the first successful redo(): that redo only sets rows to their
    // recorded state, since the command has just made the change itself.
    bool m_firstRedo = true;
    // Folder or stack id -> (parent folder id, HID of its entry there).
    QMap<DbID, QPair<DbID, HID>> m_containersAdded;
    // (entry HID, folder id) of each version entry created.
    QList<QPair<HID, DbID>> m_entriesAdded;
    // (entry HID, folder id) of each version entry taken out of a folder
    // while its version stays: replayed as the reverse of m_entriesAdded.
    QList<QPair<HID, DbID>> m_entriesDropped;
    // Entry HID -> (folder left, folder entered).
    QMap<HID, QPair<DbID, DbID>> m_entriesMoved;
    QMap<HID, QPair<DbID, DbID>> m_entriesReparented;
    // Master id -> ((old path id, old file path), (new path id, new file path)).
    QMap<DbID, QPair<QPair<DbID, BString>, QPair<DbID, BString>>> m_mastersMoved;
    // (source, destination); replayed by the owning command only.
    QList<QPair<BString, BString>> m_filesMoved;
    QList<QPair<BString, BString>> m_filesCopied;
    // The notes of files the owning command moved for this replay: the
    // replay's writing transaction deletes them with the rows that file the
    // moves. Set just before a replay, never kept.
    QList<qint64> m_movesInFlight;
    // Statements of the owning command that belong with the replay's rows:
    // run in its writing transaction after its own writes, so both commit
    // or neither does; false rolls the replay back. Set just before a
    // replay, never kept.
    std::function<bool()> m_inTransaction;
    QList<DbID> m_toggledStacks;
    QMap<DbID, QPair<DbID, HID>> m_containersRemoved;
    // (version id, entry HID) -> (master id, folder id).
    QMap<QPair<DbID, HID>, QPair<DbID, DbID>> m_versionsRemoved;
    QList<DbID> m_mastersRemoved;
    QList<DbID> m_settingsRemoved;
    QList<DbID> m_thumbsRemoved;
    QList<DbID> m_pathsAdded;
    // Metadata node id -> its newly filed (or unfiled) Browse rows.
    QMap<DbID, MetaVersionList> m_associationsAdded;
    QMap<DbID, MetaVersionList> m_associationsRemoved;
    // Browse row HID -> ((old node, old value), (new node, new value)).
    QMap<HID, QPair<QPair<DbID, QString>, QPair<DbID, QString>>> m_associationsMoved;
    // Version id -> the Browse rows that went with its version row. A redo
    // takes the rows live for the version then (a replay of an earlier
    // command may have filed the same values again under new row ids) and
    // keeps their ids for the undo to bring back.
    QMap<DbID, QList<HID>> m_metaDataRemoved;
    QList<QPair<DbID, QString>> m_pairListA;
    QList<QPair<DbID, QString>> m_pairListB;
    // Row before, row after.
    QMap<DbID, QPair<VersionTableItem, VersionTableItem>> m_versionsChanged;
    QMap<DbID, QPair<MasterFileTableItem, MasterFileTableItem>> m_masterFilesChanged;
    QList<QPair<ContainerChildItem, ContainerChildItem>> m_childrenChanged;
    QList<NewSettingsItem> m_settingsListA;
    QList<NewSettingsItem> m_settingsListB;
    // Masters whose own sidecar is queued again after each replay.
    QList<DbID> m_xmpMasters;
    // The catalog whose rows the record names.
    quint64 m_catalog = 0;

    // Files a Browse row under its node in m_associationsAdded.
    void addMetaVersion(const MetaTableItem& node, const BrowseTableItem& item)
    {
        auto it = m_associationsAdded.find(node.id);
        if (it == m_associationsAdded.end())
            m_associationsAdded.insert(node.id, MetaVersionList(node, item));
        else
            it->versions.append(item);
    }

    // Back to a new record.
    void clear();
    // Replays forwards and backwards; false when a step failed (the writing
    // pass is then rolled back) or the commit failed.
    bool redo();
    bool undo();
};

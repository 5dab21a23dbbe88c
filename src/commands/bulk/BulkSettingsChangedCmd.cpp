#include "commands/bulk/BulkSettingsChangedCmd.h"

#include "commands/undo/CatalogGate.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/HistoryTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/tables/MetaCountingAsset.h"
#include "catalog/joined/MetaDataTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/tables/RevisionTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/joined/VersionTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "commands/bulk/BulkBrowseReplay.h"
#include "commands/bulk/BulkMetaRows.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/base/ChangeHub.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "library/thumbs/PreviewManager.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "library/sidecars/XmpManager.h"
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "settings/OptionCatalogText.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/MemoryManager.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>
#include <QReadLocker>
#include <QSet>
#include <QTimer>
#include <QWaitCondition>
#include <QReadWriteLock>

#include <algorithm>
#include <memory>

namespace {

constexpr int kBulkProgressThreshold = 50;
constexpr unsigned long kBulkPauseMs = 20;
const QString kBulkKelvinNeutral = QStringLiteral("5000");
const QString kBulkWhitePreset = QStringLiteral("7");

const char* const kBulkWorkingTables[] = {"temp1",  "temp2",   "temp3",  "metaValues",
                                          "metaAdds", "kwValues", "kwAdds", "layerRanks"};

// The layer columns are integers: as text, "layer > 0" and the unique key
// would compare text.
const char* const kBulkCreateTables[] = {
    "CREATE TEMPORARY TABLE IF NOT EXISTS temp1 (settingsID INTEGER, revision INTEGER, version INTEGER, "
    "oldSettingsID INTEGER)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS temp2  (name TEXT,  value TEXT,layer INTEGER)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS temp3 (settingsID INTEGER, revision INTEGER, name TEXT, value TEXT, old "
    "TEXT, layer INTEGER, version INTEGER, UNIQUE (settingsID,name,layer))",
    "CREATE TEMPORARY TABLE IF NOT EXISTS metaValues (id INTEGER, value TEXT, implied INTEGER, name TEXT, "
    "pathLessValue TEXT, nuke INTEGER)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS metaAdds (id INTEGER, child INTEGER, value TEXT, implied INTEGER, oldValue "
    "TEXT, name TEXT, pathLessValue TEXT, nuke INTEGER)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS kwValues (id INTEGER , value TEXT, implied INTEGER, private INTEGER, nuke "
    "INTEGER, pathLessValue TEXT,layer integer,name TEXT)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS kwAdds (settingsID INTEGER, revision INTEGER, id INTEGER , child INTEGER, "
    "value TEXT, implied INTEGER, private INTEGER, nuke INTEGER, pathLessValue TEXT, layer INTEGER, name TEXT)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS layerRanks (settingsID INTEGER, layer INTEGER, old TEXT, position "
    "INTEGER, value INTEGER, version INTEGER)",
};

QList<quint64> bulkRowsOf(const QList<DbID>& versions)
{
    QList<quint64> rows;
    rows.reserve(versions.size());
    for (const DbID& id : versions)
        rows.append(id.row());
    return rows;
}

QList<qint64> bulkIdColumn(BSqlQuery& query, const QString& text)
{
    QList<qint64> ids;
    bulkExec(query, text);
    while (query.next())
        ids.append(query.value(0).toLongLong());
    query.finish();
    return ids;
}

bool bulkIsCacheCatalog(quint64 catalog)
{
    return DbManager::s_tmpDb ? catalog == DbManager::s_tmpDb : catalog == 1;
}

VersionAllocator* bulkVersionAllocator()
{
    return dynamic_cast<VersionAllocator*>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")));
}

// Pseudo rows that only describe the change object itself: the base layer
// cannot be moved, renamed or disabled, and the format rows are the
// catalog's already.
bool bulkIsChangeOnlyRow(const NewSettingsItem& row)
{
    if (row.name == QLatin1String("-newLayer") || row.name == QLatin1String("-settingsVersion")
        || row.name == QLatin1String("-respectsTransform"))
        return true;
    return row.layer == Settings::kBaseLayerId
        && (row.name == QLatin1String("-layerID") || row.name == QLatin1String("-layerPos")
            || row.name == QLatin1String("-name") || row.name == QLatin1String("-enabled"));
}

// The option's default value as catalog text.
QString bulkDefaultText(const QString& name)
{
    const BaseOptionList* defaults = OptionList::s_table ? OptionList::s_table->constDefaultList() : nullptr;
    int id = 0;
    int owner = 0;
    if (!defaults || !OptionCatalogText::resolve(*defaults, name, id, owner))
        return QStringLiteral("0");
    return OptionCatalogText::valueText(*defaults, id, owner);
}

void bulkPause()
{
    QMutex mutex;
    QWaitCondition never;
    QMutexLocker locker(&mutex);
    never.wait(&mutex, kBulkPauseMs);
}

// A busy indicator while many versions change (maximum 0: no progress, a
// bar that moves by itself); user input waits.
std::unique_ptr<UserPrompt::Busy> bulkBusyDialog(int maximum)
{
    std::unique_ptr<UserPrompt::Busy> progress =
        UserPrompt::startBusy(QCoreApplication::translate("BulkSettingsChangedCmd", "Applying settings"), maximum, 0,
                              QStringLiteral("bulkSettingsProgress"));
    progress->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bulkPause();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return progress;
}

// The root database's queues, once the catalog passes are committed: the
// catalogs keep their change whatever becomes of them.
void bulkQueuePreviews(const QList<DbID>& versions)
{
    if (versions.isEmpty())
        return;
    try {
        // A version waiting already keeps its place.
        if (CatalogTables::instance().importPreviewTable().addMissingVersions(versions, true) > 0)
            PreviewManager::instance()->doPreviewAdded();
    } catch (const BError& error) {
        error.printMessage();
    }
}

// The masters of committed passes, catalog by catalog, all queued in one
// transaction of the root database: each of its commits waits for the disk
// (the catalogs' commits do not).
void bulkQueueSidecars(const QList<QPair<quint64, QList<DbID>>>& byCatalog)
{
    QList<QPair<quint64, QList<DbID>>> wanted;
    for (const auto& entry : byCatalog) {
        if (!entry.second.isEmpty()
            && (bulkIsCacheCatalog(entry.first) || !globals || globals->doAllowCatalogXMPCreation))
            wanted.append(entry);
    }
    if (wanted.isEmpty())
        return;
    try {
        BSqlQuery root(DbManager::instance()->rootConnection(), true);
        TransactionLevel level(root, true);
        for (const auto& entry : qAsConst(wanted))
            CatalogTables::instance().bxmpExportTable().addMasters(entry.second, bulkIsCacheCatalog(entry.first));
        if (!level.commit())
            qWarning() << "BulkSettingsChangedCmd: the sidecar queue could not be written";
        QTimer::singleShot(2000, XmpManager::instanceTarvel(), &XmpManager::itemAdded);
    } catch (const BError& error) {
        error.printMessage();
    }
}

// What one run of the apply routine builds from the change before the
// catalog passes.
struct BulkChangeRows
{
    QList<NewSettingsItem> options; // the rows of temp2
    BulkMetaRows meta;
    QMap<QString, QString> versionColumns; // "rating", "label", "tag", "Date"
    bool layers = false;
    bool healClone = false;
    bool hasListRows = false; // a row of a keyword list
};

} // namespace

BulkSettingsChangedCmd::BulkSettingsChangedCmd() = default;

BulkSettingsChangedCmd::BulkSettingsChangedCmd(QList<DbID>& selected, Settings* settings, QString text,
                                               QString namesToClear)
{
    // A selection holds a version once for each of its entries; the change
    // and every mark of its history are the version's once.
    QList<DbID> versions;
    QSet<DbID> seen;
    for (const DbID& id : qAsConst(selected)) {
        if (!seen.contains(id)) {
            seen.insert(id);
            versions.append(id);
        }
    }
    // While another program holds a catalog nothing is written, not even
    // the versions' unsaved settings: the first redo fails and the stack
    // drops the command.
    if (!catalogGate::free(catalogGate::catalogsOf(versions))) {
        setText(text);
        m_text = text;
        return;
    }
    const catalogGate::Bounded bounded(catalogGate::catalogsOf(versions));
    // The allocator holds NewSettingsTable::s_rwLock for writing around each
    // version's write itself.
    bool written = true;
    if (VersionAllocator* allocator = bulkVersionAllocator()) {
        // A catalog without a connection cannot take the rows either.
        try {
            written = allocator->writeSettings(true, versions);
        } catch (const BError& error) {
            error.printMessage();
            written = false;
        }
    }
    init(versions, settings, text);
    if (!written) {
        // Rewriting rows whose newer state is only in memory would lose it.
        m_applied = false;
        qWarning() << "BulkSettingsChangedCmd: unsaved settings could not be written; nothing changed:" << text;
        Commander::instance()->showMessage(
            QCoreApplication::translate("BulkSettingsChangedCmd", "%1 Failed").arg(text), 3.0, false);
        return;
    }
    try {
        pruneHistory(versions);
    } catch (const BError& error) {
        error.printMessage();
    }
    doSetttingsWork(versions, settings, text, namesToClear, -2, nullptr);
    if (!m_reloaded && settings && m_applied) {
        if (VersionAllocator* allocator = bulkVersionAllocator())
            allocator->fakeSettingsChange(m_versionsByCatalog.values(), m_settings);
    }
    Commander::instance()->setHotness(Commander::instance()->hotness());
}

BulkSettingsChangedCmd::~BulkSettingsChangedCmd()
{
    delete m_settings;
}

void BulkSettingsChangedCmd::init(QList<DbID>& versions, Settings* settings, QString text)
{
    if (settings != m_settings) {
        delete m_settings;
        m_settings = settings ? new Settings(*settings) : nullptr;
    }
    setText(text);
    m_text = text;
    m_firstRedo = true;
    m_merged = false;
    m_historyStep = true;
    m_versions = versions;

    m_noPreview = false;
    if (!settings)
        return;
    unsigned any = 0;
    for (int position = 0; position < settings->layers.size(); ++position) {
        const SettingsLayer* layer = settings->layersByPos.value(position, nullptr);
        if (!layer) {
            qDebug() << "Nonexistent layer " << position << "in BulkSettingsChangedCmd";
            continue;
        }
        if (!layer->options)
            continue;
        unsigned layerAny = 0;
        unsigned none = 0;
        layer->options->flagsPresent(layerAny, none);
        any |= layerAny;
    }
    m_noPreview = !(any & (OptRendered | OptRenderedExtra));
}

QStringList BulkSettingsChangedCmd::namesFromText(const QString& text)
{
    QStringList names;
    for (QString name : text.split(QLatin1Char(','))) {
        name = name.trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool BulkSettingsChangedCmd::addRemoveRevisions(QMap<DbID, QList<qint64>>& revisions, bool add)
{
    // A bulk change gives one revision to every version it changed: a mark
    // is the named version's, and the revision's name goes only with the
    // last live step of it. Rows hidden with their version keep their mark.
    QMap<quint64, QJsonArray> byCatalog;
    QMap<quint64, QSet<qint64>> revisionsByCatalog;
    for (auto it = revisions.cbegin(); it != revisions.cend(); ++it) {
        for (qint64 revision : it.value()) {
            byCatalog[it.key().catalog()].append(QJsonArray{qint64(it.key().row()), revision});
            revisionsByCatalog[it.key().catalog()].insert(revision);
        }
    }
    bool ok = true;
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
        try {
            BSqlQuery query(it.key(), true);
            TransactionLevel level(query, true);
            bool written = true;
            const QJsonArray& pairs = it.value();
            for (int start = 0; written && start < pairs.size(); start += BrowseTable::kChunk) {
                QJsonArray chunk;
                for (int i = start; i < std::min(int(pairs.size()), start + BrowseTable::kChunk); ++i)
                    chunk.append(pairs.at(i));
                query.prepare(QStringLiteral(
                    "UPDATE History SET remove = ? WHERE rowid IN (SELECT h.rowid FROM json_each(?) j JOIN Version v "
                    "ON v.id = json_extract(j.value, '$[0]') JOIN History h ON h.settingsID = v.settingID AND "
                    "h.revision = json_extract(j.value, '$[1]') WHERE ifnull(h.remove, 0) != ?)"));
                query.addBindValue(add ? 0 : 1);
                query.addBindValue(QString::fromUtf8(QJsonDocument(chunk).toJson(QJsonDocument::Compact)));
                query.addBindValue(NewSettingsTable::kHiddenWithSettings);
                written = query.exec();
            }
            query.prepare(add ? QStringLiteral("UPDATE Revision SET remove = 0 WHERE revision = ?")
                              : QStringLiteral("UPDATE Revision SET remove = 1 WHERE revision = ? AND NOT EXISTS "
                                               "(SELECT 1 FROM History h WHERE h.revision = Revision.revision AND "
                                               "ifnull(h.remove, 0) = 0)"));
            for (qint64 revision : revisionsByCatalog.value(it.key())) {
                if (!written)
                    break;
                query.addBindValue(revision);
                written = query.exec();
            }
            if (!written || !level.commit()) {
                qWarning() << "BulkSettingsChangedCmd::addRemoveRevisions: catalog" << it.key() << "failed:"
                           << query.lastError().text();
                ok = false;
            }
        } catch (const BError& error) {
            error.printMessage();
            ok = false;
        }
    }
    return ok;
}

bool BulkSettingsChangedCmd::tailOf(const DbID& version, QList<qint64>& tail)
{
    tail.clear();
    const AssetPtr<VersionAsset> asset(AssetManager::instance()->getAsset(version, ""));
    if (!asset)
        return false;
    VersionTableItem row;
    row.id = version;
    if (!CatalogTables::instance().versionTable().getItem(row) || !row.settingID.isComplete())
        return false;
    SettingsTableItem settingsRow;
    settingsRow.id = row.settingID;
    const qint64 current = CatalogTables::instance().settingsTable().getItem(settingsRow)
        ? settingsRow.currentHistory
        : -1;
    QMultiMap<long long, NewSettingsItem> history;
    if (!CatalogTables::instance().historyTable().getHistory(history, row.settingID))
        return false;
    const QList<long long> revisions = history.uniqueKeys();
    const int position = revisions.indexOf(current);
    for (int i = position + 1; i < revisions.size(); ++i)
        tail.append(revisions.at(i));
    return true;
}

void BulkSettingsChangedCmd::pruneHistory(QList<DbID>& versions)
{
    m_versionsByCatalog.clear();
    for (const DbID& id : versions) {
        if (id.catalog() != 0 && id.row() != 0)
            m_versionsByCatalog.insert(id.catalog(), id);
    }
    QMap<DbID, QList<qint64>> cut;
    for (quint64 catalog : m_versionsByCatalog.uniqueKeys()) {
        QList<DbID> withTails;
        {
            BSqlQuery query(catalog, true);
            // Only the versions whose current step is not their newest come
            // back: most of a large selection has no tail. The newest step is
            // named once, so it is looked up once per version; a version
            // without steps has no tail.
            query.prepare(QStringLiteral(
                "SELECT v.id FROM Version v JOIN Settings s ON s.id = v.settingID WHERE v.id IN (SELECT value FROM "
                "json_each(?)) AND coalesce((SELECT max(h.revision) FROM History h WHERE h.settingsID = s.id), "
                "s.currentHistory) IS NOT s.currentHistory"));
            query.addBindValue(bulkIdArray(bulkRowsOf(m_versionsByCatalog.values(catalog))));
            bulkExec(query);
            while (query.next())
                withTails.append(DbID(catalog, query.value(0).toULongLong()));
        }
        for (const DbID& version : qAsConst(withTails)) {
            QList<qint64> tail;
            if (!tailOf(version, tail) || tail.isEmpty())
                continue;
            m_prunedRevisions.insert(version, tail);
            cut.insert(version, tail);
        }
    }
    addRemoveRevisions(cut, false);
}

void BulkSettingsChangedCmd::restoreHistory()
{
    QMap<DbID, QList<qint64>> removed;
    QMap<DbID, QList<qint64>> present;
    for (const DbID& version : qAsConst(m_versions)) {
        if (!m_prunedRevisions.contains(version))
            continue;
        QList<qint64> tail;
        if (!tailOf(version, tail))
            continue;
        m_undoneRevisions.insert(version, tail);
        removed.insert(version, tail);
        present.insert(version, m_prunedRevisions.take(version));
    }
    addRemoveRevisions(removed, false);
    addRemoveRevisions(present, true);
}

bool BulkSettingsChangedCmd::redo()
{
    if (m_firstRedo) {
        m_firstRedo = false;
        return m_applied;
    }
    // Kept to put the history marks back when the replay fails.
    const QMap<DbID, QList<qint64>> prunedBefore = m_prunedRevisions;
    const QMap<DbID, QList<qint64>> undoneBefore = m_undoneRevisions;
    QMap<DbID, QList<qint64>> own;
    try {
        if (m_historyStep) {
            QList<DbID> undone;
            for (const DbID& version : qAsConst(m_versions)) {
                if (m_undoneRevisions.contains(version))
                    undone.append(version);
            }
            if (!undone.isEmpty()) {
                // The tail is read from the stored current step: an edit
                // redone just before moved it in memory only, and its own
                // step would be cut with the tail.
                if (VersionAllocator* allocator = bulkVersionAllocator()) {
                    if (!allocator->writeSettings(false, undone)) {
                        qWarning() << "BulkSettingsChangedCmd::redo: unsaved settings could not be written; nothing "
                                      "replayed:"
                                   << m_text;
                        return false;
                    }
                }
                // The versions' own map of the command stays whole: the
                // tails are grouped apart.
                const QMultiMap<quint64, DbID> byCatalog = m_versionsByCatalog;
                pruneHistory(undone);
                m_versionsByCatalog = byCatalog;
            }
            for (const DbID& version : qAsConst(undone))
                own.insert(version, m_undoneRevisions.take(version));
            addRemoveRevisions(own, true);
        }
    } catch (const BError& error) {
        error.printMessage();
        return false;
    }
    const bool replayed = doUndoRedo(false);
    if (!replayed && m_historyStep) {
        QMap<DbID, QList<qint64>> cut;
        for (auto it = m_prunedRevisions.cbegin(); it != m_prunedRevisions.cend(); ++it) {
            if (prunedBefore.value(it.key()) != it.value())
                cut.insert(it.key(), it.value());
        }
        addRemoveRevisions(cut, true);
        addRemoveRevisions(own, false);
        m_prunedRevisions = prunedBefore;
        m_undoneRevisions = undoneBefore;
    }
    if (m_historyStep)
        Commander::instance()->setHotness(Commander::instance()->hotness());
    return replayed;
}

bool BulkSettingsChangedCmd::undo()
{
    const bool replayed = doUndoRedo(true);
    if (m_historyStep) {
        // The tails move only with the catalogs: a failed replay left the
        // revision applied.
        if (replayed) {
            try {
                restoreHistory();
            } catch (const BError& error) {
                error.printMessage();
            }
        }
        Commander::instance()->setHotness(Commander::instance()->hotness());
    }
    return replayed;
}

QList<quint64> BulkSettingsChangedCmd::catalogs() const
{
    return catalogGate::catalogsOf(m_versions);
}

bool BulkSettingsChangedCmd::mergeWith(const BUndoCommand* other)
{
    const auto* bulk = dynamic_cast<const BulkSettingsChangedCmd*>(other);
    if (!bulk || !bulk->m_merged)
        return false;
    m_text = bulk->m_text;
    setText(m_text);
    // Undone together, the versions only the merged change dated go back to
    // the sort dates they had before it.
    for (auto it = bulk->m_sortDatesBefore.cbegin(); it != bulk->m_sortDatesBefore.cend(); ++it) {
        if (!m_sortDatesBefore.contains(it.key()))
            m_sortDatesBefore.insert(it.key(), it.value());
    }
    for (auto it = bulk->m_displacedBrowse.cbegin(); it != bulk->m_displacedBrowse.cend(); ++it)
        m_displacedBrowse[it.key()].append(it.value());
    m_merged = false;
    return true;
}

void BulkSettingsChangedCmd::dropCatalogsFrom(quint64 failed)
{
    QMap<DbID, QList<qint64>> giveBack;
    for (quint64 catalog : m_versionsByCatalog.uniqueKeys()) {
        if (catalog < failed)
            continue;
        for (const DbID& version : m_versionsByCatalog.values(catalog)) {
            if (m_prunedRevisions.contains(version))
                giveBack.insert(version, m_prunedRevisions.take(version));
        }
        m_versionsByCatalog.remove(catalog);
        m_previousHistory.remove(catalog);
    }
    for (int i = m_revisions.size() - 1; i >= 0; --i) {
        if (m_revisions.at(i).catalog() >= failed)
            m_revisions.removeAt(i);
    }
    addRemoveRevisions(giveBack, true);
}

// What one catalog's pass of a bulk change works on and fills in.
struct BulkSettingsChangedCmd::CatalogPass
{
    BSqlQuery& query;
    const quint64 catalog;
    const qint64 revision;
    BulkChangeRows& rows;
    Settings* const change;
    const QStringList& clearNames;
    const bool resetMode;
    const QString& text;
    QList<DbID>& changed;
    QList<DbID>& dirtyVersions;
    QList<DbID>& masters;
    QStringList& addedPaths;
    bool& clearedIptc;
};

// One catalog's pass, inside its open transaction: the change's rows into
// the working tables, then into the version's settings, history and browse
// rows; throws BError on a failure, and the caller rolls the pass back.
void BulkSettingsChangedCmd::writeCatalogPass(CatalogPass& pass)
{
    BSqlQuery& query = pass.query;
    const quint64 catalog = pass.catalog;
    const qint64 revision = pass.revision;
    BulkChangeRows& rows = pass.rows;
    Settings* const change = pass.change;
    const bool resetMode = pass.resetMode;
    const QString& text = pass.text;
    TransactionLevel level(query, true);
    qint64 r = revision;
    if (m_historyStep) {
        r = CatalogTables::instance().revisionTable().newRevision(catalog, text);
        if (r == -1)
            THROW_BERROR(QStringLiteral("No revision could be created in catalog %1").arg(catalog),
                         BError::eGeneric);
    }
    m_revisions.append(DbID(catalog, quint64(r)));

    query.prepare(QStringLiteral("INSERT INTO temp1 SELECT settingID, ?, id, importSettingID FROM Version "
                                 "WHERE id IN (SELECT value FROM json_each(?))"));
    query.addBindValue(r);
    query.addBindValue(bulkIdArray(bulkRowsOf(m_versionsByCatalog.values(catalog))));
    bulkExec(query);

    if (change) {
        query.prepare(QStringLiteral("INSERT into temp2 VALUES ( ? , ?, ? )"));
        for (const NewSettingsItem& row : qAsConst(rows.options)) {
            query.addBindValue(row.name);
            query.addBindValue(row.value);
            query.addBindValue(row.layer);
            bulkExec(query);
        }
        bulkExec(query, QStringLiteral(
                            "INSERT OR IGNORE INTO temp3 SELECT temp1.settingsID, temp1.revision, "
                            "temp2.name, temp2.value, newsettings.value, temp2.layer,temp1.version from "
                            "temp1 cross join temp2 LEFT JOIN Newsettings on temp2.name=Newsettings.name "
                            "AND temp2.layer=newsettings.layer and temp1.settingsid=newsettings.settingsid"));
    } else if (resetMode) {
        bulkExec(query, QStringLiteral(
                            "INSERT INTO temp3 SELECT temp1.settingsID, temp1.revision, Newsettings.name, "
                            "OLD.value, NewSettings.value, Newsettings.layer, temp1.version from temp1 "
                            "CROSS JOIN Newsettings as OLD on OLD.name=Newsettings.name AND "
                            "OLD.layer=newsettings.layer AND OLD.settingsid=temp1.oldsettingsid LEFT JOIN "
                            "Newsettings ON Newsettings.settingsid=temp1.settingsid"));
    }

    if (resetMode) {
        bulkExec(query, QStringLiteral(
                            "INSERT OR IGNORE INTO temp3 SELECT temp1.settingsID, temp1.revision, "
                            "Newsettings.name, NULL, NewSettings.value, Newsettings.layer, temp1.version "
                            "from temp1 CROSS JOIN Newsettings ON Newsettings.settingsid=temp1.settingsid "
                            "where Newsettings.layer > 0 order by Newsettings.layer,NewSettings.name"));
        bulkExec(query, QStringLiteral("update temp3 set value = '' where layer > 0"));
        for (const auto& origin : {qMakePair(QStringLiteral("okelvin"),
                                             QStringLiteral("'kelvin', 'ckelvin', 'lkelvin'")),
                                   qMakePair(QStringLiteral("otint"), QStringLiteral("'tint'"))}) {
            QList<QPair<qint64, QString>> olds;
            query.prepare(QStringLiteral("select settingsid, old from temp3 where layer = 0 and name = ?"));
            query.addBindValue(origin.first);
            bulkExec(query);
            while (query.next())
                olds.append(qMakePair(query.value(0).toLongLong(), query.value(1).toString()));
            query.finish();
            for (const auto& old : qAsConst(olds)) {
                query.prepare(QStringLiteral("UPDATE temp3 SET value = ? WHERE settingsID = ? AND layer "
                                             "= 0 AND name IN (%1)")
                                  .arg(origin.second));
                query.addBindValue(QString::number(old.second.toInt()));
                query.addBindValue(old.first);
                bulkExec(query);
            }
        }
        // The originals of the base layer stay as they are; a removed
        // layer's copies go with the rest of it.
        bulkExec(query, QStringLiteral("delete from temp3 where layer = 0 and (name = 'okelvin' or name = "
                                       "'otint')"));
    }

    writeLayersAndRows(pass, level, r);
}

// A read numbers a version's layers 1, 2, 3... in the order of their stored
// positions, and whatever writes the version's settings next stores those
// numbers, outside any step. A step that moves or adds a layer can leave a
// gap (a pasted layer put above the others leaves its old place free), and
// an undo of the step would then put back one old position among numbers
// that have since closed up, and the order would come back another. So the
// step itself stores the numbers a read gives, every layer it renumbers
// with its old position, which its undo puts back.
void BulkSettingsChangedCmd::compactLayerPositions(BSqlQuery& query, qint64 revision)
{
    // Most changes place no layer: nothing to renumber.
    if (bulkIdColumn(query, QStringLiteral("SELECT 1 FROM temp3 WHERE name = '-layerPos' AND layer > 0 LIMIT 1"))
            .isEmpty())
        return;
    bulkExec(query, QStringLiteral(
                        "INSERT INTO layerRanks SELECT p.settingsID, p.layer, p.old, p.position, row_number() OVER (PARTITION BY "
                        "p.settingsID ORDER BY p.position, p.layer), p.version FROM (SELECT n.settingsID, n.layer, "
                        "n.value AS old, CAST(ifnull(t.value, n.value) AS INTEGER) AS position, v.version FROM "
                        "NewSettings n JOIN (SELECT DISTINCT settingsID, version FROM temp3) v ON v.settingsID = "
                        "n.settingsID LEFT JOIN temp3 t ON t.settingsID = n.settingsID AND t.layer = n.layer AND "
                        "t.name = '-layerPos' WHERE n.name = '-layerPos' AND n.layer > 0 AND ifnull(n.remove, 0) = 0 "
                        "AND (t.settingsID IS NULL OR ifnull(t.value, '') != '') UNION ALL SELECT t.settingsID, "
                        "t.layer, NULL, CAST(t.value AS INTEGER), t.version FROM temp3 t WHERE t.name = '-layerPos' "
                        "AND t.layer > 0 AND ifnull(t.value, '') != '' AND NOT EXISTS (SELECT 1 FROM NewSettings n "
                        "WHERE n.settingsID = t.settingsID AND n.layer = t.layer AND n.name = '-layerPos' AND "
                        "ifnull(n.remove, 0) = 0)) p WHERE NOT EXISTS (SELECT 1 FROM temp3 d WHERE d.settingsID = "
                        "p.settingsID AND d.layer = p.layer AND d.name = '-layerID' AND ifnull(d.value, '') = '') "
                        "AND p.settingsID IN (SELECT settingsID FROM temp3 WHERE name = '-layerPos' AND layer > 0)"));
    query.prepare(QStringLiteral(
        "INSERT INTO temp3 (settingsID, revision, name, value, old, layer, version) SELECT settingsID, ?, "
        "'-layerPos', value, old, layer, version FROM layerRanks WHERE position != value ON CONFLICT (settingsID, name, layer) DO UPDATE SET value = excluded.value"));
    query.addBindValue(revision);
    bulkExec(query);
}

// The rest of a catalog's pass: the layers, the version's settings and
// history, its metadata, browse and keyword rows, and the commit.
void BulkSettingsChangedCmd::writeLayersAndRows(CatalogPass& pass, TransactionLevel& level, qint64 r)
{
    BSqlQuery& query = pass.query;
    const quint64 catalog = pass.catalog;
    BulkChangeRows& rows = pass.rows;
    Settings* const change = pass.change;
    const QStringList& clearNames = pass.clearNames;
    QList<DbID>& changed = pass.changed;
    QList<DbID>& dirtyVersions = pass.dirtyVersions;
    QList<DbID>& masters = pass.masters;
    QStringList& addedPaths = pass.addedPaths;
    bool& clearedIptc = pass.clearedIptc;
    const QString currentLayers = QStringLiteral(
        "INSERT OR IGNORE INTO temp3 SELECT n.settingsID, ?, n.name, '', n.value, n.layer, t.version FROM "
        "NewSettings n JOIN (SELECT DISTINCT settingsID, version FROM temp3) t ON n.settingsID = "
        "t.settingsID WHERE %1");
    // Pasted layers that take the place of a version's layers can take the
    // one it works on: the step then stores the base layer as its current
    // layer, as a read would, so that its undo gives back the one it had
    // (an edit undone in between may have stored the base layer already).
    const auto dropsCurrentLayer = [&] {
        query.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO temp3 SELECT n.settingsID, ?, n.name, '0', n.value, n.layer, t.version FROM "
            "NewSettings n JOIN (SELECT DISTINCT settingsID, version FROM temp3) t ON n.settingsID = t.settingsID "
            "WHERE n.name = '-curLayer' AND n.layer = -1 AND ifnull(n.remove, 0) = 0 AND CAST(n.value AS INTEGER) "
            "> 0 AND NOT EXISTS (SELECT 1 FROM temp3 k WHERE k.settingsID = n.settingsID AND k.name = '-layerID' "
            "AND k.layer = CAST(n.value AS INTEGER) AND ifnull(k.value, '') != '')"));
        query.addBindValue(r);
        bulkExec(query);
    };
    if (m_historyStep && rows.layers && rows.healClone) {
        query.prepare(currentLayers.arg(QStringLiteral("n.layer > 0")));
        query.addBindValue(r);
        bulkExec(query);
        dropsCurrentLayer();
    } else if (m_historyStep && rows.layers) {
        query.prepare(currentLayers.arg(QStringLiteral("n.layer > 0 AND n.layer != 2147483647")));
        query.addBindValue(r);
        bulkExec(query);
        dropsCurrentLayer();
        // The pasted layers go above the version's heal/clone
        // layer; the layers being dropped keep their empty value.
        bulkExec(query, QStringLiteral(
                            "UPDATE temp3 SET value = CAST(value AS INTEGER) + 1 WHERE name = '-layerPos' "
                            "AND layer > 0 AND value IS NOT NULL AND value != '' AND settingsID IN "
                            "(SELECT settingsID FROM NewSettings WHERE layer = 2147483647)"));
    } else if (m_historyStep && rows.healClone) {
        query.prepare(currentLayers.arg(QStringLiteral("n.layer = 2147483647")));
        query.addBindValue(r);
        bulkExec(query);
        query.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO temp3 SELECT n.settingsID, ?, n.name, CAST(n.value AS INTEGER) + 1, "
            "n.value, n.layer, t.version FROM NewSettings n JOIN (SELECT DISTINCT settingsID, version "
            "FROM temp3) t ON n.settingsID = t.settingsID WHERE n.name = '-layerPos' AND n.layer BETWEEN 1 "
            "AND 2147483646 AND n.settingsID NOT IN (SELECT settingsID FROM NewSettings WHERE layer = "
            "2147483647)"));
        query.addBindValue(r);
        bulkExec(query);
    } else if (!m_historyStep && (rows.layers || rows.healClone)) {
        bulkExec(query, QStringLiteral(
                            "update temp3 set value = NULL where layer > 0 AND settingsID in (select "
                            "distinct settingsID from temp3 where name = '-layerID' and (value is null or "
                            "value = ''))"));
    }
    // A pasted layer that keeps the version's other layers (no
    // layers flag) may be given a position one of them holds.
    // The next read would move it above them and store that
    // outside any step, so that undo could not give the order
    // back: it goes above them here, in the step.
    if (m_historyStep && !rows.layers)
        bulkExec(query, QStringLiteral(
                            "UPDATE temp3 SET value = (SELECT ifnull(max(CAST(n.value AS INTEGER)), 0) + 1 "
                            "FROM NewSettings n WHERE n.settingsID = temp3.settingsID AND n.name = "
                            "'-layerPos' AND n.layer > 0 AND n.layer != temp3.layer AND ifnull(n.remove, 0) "
                            "= 0) WHERE name = '-layerPos' AND layer > 0 AND layer != 2147483647 AND "
                            "ifnull(value, '') != '' AND EXISTS (SELECT 1 FROM NewSettings o WHERE "
                            "o.settingsID = temp3.settingsID AND o.name = '-layerPos' AND o.layer > 0 AND "
                            "o.layer != temp3.layer AND ifnull(o.remove, 0) = 0 AND CAST(o.value AS "
                            "INTEGER) = CAST(temp3.value AS INTEGER))"));
    if (m_historyStep)
        compactLayerPositions(query, r);
    bulkExec(query, QStringLiteral(
                        "DELETE from temp3 where ((value IS null and old=0) OR ( value IS null and old is "
                        "NULL) )"));

    for (qint64 row : bulkIdColumn(query, QStringLiteral("SELECT DISTINCT version FROM temp3")))
        changed.append(DbID(catalog, quint64(row)));
    if (!changed.isEmpty()) {
        if (!clearNames.isEmpty()) {
            QStringList marks;
            for (int i = 0; i < clearNames.size(); ++i)
                marks << QStringLiteral("?");
            for (const char* table : {"NewSettings", "NewSettingsMulti"}) {
                query.prepare(QStringLiteral("DELETE FROM %1 WHERE settingsID IN (SELECT DISTINCT "
                                             "settingsID FROM temp3) AND name IN (%2)")
                                  .arg(QLatin1String(table), marks.join(QLatin1Char(','))));
                for (const QString& name : clearNames)
                    query.addBindValue(name);
                bulkExec(query);
            }
            // The keywords' browse rows go with their list rows,
            // at every level of their paths.
            query.prepare(QStringLiteral(
                "DELETE FROM Browse WHERE childID IN (SELECT DISTINCT version FROM temp3) AND id IN "
                "(SELECT id FROM MetaData WHERE substr(path, 1, 21) = 'Root of All Meta;IPTC' OR (? AND "
                "(path = 'Root of All Meta;Keywords' OR substr(path, 1, 26) = 'Root of All "
                "Meta;Keywords;')))"));
            query.addBindValue(clearNames.contains(QLatin1String("keywordlist")) ? 1 : 0);
            bulkExec(query);
            clearedIptc = true;
        }

        QList<QPair<quint64, qint64>> previous;
        bulkExec(query, QStringLiteral("SELECT v.id, s.currentHistory FROM Version v JOIN Settings s ON "
                                       "s.id = v.settingID WHERE v.id IN (SELECT DISTINCT version FROM "
                                       "temp3)"));
        while (query.next())
            previous.append(qMakePair(query.value(0).toULongLong(), query.value(1).toLongLong()));
        query.finish();
        m_previousHistory.insert(catalog, previous);

        query.prepare(QStringLiteral("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id "
                                     "IN (SELECT settingsID FROM temp3)"));
        query.addBindValue(r);
        query.addBindValue(BModulator::toSQLDate(QDateTime::currentDateTime().toUTC()).toQString());
        bulkExec(query);

        // The changed versions' masters and every version of
        // those masters, in one read.
        bulkExec(query, QStringLiteral("SELECT id, masterID FROM Version WHERE masterID IN (SELECT "
                                       "masterID FROM Version WHERE id IN (SELECT version FROM temp3)) "
                                       "ORDER BY masterID"));
        while (query.next()) {
            dirtyVersions.append(DbID(catalog, query.value(0).toULongLong()));
            const DbID master(catalog, query.value(1).toULongLong());
            if (masters.isEmpty() || masters.last() != master)
                masters.append(master);
        }
        query.finish();
        // A master marked already keeps its row as it is.
        bulkExec(query, QStringLiteral("UPDATE Master SET dirty = 1 WHERE id IN (SELECT masterID FROM "
                                       "Version WHERE id IN (SELECT version FROM temp3)) AND dirty IS NOT 1"));

        // The list rows go their own way (the keyword step); a
        // change without any has none to take out.
        if (!change || rows.hasListRows)
            bulkExec(query, QStringLiteral("DELETE FROM temp3  where name in ( 'keywordlist', "
                                           "'SupplementalCategory', 'Category') "));
        if (m_historyStep) {
            bulkExec(query, QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, "
                                           "oldValue, layer, remove) SELECT temp3.settingsID, temp3.revision, "
                                           "temp3.name, temp3.value, temp3.old, temp3.layer, '0' FROM "
                                           "temp3"));
        }
        // The list elements of a layer the change drops go with
        // it, each a removal of the step: left behind, they
        // would bring the layer back on the next read.
        static const QString droppedLists = QStringLiteral(
            "FROM NewSettingsMulti m JOIN temp3 t ON m.settingsID = t.settingsID AND m.layer = t.layer "
            "WHERE t.name = '-layerID' AND t.layer > 0 AND t.old IS NOT NULL AND ifnull(t.value, '') = '' "
            "AND ifnull(m.remove, 0) = 0");
        if (m_historyStep) {
            bulkExec(query, QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, "
                                           "oldValue, layer, remove) SELECT m.settingsID, t.revision, "
                                           "m.name, '-' || m.value, m.value, m.layer, '0' ")
                                + droppedLists);
        }
        bulkExec(query, QStringLiteral("DELETE FROM NewSettingsMulti WHERE rowid IN (SELECT m.rowid ")
                            + droppedLists + QLatin1Char(')'));
        // A row without a value (a base-layer option an undo took
        // away) is replaced like an absent one is added. In the
        // other layers an empty value is no option, as undo and
        // redo read it.
        bulkExec(query, QStringLiteral("INSERT OR REPLACE INTO NewSettings (settingsID, layer, name, value, "
                                       "remove) SELECT settingsID, layer, name, value,'0' FROM temp3 where "
                                       "temp3.old IS NULL AND NOT (temp3.layer > 0 AND (temp3.value IS NULL "
                                       "OR temp3.value = ''))"));

        if (change) {
            if (rows.versionColumns.contains(QStringLiteral("Date"))) {
                bulkExec(query, QStringLiteral("SELECT id, sortdate FROM Version WHERE id IN (SELECT DISTINCT "
                                               "version FROM temp3)"));
                while (query.next()) {
                    const DbID version(catalog, quint64(query.value(0).toLongLong()));
                    if (!m_sortDatesBefore.contains(version))
                        m_sortDatesBefore.insert(version, query.value(1));
                }
                query.finish();
            }
            static const QMap<QString, QString> columns = {{QStringLiteral("rating"), QStringLiteral("rating")},
                                                           {QStringLiteral("label"), QStringLiteral("label")},
                                                           {QStringLiteral("tag"), QStringLiteral("tag")},
                                                           {QStringLiteral("Date"), QStringLiteral("sortdate")}};
            for (auto it = rows.versionColumns.cbegin(); it != rows.versionColumns.cend(); ++it) {
                query.prepare(QStringLiteral("UPDATE Version SET %1 = ? WHERE id IN (SELECT DISTINCT "
                                             "version FROM temp3)")
                                  .arg(columns.value(it.key())));
                query.addBindValue(it.value());
                bulkExec(query);
            }
        } else {
            QList<QPair<QString, QString>> values;
            bulkExec(query, QStringLiteral("select name, value,count(*) from temp3 where name in "
                                           "('rating','label','tag') group by name,value;"));
            while (query.next())
                values.append(qMakePair(query.value(0).toString(), query.value(1).toString()));
            query.finish();
            for (const auto& value : qAsConst(values)) {
                // The column comes from the fixed set above, the
                // value is bound.
                const QString column = value.first == QLatin1String("rating") ? QStringLiteral("rating")
                    : value.first == QLatin1String("label")                    ? QStringLiteral("label")
                                                                                : QStringLiteral("tag");
                query.prepare(QStringLiteral("UPDATE Version SET %1 = ? WHERE id IN (SELECT version FROM "
                                             "temp3 WHERE name = ? AND value = ?)")
                                  .arg(column));
                query.addBindValue(value.second);
                query.addBindValue(value.first);
                query.addBindValue(value.second);
                bulkExec(query);
            }
        }

        // Both walk temp3 and find the rows by the key of
        // NewSettings, never scanning the table.
        bulkExec(query, QStringLiteral(
                            "DELETE FROM NewSettings WHERE rowid IN (SELECT n.rowid FROM temp3 t JOIN "
                            "NewSettings n ON n.settingsID = t.settingsID AND n.name = t.name AND n.layer "
                            "= t.layer WHERE t.old IS NOT NULL AND t.layer > 0 AND (t.value IS NULL OR "
                            "t.value = ''))"));
        bulkExec(query, QStringLiteral(
                            "UPDATE NewSettings SET value = t.value FROM temp3 t WHERE t.old IS NOT NULL "
                            "AND NOT (t.layer > 0 AND (t.value IS NULL OR t.value = '')) AND t.settingsID "
                            "= NewSettings.settingsID AND t.layer = NewSettings.layer AND t.name = "
                            "NewSettings.name"));
    }

    rows.meta.metadataStep(query, change, addedPaths);
    QList<qint64> displaced;
    rows.meta.browseStep(query, clearedIptc, &displaced);
    rows.meta.keywordStep(query, change, m_historyStep, addedPaths);
    if (m_historyStep)
        keepStepOfUnchanged(query, catalog, r);
    if (!level.commit())
        THROW_BERROR(QStringLiteral("The transaction of catalog %1 could not be committed").arg(catalog),
                     BError::eGeneric);
    if (!displaced.isEmpty())
        m_displacedBrowse[catalog].append(displaced);
}

bool BulkSettingsChangedCmd::doSetttingsWork(QList<DbID>& versions, Settings* change, QString text,
                                             QString namesToClear, qint64 revision, Settings* base)
{
    // Nothing is applied while another program holds a catalog (a group
    // command runs this for each group): the first redo then fails and the
    // command is dropped.
    if (!catalogGate::free(catalogGate::catalogsOf(versions)))
        return false;
    const bool resetMode = text.startsWith(QCoreApplication::translate("BulkSettingsChangedCmd", "Apply default:"))
        || text.startsWith(QCoreApplication::translate("BulkSettingsChangedCmd", "Apply initial settings"))
        || text.startsWith(QCoreApplication::translate("BulkSettingsChangedCmd", "Reset all"));
    m_historyStep = revision == -2;
    m_applied = false;

    std::unique_ptr<UserPrompt::Busy> progress;
    if (versions.size() > kBulkProgressThreshold)
        progress = bulkBusyDialog(0);

    MetaCountingAsset::uncount(versions);

    BulkChangeRows rows;
    if (change) {
        NewSettingsItemMap items;
        change->toSettingsItems(items, DbID(), false, base);
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            if (bulkIsChangeOnlyRow(*it))
                continue;
            NewSettingsItem row = *it;
            if (row.meta) {
                row.layer = 0;
                rows.meta.addRow(row);
            }
            if (row.name == QLatin1String("rating") || row.name == QLatin1String("label")
                || row.name == QLatin1String("tag") || row.name == QLatin1String("Date"))
                rows.versionColumns.insert(row.name, row.value);
            rows.hasListRows = rows.hasListRows || BulkMetaRows::isKeywordList(row.name);
            rows.options.append(row);
        }
        // A white balance in kelvin other than neutral is a custom one.
        QSet<int> kelvinLayers;
        for (const NewSettingsItem& row : qAsConst(rows.options)) {
            if (row.name == QLatin1String("kelvin") && row.value != kBulkKelvinNeutral)
                kelvinLayers.insert(row.layer);
        }
        for (NewSettingsItem& row : rows.options) {
            if (row.name == QLatin1String("whitetype") && kelvinLayers.contains(row.layer))
                row.value = kBulkWhitePreset;
        }
        for (const SettingsLayer* layer : qAsConst(change->layersByPos)) {
            if (layer->layerId > 0 && !layer->regions.isEmpty())
                (layer->layerId == Settings::kHealCloneLayerId ? rows.healClone : rows.layers) = true;
        }
    }

    QString line = QStringLiteral("Applying");
    for (const char* column : {"rating", "label", "tag", "Date"}) {
        if (rows.versionColumns.contains(QLatin1String(column)))
            line += QStringLiteral(" %1,").arg(QString::fromLatin1(column).left(1).toUpper()
                                                 + QString::fromLatin1(column).mid(1));
    }
    if (rows.healClone)
        line += QStringLiteral(" Heal & Clone,");
    if (rows.layers)
        line += QStringLiteral(" Layers,");
    if (!rows.meta.keywords.isEmpty())
        line += QStringLiteral(" %1 keyword changes").arg(rows.meta.keywords.size());
    if (!m_historyStep)
        line += QStringLiteral(" as a history step");
    if (resetMode)
        line += QStringLiteral(" as Set to Default");
    if (change)
        line += QStringLiteral(" with settings on %1 layers").arg(change->layers.size());
    line += QStringLiteral(" to %1 items, named: %2").arg(versions.size()).arg(text);
    qDebug().noquote() << line;

    m_versionsByCatalog.clear();
    for (const DbID& id : versions) {
        if (id.catalog() != 0 && id.row() != 0)
            m_versionsByCatalog.insert(id.catalog(), id);
    }
    const QStringList clearNames = namesFromText(namesToClear);
    QList<QPair<quint64, QList<DbID>>> sidecarMasters;
    QList<DbID> previewVersions;

    for (quint64 catalog : m_versionsByCatalog.uniqueKeys()) {
        QList<DbID> changed;
        QList<DbID> dirtyVersions;
        QList<DbID> masters;
        QStringList addedPaths;
        bool clearedIptc = false;
        bool committed = false;
        try {
            BSqlQuery query(catalog, true);
            for (const char* create : kBulkCreateTables)
                bulkExec(query, QString::fromLatin1(create));
            for (const char* table : kBulkWorkingTables)
                bulkExec(query, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            try {
                CatalogPass pass{query,   catalog,       revision, rows,       change,     clearNames, resetMode,
                                 text,    changed,       dirtyVersions, masters, addedPaths, clearedIptc};
                writeCatalogPass(pass);
                committed = true;
            } catch (const BError&) {
                for (const char* table : kBulkWorkingTables)
                    query.exec(QStringLiteral("DROP table %1").arg(QLatin1String(table)));
                throw;
            }
            for (const char* table : kBulkWorkingTables)
                query.exec(QStringLiteral("DROP table %1").arg(QLatin1String(table)));
        } catch (const BError& error) {
            error.printMessage();
            qWarning().noquote() << QStringLiteral("BulkSettingsChangedCmd: catalog %1 failed; it and the catalogs "
                                                   "after it are left unchanged: %2")
                                        .arg(catalog)
                                        .arg(text);
            dropCatalogsFrom(catalog);
            Commander::instance()->showMessage(
                QCoreApplication::translate("BulkSettingsChangedCmd", "%1 Failed").arg(text), 3.0, false);
            break;
        }
        if (!committed)
            break;
        m_applied = true;

        for (const QString& path : qAsConst(addedPaths))
            MetaDataPathCache::metaIdAdded(path, catalog);
        sidecarMasters.append(qMakePair(catalog, masters));
        if (!dirtyVersions.isEmpty())
            SnooperHub::postVersionsMastersDirty(dirtyVersions);
        if (change && !changed.isEmpty())
            SnooperHub::postSettingsChanged(changed, change);

        if (bulkVersionAllocator()) {
            for (const DbID& version : qAsConst(changed)) {
                if (reloadLive(version, nullptr))
                    m_reloaded = true;
            }
            if (!m_noPreview)
                previewVersions += changed;
        }
    }
    // The root database's queues once, for every committed pass.
    bulkQueueSidecars(sidecarMasters);
    bulkQueuePreviews(previewVersions);

    MetaCountingAsset::recount(versions, false);
    if (!m_historyStep)
        Commander::instance()->setHotness(Commander::instance()->hotness());
    return m_applied;
}

bool BulkSettingsChangedCmd::reloadLive(const DbID& version, QWriteLocker* tables)
{
    VersionAllocator* allocator = bulkVersionAllocator();
    const AssetPtr<SettingsAsset> live = allocator ? allocator->liveSettings(version) : AssetPtr<SettingsAsset>();
    if (!live)
        return false;
    // The asset loads its rows and history again when it next runs, so its
    // next write cannot store its old settings over the catalog's.
    DbID row;
    {
        SettingsDataLocker data(live.get());
        live->loaded = false;
        live->loadStage = SettingsAsset::kLoadRows;
        row = live->settingsRow.id;
    }
    NewSettingsItemMap items;
    if (tables) {
        CatalogTables::instance().newSettingsTable().getItems(items, row, -1);
    } else {
        QReadLocker reading(&NewSettingsTable::s_rwLock);
        CatalogTables::instance().newSettingsTable().getItems(items, row, -1);
    }
    Settings fresh(false);
    fresh.fromSettingsItems(items, true, true);
    if (m_settings)
        fresh.fullRefresh = m_settings->fullRefresh;
    // Requestors read the settings tables as they reload.
    if (tables)
        tables->unlock();
    allocator->fakeSettingsChange({version}, &fresh);
    if (tables)
        tables->relock();
    return true;
}

void BulkSettingsChangedCmd::keepStepOfUnchanged(BSqlQuery& query, quint64 catalog, qint64 revision)
{
    // A version whose only rows were list entries it had already (or lacked,
    // for a removal) gets no step of the revision: it keeps its current step,
    // and the replays leave it alone.
    QSet<quint64> unchanged;
    query.prepare(QStringLiteral("SELECT DISTINCT t.version FROM temp1 t WHERE NOT EXISTS (SELECT 1 FROM History h "
                                 "WHERE h.settingsID = t.settingsID AND h.revision = ?)"));
    query.addBindValue(revision);
    bulkExec(query);
    while (query.next())
        unchanged.insert(query.value(0).toULongLong());
    query.finish();
    if (unchanged.isEmpty())
        return;
    QList<QPair<quint64, qint64>>& previous = m_previousHistory[catalog];
    QJsonArray pairs;
    for (int i = previous.size() - 1; i >= 0; --i) {
        if (!unchanged.contains(previous.at(i).first))
            continue;
        pairs.append(QJsonArray{qint64(previous.at(i).first), previous.at(i).second});
        previous.removeAt(i);
    }
    if (pairs.isEmpty())
        return;
    query.prepare(QStringLiteral(
        "UPDATE Settings SET currentHistory = p.position FROM (SELECT v.settingID AS settingsID, json_extract(j.value, "
        "'$[1]') AS position FROM json_each(?) j JOIN Version v ON v.id = json_extract(j.value, '$[0]')) p WHERE "
        "Settings.id = p.settingsID"));
    query.addBindValue(QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact)));
    bulkExec(query);
}

void BulkSettingsChangedCmd::restoreSortDates(BSqlQuery& query, quint64 catalog)
{
    QJsonArray pairs;
    for (auto it = m_sortDatesBefore.cbegin(); it != m_sortDatesBefore.cend(); ++it) {
        if (it.key().catalog() == catalog)
            pairs.append(QJsonArray{qint64(it.key().row()),
                                    it.value().isNull() ? QJsonValue() : QJsonValue(it.value().toString())});
    }
    for (int start = 0; start < pairs.size(); start += BrowseTable::kChunk) {
        QJsonArray chunk;
        for (int i = start; i < std::min(int(pairs.size()), start + BrowseTable::kChunk); ++i)
            chunk.append(pairs.at(i));
        // Only where the step had no date before: otherwise the date it
        // gives back is the one the column followed.
        query.prepare(QStringLiteral(
            "UPDATE Version SET sortdate = json_extract(j.value, '$[1]') FROM json_each(?) j, btemp1 b WHERE "
            "Version.id = json_extract(j.value, '$[0]') AND b.versionID = Version.id AND b.name = 'Date' AND "
            "b.layer = 0 AND b.newValue IS NULL"));
        query.addBindValue(QString::fromUtf8(QJsonDocument(chunk).toJson(QJsonDocument::Compact)));
        bulkExec(query);
    }
}

void BulkSettingsChangedCmd::replayPass(quint64 catalog, qint64 revision, bool undo, QList<DbID>& masters,
                                        QStringList& addedPaths)
{
    static const char* const tables[] = {"btemp1", "btemp2"};
    BSqlQuery query(catalog, true);
    const auto dropTables = [&query] {
        for (const char* index : {"btemp2_name", "btemp1_name"})
            query.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index)));
        for (const char* table : tables)
            query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
        for (int i = 0; i < BulkBrowseReplay::kTableCount; ++i)
            query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(BulkBrowseReplay::kTables[i])));
    };
    try {
        // Left over by a pass whose connection could not drop them.
        dropTables();
        for (const char* table : tables)
            bulkExec(query, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS %1 (settingsID INTEGER, name TEXT, "
                                           "newValue TEXT, oldValue TEXT, layer INTEGER, pathID INTEGER, versionID "
                                           "INTEGER)")
                                .arg(QLatin1String(table)));
        bulkExec(query, QStringLiteral("CREATE INDEX IF NOT EXISTS btemp1_name ON btemp1 (name)"));
        bulkExec(query, QStringLiteral("CREATE INDEX IF NOT EXISTS btemp2_name ON btemp2 (name)"));

        TransactionLevel level(query, true);
        const QString now = BModulator::toSQLDate(QDateTime::currentDateTime().toUTC()).toQString();
        const QList<QPair<quint64, qint64>> positions = m_previousHistory.value(catalog);
        for (int start = 0; start < positions.size(); start += BrowseTable::kChunk) {
            QJsonArray pairs;
            for (int i = start; i < std::min(int(positions.size()), start + BrowseTable::kChunk); ++i)
                pairs.append(QJsonArray{qint64(positions.at(i).first), undo ? positions.at(i).second : revision});
            query.prepare(QStringLiteral(
                "UPDATE Settings SET currentHistory = p.position, modifiedDate = ? FROM (SELECT v.settingID AS "
                "settingsID, json_extract(j.value, '$[1]') AS position FROM json_each(?) j JOIN Version v ON v.id = "
                "json_extract(j.value, '$[0]')) p WHERE Settings.id = p.settingsID"));
            query.addBindValue(now);
            query.addBindValue(QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact)));
            bulkExec(query);
        }

        query.prepare(undo ? QStringLiteral("INSERT INTO btemp1 (settingsID, name, newValue, oldValue, layer) SELECT "
                                            "settingsID, name, oldValue, newValue, layer FROM History WHERE revision = ?")
                           : QStringLiteral("INSERT INTO btemp1 (settingsID, name, newValue, oldValue, layer) SELECT "
                                            "settingsID, name, newValue, oldValue, layer FROM History WHERE revision = "
                                            "?"));
        query.addBindValue(revision);
        bulkExec(query);
        bulkExec(query, QStringLiteral("UPDATE btemp1 set versionID = (select Version.id from Version where "
                                       "Version.settingID = btemp1.settingsID)"));
        for (qint64 row : bulkIdColumn(query, QStringLiteral("SELECT DISTINCT masterID FROM Version WHERE id IN "
                                                             "(SELECT DISTINCT versionID FROM btemp1)")))
            masters.append(DbID(catalog, quint64(row)));

        // The version columns; the column comes from this fixed table, the
        // name and the values are bound.
        static const QList<QPair<QString, QString>> columns = {{QStringLiteral("rating"), QStringLiteral("rating")},
                                                               {QStringLiteral("label"), QStringLiteral("label")},
                                                               {QStringLiteral("tag"), QStringLiteral("tag")},
                                                               {QStringLiteral("Date"), QStringLiteral("sortdate")}};
        for (const auto& column : columns) {
            // A side without the option set gives the column the option's
            // default: a rating, label or tag column is never left without
            // a value.
            const bool dated = column.first == QLatin1String("Date");
            query.prepare(QStringLiteral("UPDATE Version SET %1 = %2 FROM btemp1 b WHERE b.versionID = Version.id AND "
                                         "b.name = ? AND b.layer = 0")
                              .arg(column.second, dated ? QStringLiteral("b.newValue")
                                                        : QStringLiteral("coalesce(b.newValue, ?)")));
            if (!dated)
                query.addBindValue(bulkDefaultText(column.first));
            query.addBindValue(column.first);
            bulkExec(query);
        }
        if (undo)
            restoreSortDates(query, catalog);

        BulkBrowseReplay browse;
        browse.mappingStep(query);

        bulkExec(query, QStringLiteral("INSERT INTO btemp2 SELECT * FROM btemp1 WHERE name IN ('keywordlist', "
                                       "'SupplementalCategory', 'Category')"));
        if (query.numRowsAffected() > 0) {
            bulkExec(query, QStringLiteral("INSERT or REPLACE into NewSettingsMulti (settingsId, layer, name, value, "
                                           "remove) select btemp2.settingsId, btemp2.layer, btemp2.name, "
                                           "btemp2.newvalue, 0 FROM btemp2 where btemp2.newvalue IS NOT NULL AND "
                                           "btemp2.newvalue NOT LIKE '-%'"));
            // Driven by the working rows, each a key lookup.
            bulkExec(query, QStringLiteral("DELETE FROM NewSettingsMulti WHERE rowid IN (SELECT m.rowid FROM btemp2 b "
                                           "JOIN NewSettingsMulti m ON m.settingsID = b.settingsID AND m.name = b.name "
                                           "AND m.layer = b.layer AND m.value = b.oldValue)"));
            bulkExec(query, QStringLiteral("DELETE from btemp2"));
        }

        if (!browse.entriesStep(query, addedPaths))
            bulkExec(query, QStringLiteral("DELETE FROM btemp1 where name in ( 'keywordlist', 'SupplementalCategory', "
                                           "'Category') "));
        // Redoing, the rows the first apply took go first: the step then
        // brings back the row it filed, the newest of the value's node.
        const QList<qint64> displaced = m_displacedBrowse.value(catalog);
        if (!undo)
            BulkMetaRows::setRowsRemoved(query, displaced, true);
        browse.singleValuedStep(query);
        if (undo)
            BulkMetaRows::setRowsRemoved(query, displaced, false);

        // An option that the layer did not have on this side goes; the base
        // layer keeps every row. Undoing, an empty name is the name the
        // layer had (the apply stored the row it found), unless the layer
        // itself goes: a layer without a name row reads as "Layer" and its
        // position. Redoing, an empty value goes as the apply dropped it.
        const QString goes = undo
            ? QStringLiteral("b.layer != 0 AND (b.newValue IS NULL OR (b.newValue = '' AND NOT (b.name = '-name' AND "
                             "NOT EXISTS (SELECT 1 FROM btemp1 d WHERE d.settingsID = b.settingsID AND d.layer = "
                             "b.layer AND d.name = '-layerID' AND ifnull(d.newValue, '') = ''))))")
            : QStringLiteral("b.layer != 0 AND (b.newValue IS NULL OR b.newValue = '')");
        bulkExec(query, QStringLiteral("DELETE FROM NewSettings WHERE rowid IN (SELECT n.rowid FROM btemp1 b JOIN "
                                       "NewSettings n ON n.settingsID = b.settingsID AND n.name = b.name AND n.layer = "
                                       "b.layer WHERE %1)")
                            .arg(goes));
        bulkExec(query, QStringLiteral("DELETE FROM btemp1 WHERE rowid IN (SELECT b.rowid FROM btemp1 b WHERE %1)").arg(goes));
        bulkExec(query, QStringLiteral("INSERT or REPLACE into NewSettings (  settingsId, layer, name, value, remove) "
                                       "select btemp1.settingsId, btemp1.layer, btemp1.name, btemp1.newvalue, 0 FROM "
                                       "btemp1"));
        if (!level.commit())
            THROW_BERROR(QStringLiteral("The replay of catalog %1 could not be committed").arg(catalog),
                         BError::eGeneric);
    } catch (const BError&) {
        dropTables();
        throw;
    }
    dropTables();
}

void BulkSettingsChangedCmd::refreshCatalog(quint64 catalog, const QList<DbID>& masters, QWriteLocker& tables)
{
    const QList<DbID> versions = m_versionsByCatalog.values(catalog);
    if (bulkVersionAllocator()) {
        for (const DbID& version : versions)
            reloadLive(version, &tables);
        if (!m_noPreview)
            bulkQueuePreviews(versions);
    }
    bulkQueueSidecars({qMakePair(catalog, masters)});
}

bool BulkSettingsChangedCmd::doUndoRedo(bool undo)
{
    std::unique_ptr<UserPrompt::Busy> progress;
    if (m_revisions.size() > kBulkProgressThreshold)
        progress = bulkBusyDialog(100);

    // The allocator takes the settings tables' lock around each write.
    if (VersionAllocator* allocator = bulkVersionAllocator()) {
        if (!allocator->writeSettings(true, m_versions)) {
            // Replaying over rows whose newer state is only in memory would
            // lose it.
            qWarning() << "BulkSettingsChangedCmd::doUndoRedo: unsaved settings could not be written; nothing "
                          "replayed:"
                       << m_text;
            return false;
        }
    }
    MetaCountingAsset::uncount(m_versions);

    bool ok = true;
    {
        QWriteLocker tables(&NewSettingsTable::s_rwLock);
        QList<int> done;
        for (int i = 0; i < m_revisions.size() && ok; ++i) {
            const quint64 catalog = m_revisions.at(i).catalog();
            const qint64 revision = qint64(m_revisions.at(i).row());
            QList<DbID> masters;
            QStringList addedPaths;
            try {
                replayPass(catalog, revision, undo, masters, addedPaths);
            } catch (const BError& error) {
                error.printMessage();
                qWarning().noquote() << QStringLiteral("BulkSettingsChangedCmd::doUndoRedo: catalog %1 could not be "
                                                       "replayed; the command is left as it was: %2")
                                            .arg(catalog)
                                            .arg(m_text);
                ok = false;
                break;
            }
            done.append(i);
            for (const QString& path : qAsConst(addedPaths))
                MetaDataPathCache::metaIdAdded(path, catalog);
            refreshCatalog(catalog, masters, tables);
        }
        if (!ok) {
            // A replay writes one side of a revision whole: the other side
            // restores the catalogs replayed already.
            bool restored = true;
            for (int k = done.size() - 1; k >= 0; --k) {
                const quint64 catalog = m_revisions.at(done.at(k)).catalog();
                QList<DbID> masters;
                QStringList addedPaths;
                try {
                    replayPass(catalog, qint64(m_revisions.at(done.at(k)).row()), !undo, masters, addedPaths);
                } catch (const BError& error) {
                    error.printMessage();
                    qWarning().noquote() << QStringLiteral("BulkSettingsChangedCmd::doUndoRedo: catalog %1 could not "
                                                           "be put back after the failed replay: %2")
                                                .arg(catalog)
                                                .arg(m_text);
                    restored = false;
                    continue;
                }
                for (const QString& path : qAsConst(addedPaths))
                    MetaDataPathCache::metaIdAdded(path, catalog);
                refreshCatalog(catalog, masters, tables);
            }
            if (!restored)
                Commander::instance()->showMessage(
                    QCoreApplication::translate("BulkSettingsChangedCmd", "%1: the catalogs could not all be put back")
                        .arg(m_text),
                    5.0, false);
        }
    }
    MetaCountingAsset::recount(m_versions, false);
    return ok;
}

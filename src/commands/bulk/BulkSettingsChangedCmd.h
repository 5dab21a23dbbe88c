// One settings change applied to many versions at once, directly in the SQL
// tables of their catalogs: metadata options (ratings, labels, keywords,
// IPTC fields), pastes, presets and other changes of many versions. The
// versions' settings are not loaded; each catalog gets one revision (one
// history step of all its changed versions) and one write transaction.
//
// The constructor does the work: it writes the versions' unsaved settings,
// cuts their history tails, and runs the apply routine over every catalog.
// A catalog pass that fails is rolled back whole and ends the run; the
// command keeps the passes committed before it. When none was committed the
// first redo() fails, so that the undo stack drops the command.
//
// Undo and redo replay the stored revisions in SQL, one transaction per
// catalog, all or nothing: when a catalog's replay fails, the catalogs
// replayed before it are replayed the other way, the command reports the
// failure and its history marks stay as they were.
#pragma once

#include "commands/undo/BCommand.h"
#include "core/base/DbID.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class TransactionLevel;
class BSqlQuery;
class QWriteLocker;
class Settings;

class BulkSettingsChangedCmd : public BCommand
{
public:
    // Applies `settings` (copied; the caller keeps its object; may be null
    // for the reset modes) to the versions, each once however often listed
    // (the caller's list is left as it is). `namesToClear` is a
    // comma-separated list of double-quoted option names whose rows are
    // dropped first, or empty.
    BulkSettingsChangedCmd(QList<DbID>& versions, Settings* settings, QString text, QString namesToClear);
    // An empty command, for commands that run init and the apply routine
    // themselves with a stored revision.
    BulkSettingsChangedCmd();
    ~BulkSettingsChangedCmd() override;

    bool undo() override;
    bool redo() override;
    int id() const override { return 1; }
    bool mergeWith(const BUndoCommand* other) override;
    QList<quint64> catalogs() const override;

    void init(QList<DbID>& versions, Settings* settings, QString text);
    // The apply routine: `revision` -2 makes a new revision per catalog (a
    // history step); any other value applies that stored revision. With a
    // `base`, only what differs from it is applied. False when no catalog
    // pass was committed.
    struct CatalogPass;
    void writeCatalogPass(CatalogPass& pass);
    void writeLayersAndRows(CatalogPass& pass, TransactionLevel& level, qint64 r);
    // Renumbers the layers of the step's versions as a read numbers them,
    // inside the step.
    static void compactLayerPositions(BSqlQuery& query, qint64 revision);
    bool doSetttingsWork(QList<DbID>& versions, Settings* settings, QString text, QString namesToClear,
                         qint64 revision, Settings* base);
    // Replays every revision of the command: undo writes their old values,
    // redo their new ones. False when a catalog could not be replayed (the
    // catalogs are left as they were) or the unsaved settings of a live
    // version could not be written first.
    bool doUndoRedo(bool undo);
    // Marks the redo tails (revisions after the current step) of the versions
    // removed in the catalog and remembers them.
    void pruneHistory(QList<DbID>& versions);
    // End of an undo: takes the command's own revisions away and gives back
    // the tails cut by pruneHistory.
    void restoreHistory();

    // Marks the History rows of each version's revisions removed (add
    // false) or present again (add true), and a Revision row removed once no
    // live step of it is left or present again; one transaction per
    // catalog. False when a catalog could not be written.
    static bool addRemoveRevisions(QMap<DbID, QList<qint64>>& revisions, bool add);

    // The option names of a names-to-clear text: split at ",", unquoted,
    // trimmed; empty entries dropped.
    static QStringList namesFromText(const QString& text);

    // ---- state, for undo and redo and their tests ----
    const QList<DbID>& versions() const { return m_versions; }
    const Settings* settingsCopy() const { return m_settings; }
    // (catalog, revision) per committed catalog pass, in pass order.
    const QList<DbID>& revisionList() const { return m_revisions; }
    const QMultiMap<quint64, DbID>& versionsByCatalog() const { return m_versionsByCatalog; }
    // Per catalog: (version row id, its currentHistory before the change).
    const QMap<quint64, QList<QPair<quint64, qint64>>>& previousHistory() const { return m_previousHistory; }
    const QMap<DbID, QList<qint64>>& prunedRevisions() const { return m_prunedRevisions; }
    const QMap<DbID, QList<qint64>>& undoneRevisions() const { return m_undoneRevisions; }
    bool noPreview() const { return m_noPreview; }
    bool historyStepMode() const { return m_historyStep; }
    bool reloaded() const { return m_reloaded; }
    bool merged() const { return m_merged; }
    // Whether the apply routine committed at least one catalog pass.
    bool applied() const { return m_applied; }

protected:
    QList<DbID> m_versions;
    Settings* m_settings = nullptr;
    QString m_text;
    bool m_firstRedo = true;
    bool m_merged = false;
    QMap<DbID, QList<qint64>> m_undoneRevisions;
    QMap<DbID, QList<qint64>> m_prunedRevisions;
    QMap<quint64, QList<QPair<quint64, qint64>>> m_previousHistory;
    QList<DbID> m_revisions;
    QMultiMap<quint64, DbID> m_versionsByCatalog;
    bool m_noPreview = false;
    bool m_historyStep = true;
    bool m_reloaded = false;
    bool m_applied = false;
    // The sort date column of each version whose date the command sets, as
    // it was before (null: none). The history only says whether the date
    // option was there, and a version without one is still sorted by the
    // date it was made or imported with: undo gives that back.
    QMap<DbID, QVariant> m_sortDatesBefore;
    // By catalog, the browse rows of a rating, label or tag that the first
    // apply took from versions without a stored value of it (an imported
    // version's default): undo brings them back, redo takes them again.
    QMap<quint64, QList<qint64>> m_displacedBrowse;

private:
    // Inside a catalog pass, once every step row is written: the versions
    // of the pass that got no row of the revision take their current step
    // back and leave the command's positions.
    void keepStepOfUnchanged(BSqlQuery& query, quint64 catalog, qint64 revision);
    // One catalog's replay, in one transaction; raises BError when it fails
    // (rolled back). Fills the masters of the replayed versions and the
    // metadata nodes it made.
    void replayPass(quint64 catalog, qint64 revision, bool undo, QList<DbID>& masters, QStringList& addedPaths);
    // Inside an undo's replay, once the version columns are written: the
    // versions of the catalog that had no date before the step get the
    // sort dates they had (m_sortDatesBefore).
    void restoreSortDates(BSqlQuery& query, quint64 catalog);
    // After a committed replay: live versions reload, previews and sidecars
    // are queued. The caller holds the settings tables' write lock, which is
    // let go around each reload's notification.
    void refreshCatalog(quint64 catalog, const QList<DbID>& masters, QWriteLocker& tables);
    // Makes a live version's settings asset load its rows and history again
    // and tells its requestors, with settings built from its catalog rows.
    // The caller holds the settings tables' lock in `tables` (released around
    // the notification when given) or none (then it is taken to read them).
    // False when the version is not alive.
    bool reloadLive(const DbID& version, QWriteLocker* tables);
    // The revisions of a version's history after its current step; false
    // when the history cannot be read.
    static bool tailOf(const DbID& version, QList<qint64>& tail);
    // After a failed pass: the catalogs from `failed` on give their tails
    // back and leave the command's maps.
    void dropCatalogsFrom(quint64 failed);
};

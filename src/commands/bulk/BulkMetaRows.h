// The metadata side of a bulk settings change: the change's metadata and
// keyword values become entries once per run, and in each catalog pass
// (inside its transaction, after the option and History rows) three steps
// keep the metadata tree (MetaData with its ID rows), the browse index
// (Browse) and the keyword list rows (NewSettingsMulti) in step with the
// versions' settings. The pass's working tables temp1 and temp3 are read;
// metaValues, metaAdds, kwValues and kwAdds are filled here. Every value
// reaches SQL as a bound parameter. A failing statement raises BError, which
// fails the pass.
#pragma once

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbSpec.h"
#include "settings/NewSettingsItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

class Settings;

// One level of a keyword (or category) path of the change.
struct BulkKeywordEntry
{
    QString name;          // "keywordlist", "SupplementalCategory" or "Category"
    int layer = 0;
    QString value;         // this level's component
    QString parentPath;    // the node the value is filed under
    QString pathLessValue; // the whole entry as written, without its "-"
    bool implied = false;  // an ancestor level of the entry
    bool removal = false;  // the entry was written with a leading "-"
};

// One level of a metadata value's node path.
struct BulkMetaEntry
{
    QString name;          // the parent node's last component
    QString value;         // this level's component
    QString parentPath;
    QString pathLessValue; // the value's whole node path
    bool implied = false;  // all but the deepest level
    bool removal = false;  // the new value is empty
    int layer = 0;
};

class BulkMetaRows
{
public:
    // Whether an option row is one of the keyword lists.
    static bool isKeywordList(const QString& name);
    // A language-alternative text ("x-default|Text") without its tag, for
    // the options that carry one; other texts unchanged.
    static QString withoutLanguage(const QString& option, const QString& value);

    // Turns one flattened row of the change into entries: keyword lists
    // into keyword entries, other metadata options into metadata entries.
    void addRow(const NewSettingsItem& row);

    // The three steps of a catalog pass on its write query. `change` may be
    // null (the reset modes). The node paths added are appended to
    // `addedPaths`, to be announced once the pass is committed. With
    // `clearedIptc` the versions' IPTC browse rows were cleared first: the
    // values the change applies there are filed anew.
    void metadataStep(BSqlQuery& query, const Settings* change, QStringList& addedPaths) const;
    // A rating, label or tag is always filed, an imported version's unset
    // one under its default: where the version had no stored value of it,
    // the rows it had under that node go (marked removed, their hids
    // appended to `displaced`, for the undo to bring back) before the new
    // one is filed.
    void browseStep(BSqlQuery& query, bool clearedIptc, QList<qint64>* displaced) const;
    // Marks the browse rows of `hids` removed or live again.
    static void setRowsRemoved(BSqlQuery& query, const QList<qint64>& hids, bool removed);
    // With `history`, the list entries that change a version become its
    // History rows: the entry as written, and before it the same entry with
    // its removal mark toggled. An entry a version had already (or lacked,
    // for a removal) is no part of its step, so an undo leaves it alone.
    void keywordStep(BSqlQuery& query, const Settings* change, bool history, QStringList& addedPaths) const;

    // Inserts the nodes of `paths` (path, kind) that do not exist yet, in
    // the order given (parents first), each with its ID row.
    static void addNodes(BSqlQuery& query, const QList<QPair<QString, QString>>& paths, QStringList& addedPaths);

    QList<BulkKeywordEntry> keywords;
    QList<BulkMetaEntry> metas;
};

// Runs a statement (a text, or the prepared one when empty) on the pass's
// query; raises BError with the statement and SQLite's message on failure.
void bulkExec(BSqlQuery& query, const QString& text = QString());
// Runs the prepared statement with `values` bound straight to SQLite (the
// per-row writes of a large change); raises BError as bulkExec does.
void bulkExecDirect(BSqlQuery& query, std::initializer_list<SqlDirectValue> values);
// A list of row ids as one bound JSON array, read with json_each(?): one
// parameter however long the list.
QString bulkIdArray(const QList<quint64>& rows);

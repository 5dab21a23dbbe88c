#include "commands/bulk/BulkBrowseReplay.h"

#include "catalog/engine/BSqlQuery.h"
#include "commands/bulk/BulkMetaRows.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "settings/MetaBrowse.h"
#include "settings/NewSettingsItem.h"
#include "settings/OptionCatalogText.h"

#include <QMap>
#include <QPair>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace {

const QString kReplayDateRoot = QStringLiteral("Root of All Meta;EXIF;Date/Time");

// Filed by the version columns' step or kept as lists, never as entries.
bool replayIsUnmapped(const QString& name)
{
    return name == QLatin1String("tag") || name == QLatin1String("label") || name == QLatin1String("rating")
        || name == QLatin1String("SupplementalCategory") || name == QLatin1String("Category");
}

// The option a row name names (its plug-in group before "."), in the
// default option list; false for pseudo-options and unknown names.
bool replayResolve(const QString& name, int& id, int& owner, const BaseOptionList*& list)
{
    list = OptionList::s_table ? OptionList::s_table->constDefaultList() : nullptr;
    if (!list)
        return false;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (name.midRef(dot + 1).startsWith(QLatin1Char('-')))
        return false;
    return OptionCatalogText::resolve(*list, name, id, owner);
}

QString replayBareName(const QString& name)
{
    return name.mid(name.indexOf(QLatin1Char('.')) + 1);
}

// One browse entry of the revision: a level of one option value's node path.
struct ReplayEntry
{
    QString name;       // the option's row name
    QVariant fullValue; // the value as stored, null for "not set"
    QString parentPath;
    QString value;
    bool removal = false;
    bool implied = false;
    QVariant parentId;
};

} // namespace

const char* const BulkBrowseReplay::kTables[] = {"bkwAdds", "bkwValues"};
const int BulkBrowseReplay::kTableCount = 2;

QString BulkBrowseReplay::metaPathOf(const QString& name)
{
    int id = 0;
    int owner = 0;
    const BaseOptionList* list = nullptr;
    if (!replayResolve(name, id, owner, list))
        return QString();
    return OptionListMeta::getMetaName(*list, id, owner);
}

void BulkBrowseReplay::mappingStep(BSqlQuery& query)
{
    pathNames.clear();
    mappedNames.clear();
    QStringList names;
    bulkExec(query, QStringLiteral("SELECT DISTINCT name FROM btemp1"));
    while (query.next())
        names.append(query.value(0).toString());
    query.finish();

    QMap<QString, qint64> nodes; // in name order
    for (const QString& name : qAsConst(names)) {
        const QString path = metaPathOf(name);
        if (path.isEmpty())
            continue;
        query.prepare(QStringLiteral("select id from metaDb.MetaData where path = ? and remove = 0"));
        query.addBindValue(path);
        bulkExec(query);
        if (query.next())
            nodes.insert(name, query.value(0).toLongLong());
        query.finish();
    }
    // Only the base layer's values are filed in the browser; an option of
    // another layer (a list the step drops with its layer) has no node.
    query.prepare(QStringLiteral("UPDATE btemp1 set pathid = ? where btemp1.name = ? AND btemp1.layer = 0"));
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        query.addBindValue(it.value());
        query.addBindValue(it.key());
        bulkExec(query);
        pathNames.append(it.key());
        if (!replayIsUnmapped(it.key()))
            mappedNames.append(it.key());
    }
}

bool BulkBrowseReplay::entriesStep(BSqlQuery& query, QStringList& addedPaths)
{
    if (mappedNames.isEmpty())
        return false;
    QStringList marks;
    for (int i = 0; i < mappedNames.size(); ++i)
        marks << QStringLiteral("?");
    query.prepare(QStringLiteral("INSERT INTO btemp2 SELECT * FROM btemp1 WHERE layer = 0 AND name IN (%1)")
                      .arg(marks.join(QLatin1Char(','))));
    for (const QString& name : qAsConst(mappedNames))
        query.addBindValue(name);
    bulkExec(query);
    if (query.numRowsAffected() <= 0)
        return false;
    bulkExec(query, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS bkwValues (id INTEGER, value TEXT, fullname "
                                   "TEXT, action INTEGER, implied INTEGER default 0, name TEXT)"));
    bulkExec(query, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS bkwAdds (id INTEGER, childID INTEGER, value "
                                   "TEXT, action INTEGER, implied INTEGER default 0, name TEXT, oldvalue TEXT)"));

    // Entries per distinct option value, built as the bulk apply builds them.
    QList<ReplayEntry> entries;
    QMap<QString, QString> kinds; // parent path -> the kind of its option
    bulkExec(query, QStringLiteral("SELECT DISTINCT name, newValue FROM btemp2 ORDER BY rowid"));
    QList<QPair<QString, QVariant>> pairs;
    while (query.next())
        pairs.append(qMakePair(query.value(0).toString(), query.value(1)));
    query.finish();
    for (const auto& pair : qAsConst(pairs)) {
        int id = 0;
        int owner = 0;
        const BaseOptionList* list = nullptr;
        if (!replayResolve(pair.first, id, owner, list))
            continue;
        NewSettingsItem row;
        row.name = replayBareName(pair.first);
        row.value = pair.second.toString();
        row.metaName = OptionListMeta::getMetaName(*list, id, owner);
        if (row.metaName.isEmpty())
            continue;
        const QString kind = OptionListMeta::getMetaItem(*list, id, owner).type.toQString();
        BulkMetaRows built;
        built.addRow(row);
        const auto take = [&](const auto& made) {
            ReplayEntry entry;
            entry.name = pair.first;
            entry.fullValue = pair.second;
            entry.parentPath = made.parentPath;
            entry.value = made.value;
            entry.removal = made.removal;
            entry.implied = made.implied;
            entries.append(entry);
            kinds.insert(made.parentPath, kind);
        };
        for (const BulkKeywordEntry& made : qAsConst(built.keywords))
            take(made);
        for (const BulkMetaEntry& made : qAsConst(built.metas))
            take(made);
    }
    if (entries.isEmpty())
        return true;

    // Parent nodes; a path without one gets it (and its missing ancestors)
    // as the bulk apply makes them.
    QMap<QString, QVariant> ids;
    const auto lookUp = [&query, &ids](const QString& path) {
        query.prepare(QStringLiteral("SELECT id, path FROM metaData where path = ?"));
        query.addBindValue(path);
        bulkExec(query);
        if (query.next())
            ids.insert(path, query.value(0));
        query.finish();
    };
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        lookUp(it.key());
    QList<QPair<QString, QString>> missing;
    QSet<QString> planned;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        if (ids.contains(it.key()))
            continue;
        const QStringList parts = it.key().split(QLatin1Char(';'));
        for (int depth = 3; depth <= parts.size(); ++depth) {
            const QString path = parts.mid(0, depth).join(QLatin1Char(';'));
            if (!planned.contains(path)) {
                planned.insert(path);
                missing.append(qMakePair(path, it.value()));
            }
        }
    }
    if (!missing.isEmpty()) {
        std::stable_sort(missing.begin(), missing.end(),
                         [](const QPair<QString, QString>& a, const QPair<QString, QString>& b) {
                             return a.first.count(QLatin1Char(';')) < b.first.count(QLatin1Char(';'));
                         });
        BulkMetaRows::addNodes(query, missing, addedPaths);
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            if (!ids.contains(it.key()))
                lookUp(it.key());
        }
    }

    query.prepare(QStringLiteral("INSERT into bkwValues VALUES (?, ?, ?, ?, ?, ?)"));
    for (const ReplayEntry& entry : qAsConst(entries)) {
        query.addBindValue(ids.value(entry.parentPath, QVariant(QVariant::LongLong)));
        query.addBindValue(entry.value);
        query.addBindValue(entry.fullValue.isNull() ? QVariant(QVariant::String) : entry.fullValue);
        query.addBindValue(entry.removal ? 1 : 0);
        query.addBindValue(entry.implied ? 1 : 0);
        query.addBindValue(entry.name);
        bulkExec(query);
    }
    // Each entry with the versions whose value produced it, entries in the
    // order they were built and versions in the revision's order.
    bulkExec(query, QStringLiteral(
                        "INSERT INTO bkwAdds (id, childID, value, action, implied, name, oldvalue) SELECT v.id, "
                        "b.versionID, v.value, v.action, v.implied, b.name, b.oldValue FROM bkwValues v JOIN btemp2 b "
                        "ON b.name = v.name AND (b.newValue = v.fullname OR (b.newValue IS NULL AND v.fullname IS "
                        "NULL)) ORDER BY v.rowid, b.rowid"));

    struct AddRow
    {
        QVariant node;
        qint64 version;
        QString value;
        bool removal;
        int implied;
        QString name;
        QString old;
    };
    QList<AddRow> rows;
    bulkExec(query, QStringLiteral("SELECT id, childID, value, action, implied, name, oldvalue from bkwAdds WHERE name "
                                   "!= 'keywordlist' ORDER BY rowid"));
    while (query.next())
        rows.append({query.value(0), query.value(1).toLongLong(), query.value(2).toString(),
                     query.value(3).toInt() != 0, query.value(4).toInt(), query.value(5).toString(),
                     query.value(6).toString()});
    query.finish();

    // Keyword rows set-based: a removal takes the version's newest live row
    // of the level, once per time the revision removes it; additions follow
    // in the order the pairs were made.
    bulkExec(query, QStringLiteral("SELECT max(n) FROM (SELECT count(*) AS n FROM bkwAdds WHERE name = 'keywordlist' AND "
                                   "action = 1 GROUP BY childID, id, value, implied)"));
    const int rounds = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    for (int round = 1; round <= rounds; ++round) {
        query.prepare(QStringLiteral(
            "DELETE FROM Browse WHERE hid IN (SELECT (SELECT max(b.hid) FROM Browse b WHERE b.childID = c.childID AND "
            "b.id = c.id AND b.value = c.value AND b.implied = c.implied AND b.remove = 0) FROM (SELECT childID, id, "
            "value, implied, count(*) AS n FROM bkwAdds WHERE name = 'keywordlist' AND action = 1 GROUP BY childID, id, "
            "value, implied) c WHERE c.n >= ?)"));
        query.addBindValue(round);
        bulkExec(query);
    }
    bulkExec(query, QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT a.id, "
                                   "a.childID, a.value, 0, coalesce(m.private, 0), a.implied, 0 FROM bkwAdds a LEFT JOIN "
                                   "MetaData m ON m.id = a.id WHERE a.name = 'keywordlist' AND a.action = 0 AND a.id IS "
                                   "NOT NULL ORDER BY a.rowid"));

    // Prepared once: a revision of many versions runs them once per version.
    BSqlQuery wiping(query.connection(), true);
    wiping.prepare(QStringLiteral("DELETE FROM Browse WHERE childID = ? AND id IN (SELECT id FROM MetaData WHERE "
                                  "substr(path, 1, ?) = ?)"));
    BSqlQuery removing(query.connection(), true);
    removing.prepare(QStringLiteral("DELETE FROM Browse WHERE hid = (SELECT max(hid) FROM Browse WHERE childID = ? AND "
                                    "id = ? AND value = ? AND implied = ? AND remove = 0)"));
    BSqlQuery inserting(query.connection(), true);
    inserting.prepare(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                                     "(?, ?, ?, 0, 0, ?, 0)"));
    const auto removeNewest = [&removing](const AddRow& row, const QString& value) {
        removing.addBindValue(row.version);
        removing.addBindValue(row.node);
        removing.addBindValue(value);
        removing.addBindValue(row.implied);
        bulkExec(removing);
    };
    for (const AddRow& row : qAsConst(rows)) {
        const QString option = replayBareName(row.name);
        if (option == QLatin1String("Date") && row.value == QLatin1String("Date/Time")) {
            wiping.addBindValue(row.version);
            wiping.addBindValue(kReplayDateRoot.size());
            wiping.addBindValue(kReplayDateRoot);
            bulkExec(wiping);
            continue;
        }
        if (row.node.isNull())
            continue;
        const QString old = BulkMetaRows::withoutLanguage(option, row.old).trimmed();
        const QString value = row.value.isEmpty() ? old : BulkMetaRows::withoutLanguage(option, row.value);
        if (row.removal) {
            removeNewest(row, value);
            continue;
        }
        if (!old.isEmpty())
            removeNewest(row, row.implied ? value : old);
        inserting.addBindValue(row.node);
        inserting.addBindValue(row.version);
        inserting.addBindValue(value);
        inserting.addBindValue(row.implied);
        bulkExec(inserting);
    }

    bulkExec(query, QStringLiteral("DELETE FROM btemp1 where name in ( 'keywordlist', 'SupplementalCategory', "
                                   "'Category') "));
    bulkExec(query, QStringLiteral("INSERT or REPLACE into NewSettings (  settingsId, layer, name, value, remove) "
                                   "select btemp1.settingsId, btemp1.layer, btemp1.name, btemp1.newvalue, 0 FROM "
                                   "btemp1"));
    query.prepare(QStringLiteral("DELETE FROM btemp1 WHERE name IN (%1)").arg(marks.join(QLatin1Char(','))));
    for (const QString& name : qAsConst(mappedNames))
        query.addBindValue(name);
    bulkExec(query);
    bulkExec(query, QStringLiteral("DELETE from btemp2"));
    return true;
}

void BulkBrowseReplay::singleValuedStep(BSqlQuery& query)
{
    // Set-based where the value is filed as it stands; a row whose old side
    // was not set is read too: a redo after an undo that emptied the value
    // revives the row that undo marked removed (only such a side has no old
    // value).
    const QString plain = QStringLiteral(
        "b.pathID IS NOT NULL AND (b.oldValue IS NOT NULL OR (b.newValue IS NOT NULL AND b.newValue != '')) AND "
        "b.name NOT IN ('title', 'description', 'UsageTerms', 'rights')");
    bulkExec(query, QStringLiteral("UPDATE Browse SET value = b.newValue FROM btemp1 b WHERE %1 AND b.newValue != '' "
                                   "AND Browse.childID = b.versionID AND Browse.id = b.pathID AND Browse.remove = 0")
                        .arg(plain));
    bulkExec(query, QStringLiteral("UPDATE Browse SET value = b.newValue, remove = 0 FROM btemp1 b WHERE %1 AND "
                                   "b.oldValue IS NULL AND b.newValue != '' AND Browse.hid = (SELECT max(x.hid) FROM Browse x WHERE x.childID = "
                                   "b.versionID AND x.id = b.pathID AND x.remove = 1) AND NOT EXISTS (SELECT 1 FROM "
                                   "Browse y WHERE y.childID = b.versionID AND y.id = b.pathID AND y.remove = 0)")
                        .arg(plain));
    bulkExec(query, QStringLiteral("UPDATE Browse SET remove = 1 FROM btemp1 b WHERE %1 AND (b.newValue IS NULL OR "
                                   "b.newValue = '') AND Browse.childID = b.versionID AND Browse.id = b.pathID AND "
                                   "Browse.remove = 0")
                        .arg(plain));

    // The language-tagged texts, without their tag, row by row.
    struct ValueRow
    {
        QString value;
        qint64 version;
        qint64 node;
    };
    QList<ValueRow> rows;
    bulkExec(query, QStringLiteral("SELECT b.newvalue, b.versionID, b.pathID, b.name FROM btemp1 b WHERE b.pathID IS NOT "
                                   "NULL AND (b.oldValue IS NOT NULL OR (b.newValue IS NOT NULL AND b.newValue != '')) "
                                   "AND b.name IN ('title', 'description', 'UsageTerms', 'rights')"));
    while (query.next()) {
        const QString name = replayBareName(query.value(3).toString());
        rows.append({BulkMetaRows::withoutLanguage(name, query.value(0).toString()), query.value(1).toLongLong(),
                     query.value(2).toLongLong()});
    }
    query.finish();
    if (rows.isEmpty())
        return;
    BSqlQuery updating(query.connection(), true);
    updating.prepare(QStringLiteral("UPDATE Browse SET value = ? WHERE childID = ? AND id = ? AND remove = 0"));
    BSqlQuery reviving(query.connection(), true);
    reviving.prepare(QStringLiteral("UPDATE Browse SET value = ?, remove = 0 WHERE hid = (SELECT max(hid) FROM Browse "
                                    "WHERE childID = ? AND id = ? AND remove = 1)"));
    BSqlQuery removing(query.connection(), true);
    removing.prepare(QStringLiteral("UPDATE Browse SET remove = 1 WHERE childID = ? AND id = ? AND remove = 0"));
    for (const ValueRow& row : qAsConst(rows)) {
        if (row.value.isEmpty()) {
            removing.addBindValue(row.version);
            removing.addBindValue(row.node);
            bulkExec(removing);
            continue;
        }
        updating.addBindValue(row.value);
        updating.addBindValue(row.version);
        updating.addBindValue(row.node);
        bulkExec(updating);
        if (updating.numRowsAffected() > 0)
            continue;
        reviving.addBindValue(row.value);
        reviving.addBindValue(row.version);
        reviving.addBindValue(row.node);
        bulkExec(reviving);
    }
}

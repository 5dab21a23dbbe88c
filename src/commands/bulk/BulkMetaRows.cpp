#include "commands/bulk/BulkMetaRows.h"

#include "catalog/engine/BSqlQuery.h"
#include "core/base/BError.h"
#include "settings/MetaBrowse.h"
#include "settings/Settings.h"

#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>

namespace {

const QString kBulkIptcRoot = QStringLiteral("Root of All Meta;IPTC");
const QString kBulkDateRoot = QStringLiteral("Root of All Meta;EXIF;Date/Time");

bool bulkIsKeywordKind(const QString& kind)
{
    return kind == QLatin1String("KW") || kind == QLatin1String("IPTC_CAT") || kind == QLatin1String("IPTC_SUPCAT");
}

// The change's node paths with their kinds: the keyword lists' or the
// other metadata options', below the two top levels.
QList<QPair<QString, QString>> bulkNodePaths(const Settings* change, bool keywordLists)
{
    QList<QPair<QString, QString>> paths;
    if (!change)
        return paths;
    QMap<QString, MetaChildItem> map;
    change->metaPaths(map, true, keywordLists);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString& path = it.key();
        if (bulkIsKeywordKind(it->type.toQString()) != keywordLists || path.count(QLatin1Char(';')) < 2)
            continue;
        if (keywordLists && path.contains(QLatin1String(";-")))
            continue;
        paths.append(qMakePair(path, it->type.toQString()));
    }
    std::stable_sort(paths.begin(), paths.end(), [](const QPair<QString, QString>& a, const QPair<QString, QString>& b) {
        return a.first.count(QLatin1Char(';')) < b.first.count(QLatin1Char(';'));
    });
    return paths;
}

QVariant bulkNullable(const QVariant& value)
{
    return value.isNull() ? QVariant(QVariant::LongLong) : value;
}

} // namespace

void bulkExec(BSqlQuery& query, const QString& text)
{
    if (query.exec(text))
        return;
    const QString statement = text.isEmpty() ? query.lastQuery() : text;
    THROW_BERROR(QStringLiteral("%1: %2").arg(statement, query.lastError().text()), BError::eGeneric);
}

void bulkExecDirect(BSqlQuery& query, std::initializer_list<SqlDirectValue> values)
{
    if (query.execDirect(values))
        return;
    THROW_BERROR(QStringLiteral("%1: %2").arg(query.lastQuery(), query.lastError().text()), BError::eGeneric);
}

QString bulkIdArray(const QList<quint64>& rows)
{
    // Written directly: a JSON array object holds its numbers as doubles.
    QString text;
    text.reserve(rows.size() * 8 + 2);
    text += QLatin1Char('[');
    for (int i = 0; i < rows.size(); ++i) {
        if (i != 0)
            text += QLatin1Char(',');
        text += QString::number(qint64(rows.at(i)));
    }
    text += QLatin1Char(']');
    return text;
}

bool BulkMetaRows::isKeywordList(const QString& name)
{
    return name == QLatin1String("keywordlist") || name == QLatin1String("SupplementalCategory")
        || name == QLatin1String("Category");
}

QString BulkMetaRows::withoutLanguage(const QString& option, const QString& value)
{
    if (option != QLatin1String("title") && option != QLatin1String("description")
        && option != QLatin1String("UsageTerms") && option != QLatin1String("rights"))
        return value;
    static const QRegularExpression languageTag(QStringLiteral("^[A-Za-z]{1,8}-[\\dA-Za-z]{1,8}$"));
    const int bar = value.indexOf(QLatin1Char('|'));
    if (bar >= 0 && languageTag.match(value.left(bar)).hasMatch())
        return value.mid(bar + 1);
    return value;
}

void BulkMetaRows::addRow(const NewSettingsItem& row)
{
    if (isKeywordList(row.name)) {
        for (QString entry : row.value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const bool removal = entry.startsWith(QLatin1Char('-'));
            if (removal)
                entry.remove(0, 1);
            if (entry.isEmpty())
                continue;
            // An entry written twice is one change of the list.
            const bool twice = std::any_of(keywords.cbegin(), keywords.cend(), [&](const BulkKeywordEntry& made) {
                return made.name == row.name && made.layer == row.layer && made.pathLessValue == entry
                    && made.removal == removal;
            });
            if (twice)
                continue;
            const QStringList parts = (row.metaName + QLatin1Char(';') + entry).split(QLatin1Char(';'));
            const int base = row.metaName.split(QLatin1Char(';')).size();
            // From the deepest level up to the entry's first component.
            for (int i = parts.size() - 1; i >= base; --i) {
                BulkKeywordEntry made;
                made.name = row.name;
                made.layer = row.layer;
                made.value = parts.at(i);
                made.parentPath = parts.mid(0, i).join(QLatin1Char(';'));
                made.pathLessValue = entry;
                made.implied = i != parts.size() - 1;
                made.removal = removal;
                keywords.append(made);
            }
        }
        return;
    }
    if (row.metaName.isEmpty())
        return;
    const QString value = withoutLanguage(row.name, row.value);
    const bool removal = value.isEmpty();
    QString nodePath;
    const bool date = row.name == QLatin1String("Date") || row.name == QLatin1String("DigitizedDate");
    if (date) {
        QString levels = value.left(13);
        levels.replace(QLatin1Char('-'), QLatin1Char(';'));
        if (levels.size() > 10)
            levels[10] = QLatin1Char(';');
        nodePath = row.metaName + QLatin1Char(';') + levels;
    } else {
        nodePath = row.metaName + QLatin1Char(';') + value.trimmed();
    }
    QStringList parts = nodePath.split(QLatin1Char(';'));
    // An IPTC value may hold ";": it stays one component below the field.
    if (nodePath.startsWith(kBulkIptcRoot) && nodePath.count(QLatin1Char(';')) > 3) {
        const QStringList head = parts.mid(0, 4);
        const QString rest = parts.mid(4).join(QLatin1Char(';'));
        parts = head;
        parts.append(rest);
    }
    const int n = parts.size();
    QList<BulkMetaEntry> made;
    for (int k = 0; k < n - 2; ++k) {
        const int i = n - 1 - k;
        BulkMetaEntry entry;
        entry.value = parts.at(i);
        entry.parentPath = parts.mid(0, i).join(QLatin1Char(';'));
        // The deepest level carries the option's own name: it pairs the
        // entry with the version's old value of that option.
        entry.name = k == 0 ? row.name : parts.at(i - 1);
        entry.pathLessValue = nodePath;
        entry.implied = k > 0;
        entry.removal = removal;
        entry.layer = row.layer;
        made.append(entry);
    }
    // A date's topmost level goes first: it clears the version's old date.
    if (date && !made.isEmpty())
        made.prepend(made.takeLast());
    metas.append(made);
}

void BulkMetaRows::addNodes(BSqlQuery& query, const QList<QPair<QString, QString>>& paths, QStringList& addedPaths)
{
    for (const auto& path : paths) {
        const QString parent = path.first.left(path.first.lastIndexOf(QLatin1Char(';')));
        // An existing node is left alone (the path is unique).
        query.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO MetaData (id, parent, path, value, type, private, remove) VALUES ("
            "(SELECT max(m) + 1 FROM (SELECT max(id) AS m FROM ID UNION ALL SELECT max(id) FROM MetaData)), "
            "(SELECT id FROM MetaData WHERE path = ?), ?, ?, ?, "
            "coalesce((SELECT private FROM MetaData WHERE path = ?), 0), 0)"));
        query.addBindValue(parent);
        query.addBindValue(path.first);
        query.addBindValue(path.first.mid(path.first.lastIndexOf(QLatin1Char(';')) + 1));
        query.addBindValue(path.second);
        query.addBindValue(parent);
        bulkExec(query);
        if (query.numRowsAffected() != 1)
            continue;
        const QVariant id = query.lastInsertId();
        query.prepare(QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (?, 8, 0, 0)"));
        query.addBindValue(id);
        bulkExec(query);
        addedPaths.append(path.first);
    }
}

void BulkMetaRows::metadataStep(BSqlQuery& query, const Settings* change, QStringList& addedPaths) const
{
    if (metas.isEmpty()) {
        if (change)
            return;
        // A reset: the version columns' values are filed under their nodes.
        bulkExec(query, QStringLiteral("UPDATE temp3 set name = 'Root of All Meta;Rating' where name = 'rating'"));
        bulkExec(query, QStringLiteral("UPDATE temp3 set name = 'Root of All Meta;Color Label' where name = 'label'"));
        bulkExec(query, QStringLiteral("UPDATE temp3 set name = 'Root of All Meta;Tag' where name = 'tag'"));
        bulkExec(query, QStringLiteral("INSERT INTO metaAdds SELECT metadata.id,temp3.version,temp3.value,0,temp3.old,"
                                       "temp3.name,NULL,0 from temp3 left join metadata on metadata.path=temp3.name "
                                       "where temp3.name like 'ROOT%'"));
        return;
    }
    addNodes(query, bulkNodePaths(change, false), addedPaths);
    query.prepare(QStringLiteral("INSERT INTO metaValues VALUES ( (SELECT id from MetaData WHERE path = ?), ?, ?, ?, "
                                 "?, ?)"));
    for (const BulkMetaEntry& entry : metas) {
        query.addBindValue(entry.parentPath);
        query.addBindValue(entry.value);
        query.addBindValue(entry.implied ? 1 : 0);
        query.addBindValue(entry.name);
        query.addBindValue(entry.pathLessValue);
        query.addBindValue(entry.removal ? 1 : 0);
        bulkExec(query);
    }
    bulkExec(query, QStringLiteral(
                        "INSERT INTO metaAdds SELECT metaValues.id, temp1.version, metaValues.value, metaValues.implied,"
                        "temp3.old, metaValues.name, metaValues.pathLessValue, metaValues.nuke from metavalues CROSS "
                        "JOIN temp1 left join temp3 on temp3.version = temp1.version and temp3.name = metaValues.name"));
    // metaAdds carries each version's old value itself: nothing reads temp3
    // after this, so its rows keep their option names.
}

void BulkMetaRows::setRowsRemoved(BSqlQuery& query, const QList<qint64>& hids, bool removed)
{
    if (hids.isEmpty())
        return;
    QList<quint64> rows;
    rows.reserve(hids.size());
    for (qint64 hid : hids)
        rows.append(quint64(hid));
    query.prepare(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid IN (SELECT value FROM json_each(?))"));
    query.addBindValue(removed ? 1 : 0);
    query.addBindValue(bulkIdArray(rows));
    bulkExec(query);
}

void BulkMetaRows::browseStep(BSqlQuery& query, bool clearedIptc, QList<qint64>* displaced) const
{
    struct BrowseRow
    {
        QString value;
        QString old;
        bool hasOld;
        bool hasId;
        qint64 id;
        qint64 child;
        QString name;
        bool implied;
        QString pathLessValue;
        bool removal;
    };
    // Before anything is filed: the rows a rating, label or tag without a
    // stored value had (all at once, found through the version's rows).
    if (displaced) {
        QList<qint64> hids;
        bulkExec(query, QStringLiteral("SELECT b.hid FROM metaAdds m JOIN Browse b INDEXED BY ChildId_Id_Idx ON "
                                       "b.childID = m.child AND b.id = m.id AND b.remove = 0 WHERE m.implied = 0 AND "
                                       "m.nuke = 0 AND trim(ifnull(m.oldValue, '')) = '' AND m.name IN ('rating', "
                                       "'label', 'tag')"));
        while (query.next())
            hids.append(query.value(0).toLongLong());
        query.finish();
        setRowsRemoved(query, hids, true);
        displaced->append(hids);
    }
    QList<BrowseRow> rows;
    // In the order the entries were made, version by version.
    bulkExec(query, QStringLiteral("SELECT m.value,m.oldValue,m.id,m.child,m.name,m.implied,m.pathLessValue,m.nuke "
                                   "from metaAdds as m order by child, m.rowid"));
    while (query.next()) {
        BrowseRow row;
        row.name = query.value(4).toString();
        row.value = withoutLanguage(row.name, query.value(0).toString());
        const QVariant old = query.value(1);
        row.hasOld = !old.isNull();
        if (row.hasOld)
            row.old = withoutLanguage(row.name, old.toString()).trimmed();
        const QVariant id = query.value(2);
        row.hasId = !id.isNull();
        row.id = id.toLongLong();
        row.child = query.value(3).toLongLong();
        row.implied = query.value(5).toInt() != 0;
        row.pathLessValue = query.value(6).toString();
        // A cleared row has nothing left to update in place.
        if (clearedIptc && row.pathLessValue.startsWith(kBulkIptcRoot)) {
            row.hasOld = false;
            row.old.clear();
        }
        row.removal = query.value(7).toInt() != 0;
        rows.append(row);
    }
    query.finish();

    // One statement each, prepared once and bound straight to SQLite: a
    // change of many versions runs them once per version.
    BSqlQuery inserting(query.connection(), true);
    inserting.prepare(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                     "VALUES (?, ?, ?, 0, 0, ?, 0)"));
    BSqlQuery updating(query.connection(), true);
    // Found through the version's own rows: the index SQLite would choose
    // holds the value being set, so it would gather the rows apart first
    // (a temporary table for every statement).
    updating.prepare(QStringLiteral("UPDATE Browse INDEXED BY ChildId_Id_Idx SET value = ? WHERE id = ? AND childID = "
                                    "? AND remove = 0 AND value = ?"));
    BSqlQuery removingNewest(query.connection(), true);
    removingNewest.prepare(QStringLiteral("DELETE FROM Browse WHERE hid = (SELECT max(hid) FROM Browse WHERE id = ? "
                                          "AND childID = ? AND value = ?)"));
    BSqlQuery removingAll(query.connection(), true);
    removingAll.prepare(QStringLiteral("DELETE FROM Browse WHERE id = ? AND childID = ?"));
    // A node the metadata step could not find is bound as NULL, as before.
    const auto idOf = [](const BrowseRow& row) { return row.hasId ? SqlDirectValue(row.id) : SqlDirectValue::null(); };
    const auto insert = [&inserting, &idOf](const BrowseRow& row) {
        bulkExecDirect(inserting, {idOf(row), row.child, row.value, row.implied ? 1 : 0});
    };
    QString previousPath;
    qint64 previousChild = -1;
    bool previousUpdated = false;
    bool reset = false;
    for (const BrowseRow& row : qAsConst(rows)) {
        // A value kept or updated in place keeps its ancestor rows too.
        const bool same = row.pathLessValue == previousPath && row.child == previousChild;
        if (same && previousUpdated)
            continue;
        // A cleared date is filed afresh; the rows of other values are not.
        if (!same)
            reset = false;
        bool updated = false;
        if (row.name == QLatin1String("EXIF") && row.value == QLatin1String("Date/Time")) {
            query.prepare(QStringLiteral("DELETE FROM Browse WHERE childID = ? AND id IN (SELECT id FROM MetaData "
                                         "WHERE substr(path, 1, ?) = ?)"));
            query.addBindValue(row.child);
            query.addBindValue(kBulkDateRoot.size());
            query.addBindValue(kBulkDateRoot);
            bulkExec(query);
            reset = true;
        } else if (row.removal && row.implied) {
            bulkExecDirect(removingNewest, {idOf(row), row.child, row.value});
        } else if (row.removal) {
            bulkExecDirect(removingAll, {idOf(row), row.child});
        } else if (!row.hasOld || row.old.isEmpty()) {
            insert(row);
        } else if (row.old == row.value && !row.implied) {
            updated = true;
        } else if (row.implied || reset) {
            insert(row);
            reset = false;
        } else {
            bulkExecDirect(updating, {row.value, idOf(row), row.child, row.old});
            updated = true;
        }
        previousPath = row.pathLessValue;
        previousChild = row.child;
        previousUpdated = updated;
    }
}

void BulkMetaRows::keywordStep(BSqlQuery& query, const Settings* change, bool history, QStringList& addedPaths) const
{
    if (keywords.isEmpty())
        return;
    addNodes(query, bulkNodePaths(change, true), addedPaths);
    bool additions = false;
    bool removals = false;
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO kwValues  VALUES ( (SELECT id from metaData WHERE path = ?) "
                                 ",?, ?,(SELECT private from MetaData WHERE path = ?) ,?,? ,?,?)"));
    for (const BulkKeywordEntry& entry : keywords) {
        query.addBindValue(entry.parentPath);
        query.addBindValue(entry.value);
        query.addBindValue(entry.implied ? 1 : 0);
        query.addBindValue(entry.parentPath);
        query.addBindValue(entry.removal ? 1 : 0);
        query.addBindValue(entry.pathLessValue);
        query.addBindValue(entry.layer);
        query.addBindValue(entry.name);
        bulkExec(query);
        (entry.removal ? removals : additions) = true;
    }
    // An entry added and removed at once cancels, with its ancestor levels;
    // other entries under the same nodes stay (each version's ancestor rows
    // follow its own entries).
    bulkExec(query, QStringLiteral("DELETE FROM kwValues WHERE EXISTS (SELECT 1 FROM kwValues B WHERE B.name = "
                                   "kwValues.name AND B.layer = kwValues.layer AND B.pathLessValue = "
                                   "kwValues.pathLessValue AND B.nuke != kwValues.nuke)"));
    bulkExec(query, QStringLiteral("INSERT INTO kwAdds SELECT temp1.settingsID, temp1.revision, kwValues.id, "
                                   "temp1.version, kwValues.value, kwValues.implied,kwValues.private, kwValues.nuke, "
                                   "kwValues.pathLessValue, kwValues.layer ,kwValues.name from kwValues CROSS JOIN "
                                   "temp1"));
    // A version that has an added entry already, or lacks a removed one,
    // keeps its rows as they are: its browse counts stay exact.
    bulkExec(query, QStringLiteral("DELETE FROM kwAdds WHERE (nuke = 0) = EXISTS (SELECT 1 FROM NewSettingsMulti m "
                                   "WHERE m.settingsID = kwAdds.settingsID AND m.layer = kwAdds.layer AND m.name = "
                                   "kwAdds.name AND m.value = kwAdds.pathLessValue)"));
    if (history)
        bulkExec(query, QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, "
                                       "remove) SELECT DISTINCT settingsID, revision, name, CASE nuke WHEN 1 THEN '-' || "
                                       "pathLessValue ELSE pathLessValue END, CASE nuke WHEN 1 THEN pathLessValue ELSE "
                                       "'-' || pathLessValue END, layer, 0 FROM kwAdds WHERE implied = 0"));
    bulkExec(query, QStringLiteral("SELECT count(*) FROM kwAdds"));
    const bool any = query.next() && query.value(0).toLongLong() > 0;
    query.finish();
    if (!any)
        return;
    if (additions) {
        bulkExec(query, QStringLiteral("INSERT OR IGNORE INTO NewSettingsMulti (settingsID, layer, name, value, "
                                       "remove)  SELECT DISTINCT kwAdds.settingsID,kwAdds.layer,kwAdds.name,"
                                       "kwAdds.pathLessValue,'0' from  kwAdds where kwAdds.nuke= 0 AND "
                                       "kwAdds.implied = '0'"));
        bulkExec(query, QStringLiteral("DELETE from kwAdds where kwAdds.name != 'keywordlist'"));
        bulkExec(query, QStringLiteral("INSERT INTO browse (id,childID,value,master,private,implied,remove)  SELECT "
                                       "id, child, value, 0, private, implied, 0 from kwAdds where kwAdds.nuke= 0 "));
        bulkExec(query, QStringLiteral("DELETE from kwAdds where kwAdds.nuke=0"));
    }
    if (!removals)
        return;
    bulkExec(query, QStringLiteral("DELETE from kwAdds where kwAdds.nuke=0"));
    // The list rows go once per removed entry, for every version that had it.
    QList<QPair<QString, QString>> removed;
    bulkExec(query, QStringLiteral("SELECT DISTINCT name, pathLessValue FROM kwAdds"));
    while (query.next())
        removed.append(qMakePair(query.value(0).toString(), query.value(1).toString()));
    query.finish();
    for (const auto& entry : qAsConst(removed)) {
        query.prepare(QStringLiteral("DELETE FROM NewSettingsMulti WHERE layer = 0 AND name = ? AND value = ? AND "
                                     "settingsID IN (SELECT settingsID FROM kwAdds WHERE nuke = 1 AND name = ? AND "
                                     "pathLessValue = ?)"));
        query.addBindValue(entry.first);
        query.addBindValue(entry.second);
        query.addBindValue(entry.first);
        query.addBindValue(entry.second);
        bulkExec(query);
    }
    struct KeywordRow
    {
        QVariant id;
        QString value;
        int implied;
        qint64 child;
        QVariant isPrivate;
    };
    QList<KeywordRow> rows;
    bulkExec(query, QStringLiteral("select id,value,implied,child,name,pathLessValue,private from kwAdds"));
    while (query.next())
        rows.append({query.value(0), query.value(1).toString(), query.value(2).toInt(), query.value(3).toLongLong(),
                     query.value(6)});
    query.finish();
    for (const KeywordRow& row : qAsConst(rows)) {
        if (row.id.isNull())
            continue;
        query.prepare(QStringLiteral("DELETE FROM Browse WHERE hid = (SELECT max(hid) FROM Browse WHERE id = ? AND "
                                     "childID = ? AND value = ? AND remove = 0 AND implied = ? AND private IS ?)"));
        query.addBindValue(row.id);
        query.addBindValue(row.child);
        query.addBindValue(row.value);
        query.addBindValue(row.implied);
        query.addBindValue(bulkNullable(row.isPrivate));
        bulkExec(query);
    }
}

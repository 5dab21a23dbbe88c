// Every command family on one catalog on disk, through one undo stack:
// bulk settings (ratings, labels, keywords added and removed, exposure,
// texts), defaults and reset, lens paste, rotation, presets (a change that
// brings a layer, and preset files applied as the presets panel applies
// them), the settings clipboard's copy and paste, interactive edits that add and edit layers and regions,
// new versions in every mode, removal with and without files, renames,
// copies and moves between folders, new and renamed folders, stacks, and
// undo, redo and jumps through the history. Each family's own random test
// reads only its own tables; this one compares a dump of every table, the
// files on disk and the trash at every index with the dump first taken
// there, and checks what must hold across tables.
//
// The count of seeds is ZANDREL_CROSS_SEEDS (default a handful, as many as
// keep the suite's run short), the first seed ZANDREL_CROSS_FIRST_SEED.
#include "CompoundChanges.h"
#include "DngTestWriter.h"
#include "FolderImportRun.h"
#include "SettingsTestSupport.h"
#include "../VersionCommandFixture.h"
#include "common/TestSupport.h"

#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/AssetDB.h"
#include "commands/undo/BUndoStack.h"
#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/catalog/FolderCommands.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/clipboard/PresetApply.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "commands/selection/StackCommands.h"
#include "commands/version/VersionCommands.h"
#include "core/base/XQString.h"
#include "library/base/CPresetsItem.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/SettingsRegion.h"
#include "tasks/store/AssetManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QReadLocker>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>

namespace {

// What the dump leaves out, each with its reason.
struct CrossExclusion
{
    const char* table;
    const char* column; // null: the whole table
    const char* reason;
};

const CrossExclusion kCrossExclusions[] = {
    // A bulk command's stored revision stays while it can be redone, and
    // the tails it cut are marked, not dropped: the history grows with
    // every command made, whatever the index.
    {"History", nullptr, "history steps stay while a command can be redone"},
    {"Revision", nullptr, "history steps stay while a command can be redone"},
    // Every replay stamps the time it ran.
    {"Settings", "modifiedDate", "the time of the last replay"},
    // Set by every change of a master's versions and by every replay, and
    // cleared by the sidecar writer: a mark of pending work.
    {"Master", "dirty", "a mark of pending sidecar work"},
    // Replays delete and insert browse rows again under fresh row ids.
    {"Browse", "hid", "row ids renumbered by replays"},
    // The identity table counts references and numbers every row ever made.
    {"ID", nullptr, "every id ever handed out, with reference counts"},
    {"sqlite_sequence", nullptr, "the highest row id ever handed out"},
    // The preview builder makes thumbnails and previews of the versions
    // the commands queue, in the background, whenever it gets to them.
    {"Thumb", nullptr, "written by the preview builder in the background"},
    {"Version", "thumbID", "written by the preview builder in the background"},
    {"Version", "previewID", "written by the preview builder in the background"},
    {"Master", "thumbID", "written by the preview builder in the background"},
    {"Master", "previewID", "written by the preview builder in the background"},
};

// The rows only one of two dumps holds, marked "-" and "+", counted so
// that a row held twice shows too; under the heading of their table.
std::string crossDifferences(const QStringList& from, const QStringList& to)
{
    QMap<QString, int> counts;
    const auto tally = [&counts](const QStringList& dump, int sign) {
        QString heading;
        for (const QString& row : dump) {
            if (row.startsWith(QLatin1String("## ")))
                heading = row.mid(3);
            else
                counts[heading + QLatin1String(": ") + row] += sign;
        }
    };
    tally(from, -1);
    tally(to, 1);
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() != 0)
            lines << QStringLiteral("%1%2 %3").arg(it.value() < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(qAbs(it.value())).arg(it.key());
    }
    return lines.mid(0, 40).join(QLatin1Char('\n')).toStdString();
}

bool crossExcludedTable(const QString& table)
{
    for (const CrossExclusion& exclusion : kCrossExclusions) {
        if (!exclusion.column && table.compare(QLatin1String(exclusion.table), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool crossExcludedColumn(const QString& table, const QString& column)
{
    for (const CrossExclusion& exclusion : kCrossExclusions) {
        if (exclusion.column && table.compare(QLatin1String(exclusion.table), Qt::CaseInsensitive) == 0
            && column.compare(QLatin1String(exclusion.column), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The catalog opened read-only with the plain C API, every file attached.
class CrossRawCatalog
{
public:
    explicit CrossRawCatalog(const QString& folder)
    {
        EXPECT_EQ(sqlite3_open_v2((folder + QStringLiteral("/base")).toUtf8().constData(), &m_db,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        // The program's background writers (previews, sidecars) may hold
        // the catalog's lock a moment: a read waits for them rather than
        // coming back empty.
        sqlite3_busy_timeout(m_db, 60000);
        for (const char* part : {"settings", "meta", "thumbs"}) {
            const QString attach = QStringLiteral("ATTACH '%1/%2' AS %2Db").arg(folder, QLatin1String(part));
            EXPECT_EQ(sqlite3_exec(m_db, attach.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(m_db);
        }
    }
    ~CrossRawCatalog() { sqlite3_close(m_db); }
    CrossRawCatalog(const CrossRawCatalog&) = delete;
    CrossRawCatalog& operator=(const CrossRawCatalog&) = delete;

    // Every row, columns joined by "|", blobs as digests.
    QStringList rows(const QString& sql) const
    {
        QStringList rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK)
            << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
        int step = SQLITE_DONE;
        while (statement && (step = sqlite3_step(statement)) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL:
                    columns << QStringLiteral("NULL");
                    break;
                case SQLITE_BLOB: {
                    const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                           sqlite3_column_bytes(statement, i));
                    columns << QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
                    break;
                }
                default:
                    columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
                }
            }
            rows << columns.join(QLatin1Char('|'));
        }
        EXPECT_EQ(step, SQLITE_DONE) << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
        return rows;
    }
    qint64 count(const QString& sql) const
    {
        const QStringList found = rows(sql);
        return found.isEmpty() ? -1 : found.first().toLongLong();
    }

private:
    sqlite3* m_db = nullptr;
};

class CrossFamilyRandomTest : public VersionCommandFixture
{
protected:
    void SetUp() override
    {
        VersionCommandFixture::SetUp();
        settingstest::ensureEnvironment();
        useRenamer();
        globals->defaultsFolder = BString(m_dir.path() + QStringLiteral("/defaults/"));
        QDir().mkpath(globals->defaultsFolder.toQString());
        writeDefaults(QStringLiteral("DefaultRaw.xmp"), 0.4);
        writeDefaults(QStringLiteral("DefaultRendered.xmp"), -0.2);
        writeDefaults(QStringLiteral("ResetAllSettings.xmp"), 0.0);
        // A base layer holding every option at its default, as a loaded one.
        Settings full(true);
        SettingsLayer* base = full.layerByID(Settings::kBaseLayerId);
        delete base->options;
        base->options = new OptionList(false);
        NewSettingsItemMap defaults;
        ASSERT_TRUE(full.toSettingsItems(defaults, DbID(m_catalog, 1), true, nullptr));
        for (const NewSettingsItem& item : qAsConst(defaults))
            m_defaultRows.insert(QStringLiteral("%1|%2|%3").arg(item.layer).arg(item.name, item.value));
        // Settings read from rows without this one do not respect the
        // transform: its absence means false.
        m_defaultRows.remove(QStringLiteral("-1|-respectsTransform|true"));
        m_defaultRows.insert(QStringLiteral("-1|-respectsTransform|false"));
        addMetadataTop();
        writePresets();
        ActOnVersions::Hooks selection;
        selection.topSelection = [this] { return &m_pasteSelection; };
        ActOnVersions::installHooks(selection);
    }
    void TearDown() override
    {
        ActOnVersions::installHooks({});
        VersionCommandFixture::TearDown();
    }

    // Preset files as the presets panel keeps them: base options only, base
    // options with a layer of their own, and a layer with a region (which
    // takes the place of the version's layers).
    void writePresets()
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/presets"));
        for (int kind = 0; kind < 3; ++kind) {
            Settings preset(false);
            SettingsLayer* base = settingstest::changeLayer(0, -1);
            settingstest::optionsOf(base).setInt(QStringLiteral("sat"), 0, 10 * kind - 5);
            settingstest::optionsOf(base).setDouble(QStringLiteral("exposureval"), 0, 0.25 * kind);
            preset.addLayer(base);
            if (kind > 0) {
                SettingsLayer* layer = settingstest::changeLayer(1, kind == 1 ? -1 : 1);
                layer->name = BString(QStringLiteral("Preset file layer"));
                settingstest::optionsOf(layer).setInt(QStringLiteral("contrast"), 0, 15);
                if (kind == 2)
                    layer->addRegion(new settingstest::TestRegion(SettingsRegion::eCircular, 1, 0, 4.0));
                preset.addLayer(layer);
            }
            XQString text;
            ASSERT_TRUE(preset.writeToString(text));
            QFile out(presetPath(kind) + QStringLiteral(".xmp"));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
    }
    // A preset file's path without its extension, as the panel names it.
    QString presetPath(int kind) const { return m_dir.path() + QStringLiteral("/presets/Preset %1").arg(kind); }
    // The browser's selection the clipboard pastes onto.
    SelectionList m_pasteSelection;

    void writeDefaults(const QString& name, double exposure) const
    {
        Settings settings(true);
        settings.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, exposure);
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        QFile out(globals->defaultsFolder.toQString() + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }

    // "layer|name|value" of every settings row of the default settings.
    QSet<QString> m_defaultRows;

    QString catalogFolder() const { return DbManager::instance()->spec(m_catalog).url.toQString(); }

    // A new folder in the image folder bound to a disk folder of its own
    // there: copies into it are new masters and versions.
    DbID boundFolder(const QString& name)
    {
        const QString disk = m_images + QLatin1Char('/') + name.toLower();
        EXPECT_TRUE(QDir().mkpath(disk));
        const DbID folder = DBNewFolderCommand(m_root->id(), BString(name)).folderId();
        PathTableItem node;
        EXPECT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(node, m_catalog, BString(disk)));
        ContainerItem row;
        row.id = folder;
        row.reference = node.id;
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable().updateRefereceID(row));
        return folder;
    }

    // Every file below a folder with a digest of its bytes.
    static QStringList tree(const QString& folder)
    {
        QStringList lines;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The preview builder writes previews in the background, whenever
            // it gets to a queued version: their files come and go with it.
            if (path.endsWith(QLatin1String(".trashinfo")) || path.contains(QLatin1String(".prv.noindex")))
                continue;
            QFile in(path);
            EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
            lines.append(QDir(folder).relativeFilePath(path) + QLatin1Char('=')
                         + QString::fromLatin1(QCryptographicHash::hash(in.readAll(), QCryptographicHash::Md5).toHex()));
        }
        lines.sort();
        return lines;
    }

    // The settings writer stores every option of a version and the bulk
    // change only what it changed: a row ("settingsID|layer|name|value")
    // holding the option's default (or, in a base or settings row, no value;
    // above the base layer an empty value, which the bulk replay drops) is
    // the same as no row.
    bool settingsRowCounts(const QString& row) const
    {
        const QStringList parts = row.split(QLatin1Char('|'));
        const int layer = parts.value(1).toInt();
        const QString value = parts.mid(3).join(QLatin1Char('|'));
        if (layer > 0)
            return !value.isEmpty() && value != QLatin1String("NULL");
        return value != QLatin1String("NULL")
            && !m_defaultRows.contains(parts.value(1) + QLatin1Char('|') + parts.value(2) + QLatin1Char('|') + value);
    }

    // The rows (filtered as the dump filters them) that settings store.
    QStringList rowsOf(const Settings& settings, qint64 settingsId) const
    {
        NewSettingsItemMap items;
        settings.toSettingsItems(items, DbID(m_catalog, quint64(settingsId)), true, nullptr);
        QStringList rows;
        for (const NewSettingsItem& item : qAsConst(items)) {
            const QString text = QStringLiteral("%1|%2|%3|%4").arg(settingsId).arg(item.layer).arg(item.name, item.value);
            if (item.isMulti ? !item.value.isEmpty() : settingsRowCounts(text))
                rows.append(text);
        }
        rows.sort();
        return rows;
    }

    // A live version's settings in memory are what it reads from its rows:
    // whatever changed them there wrote them (the dump writes what is
    // pending first), and whatever rewrote the rows made it read them again.
    void expectLiveSettingsEqualRows() const
    {
        const CrossRawCatalog raw(catalogFolder());
        for (const QString& row : raw.rows(QStringLiteral("SELECT id, settingID FROM Version WHERE ifnull(remove, 0) = 0"))) {
            const DbID id(m_catalog, row.section(QLatin1Char('|'), 0, 0).toULongLong());
            const qint64 settingsId = row.section(QLatin1Char('|'), 1, 1).toLongLong();
            const AssetPtr<SettingsAsset> live = versions()->liveSettings(id);
            if (!live || !live->valid())
                continue;
            QStringList memory;
            QStringList stored;
            {
                QReadLocker locker(&NewSettingsTable::s_rwLock);
                memory = rowsOf(live->settings, settingsId);
                NewSettingsItemMap items;
                ASSERT_TRUE(CatalogTables::instance().newSettingsTable().getItems(items, DbID(m_catalog, quint64(settingsId)), -1));
                Settings read(false);
                read.fromSettingsItems(items, true, true);
                stored = rowsOf(read, settingsId);
            }
            EXPECT_EQ(memory, stored) << "version " << id.row();
        }
    }

    // Steps `stack` to each index in turn: at each, every table and file is
    // as it was first seen there, and `check` holds.
    void expectSeenAt(Commander& stack, const QMap<int, QStringList>& seen, std::initializer_list<int> indices,
                      const std::function<void(int)>& check) const
    {
        for (const int index : indices) {
            SCOPED_TRACE(index);
            stack.setIndex(index);
            const QStringList now = dump();
            EXPECT_TRUE(now == seen.value(index)) << crossDifferences(seen.value(index), now).c_str();
            check(index);
        }
    }

    // Pushes `command` on `stack` (a selection command finalized first, as
    // its maker does) and keeps the dump first seen at the index it leads to.
    void pushSeen(Commander& stack, QMap<int, QStringList>& seen, BUndoCommand* command) const
    {
        ASSERT_TRUE(command);
        if (auto* selection = dynamic_cast<SelectionCommand*>(command))
            selection->finalize();
        ASSERT_TRUE(stack.push(command));
        seen.insert(stack.index(), dump());
    }

    // Every table of the catalog sorted (live rows only: a row marked
    // removed is what undo leaves for redo to bring back, and the program
    // never shows it), the image files and the trash by content (a file
    // put back and trashed again may take another slot).
    // The versions' rows as their settings writer stores them whole.
    bool writtenWhole(const QList<DbID>& ids)
    {
        for (const DbID& id : ids) {
            const Version version = find(id);
            if (!version || wait(version->settingsAsset()) != 0)
                return false;
            version->settingsAsset()->setModified(true);
        }
        return versions()->writeSettings(false, ids);
    }
    QStringList dump() const
    {
        // What the program holds in memory reaches the rows first, as every
        // command makes it do before it runs.
        const CrossRawCatalog live(catalogFolder());
        QList<DbID> ids;
        for (const QString& row : live.rows(QStringLiteral("SELECT id FROM Version WHERE ifnull(remove, 0) = 0")))
            ids.append(DbID(m_catalog, row.toULongLong()));
        EXPECT_TRUE(versions()->writeSettings(false, ids));
        QStringList out;
        const CrossRawCatalog raw(catalogFolder());
        const QStringList tables = raw.rows(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' UNION ALL SELECT name FROM settingsDb.sqlite_master "
            "WHERE type = 'table' UNION ALL SELECT name FROM metaDb.sqlite_master WHERE type = 'table' UNION ALL "
            "SELECT name FROM thumbsDb.sqlite_master WHERE type = 'table'"));
        // The settings rows as the program reads them: a version reads its
        // rows into settings whose layer positions are made distinct, so
        // rows that differ only there are the same settings.
        QMap<qint64, NewSettingsItemMap> settingsRows;
        for (const char* table : {"NewSettings", "NewSettingsMulti"}) {
            for (const QString& row : raw.rows(QStringLiteral("SELECT settingsID, layer, name, value FROM %1 WHERE "
                                                              "ifnull(remove, 0) = 0")
                                                   .arg(QLatin1String(table)))) {
                const QStringList parts = row.split(QLatin1Char('|'));
                NewSettingsItem item;
                item.settingsID = parts.at(0).toULongLong();
                item.layer = parts.at(1).toInt();
                item.name = parts.at(2);
                const QString value = parts.mid(3).join(QLatin1Char('|'));
                item.value = value == QLatin1String("NULL") ? QString() : value;
                settingsRows[qint64(item.settingsID)].insert(item.layer, item);
            }
        }
        out << QStringLiteral("## settings as read");
        for (auto it = settingsRows.cbegin(); it != settingsRows.cend(); ++it) {
            Settings read(false);
            read.fromSettingsItems(it.value(), true, true);
            out << rowsOf(read, it.key());
        }
        for (const QString& table : tables) {
            if (crossExcludedTable(table) || table == QLatin1String("NewSettings")
                || table == QLatin1String("NewSettingsMulti"))
                continue;
            QStringList kept;
            bool removable = false;
            for (const QString& column : raw.rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table))) {
                if (column.compare(QLatin1String("remove"), Qt::CaseInsensitive) == 0)
                    removable = true;
                else if (!crossExcludedColumn(table, column))
                    kept.append(QLatin1Char('"') + column + QLatin1Char('"'));
            }
            QString sql = QStringLiteral("SELECT %1 FROM \"%2\"").arg(kept.join(QLatin1Char(',')), table);
            QStringList where;
            if (removable)
                where.append(QStringLiteral("ifnull(remove, 0) = 0"));
            // The metadata tree keeps the nodes a change made, as the keyword
            // tree keeps its keywords: undo takes the versions out of a node,
            // not the node. Nodes with live rows and the top of the tree count.
            if (table == QLatin1String("MetaData"))
                where.append(QStringLiteral("(parent IS NULL OR parent = 10 OR EXISTS (SELECT 1 FROM Browse b WHERE "
                                            "b.id = MetaData.id AND ifnull(b.remove, 0) = 0))"));
            // Undoing a new folder hides its rows and keeps its disk folder
            // and path node for the redo: a node counts while a live folder
            // or master file lies there.
            if (table == QLatin1String("Paths"))
                where.append(QStringLiteral("(id IN (SELECT pathID FROM ContainerInfo WHERE ifnull(remove, 0) = 0) OR id "
                                            "IN (SELECT pathId FROM MasterFile WHERE ifnull(remove, 0) = 0))"));
            if (!where.isEmpty())
                sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            QStringList rows = raw.rows(sql);
            rows.sort();
            out << QStringLiteral("## ") + table + QLatin1Char(' ') + kept.join(QLatin1Char('|')) << rows;
        }
        out << QStringLiteral("## files") << tree(m_images);
        QStringList trashed;
        for (const QString& line : tree(trashFiles()))
            trashed.append(line.section(QLatin1Char('='), 1));
        trashed.sort();
        out << QStringLiteral("## trash") << trashed;
        return out;
    }

    // What must hold across tables, whatever the history did.
    void expectInvariants() const
    {
        const CrossRawCatalog raw(catalogFolder());
        const struct
        {
            const char* what;
            const char* sql;
        } checks[] = {
            {"live browse rows of versions that are not live",
             "SELECT count(*) FROM Browse b WHERE ifnull(b.remove, 0) = 0 AND NOT EXISTS (SELECT 1 FROM Version v "
             "WHERE v.id = b.childID AND ifnull(v.remove, 0) = 0)"},
            {"live entries of versions that are not live",
             "SELECT count(*) FROM Container c WHERE ifnull(c.remove, 0) = 0 AND c.type = 2 AND NOT EXISTS (SELECT 1 "
             "FROM Version v WHERE v.id = c.childID AND ifnull(v.remove, 0) = 0)"},
            {"live entries in containers that are not live",
             "SELECT count(*) FROM Container c WHERE ifnull(c.remove, 0) = 0 AND NOT EXISTS (SELECT 1 FROM "
             "ContainerInfo i WHERE i.id = c.id AND ifnull(i.remove, 0) = 0)"},
            {"live settings rows of versions that are not live",
             "SELECT count(*) FROM NewSettings n WHERE ifnull(n.remove, 0) = 0 AND n.settingsID IN (SELECT settingID "
             "FROM Version WHERE ifnull(remove, 0) != 0 UNION SELECT importSettingID FROM Version WHERE ifnull(remove, "
             "0) != 0) AND n.settingsID NOT IN (SELECT settingID FROM Version WHERE ifnull(remove, 0) = 0 UNION "
             "SELECT importSettingID FROM Version WHERE ifnull(remove, 0) = 0)"},
            {"live versions of masters that are not live",
             "SELECT count(*) FROM Version v WHERE ifnull(v.remove, 0) = 0 AND NOT EXISTS (SELECT 1 FROM Master m "
             "WHERE m.id = v.masterID AND ifnull(m.remove, 0) = 0)"},
            {"live masters without a live file row",
             "SELECT count(*) FROM Master m WHERE ifnull(m.remove, 0) = 0 AND NOT EXISTS (SELECT 1 FROM MasterFile f "
             "WHERE f.id = m.id AND ifnull(f.remove, 0) = 0)"},
        };
        for (const auto& check : checks)
            EXPECT_EQ(raw.count(QString::fromLatin1(check.sql)), 0) << check.what;
    }

    struct LiveEntry
    {
        SelectionRecord record;
        bool stacked = false;
    };
    // The live version entries in live containers, as selection records.
    QList<LiveEntry> liveEntries() const
    {
        QList<LiveEntry> entries;
        const CrossRawCatalog raw(catalogFolder());
        for (const QString& row : raw.rows(QStringLiteral(
                 "SELECT c.hid, c.id, c.childID, ifnull(i.pathID, 0) = 0 FROM Container c JOIN ContainerInfo i ON i.id "
                 "= c.id WHERE ifnull(c.remove, 0) = 0 AND ifnull(i.remove, 0) = 0 AND c.type = 2 ORDER BY c.hid"))) {
            const QStringList parts = row.split(QLatin1Char('|'));
            LiveEntry entry;
            entry.record = SelectionRecord(HID(m_catalog, parts.at(0).toULongLong()),
                                           DbID(m_catalog, parts.at(1).toULongLong()),
                                           DbID(m_catalog, parts.at(2).toULongLong()));
            entry.record.flags = SelectionRecord::Visible;
            entry.stacked = parts.at(3) == QLatin1String("1");
            entries.append(entry);
        }
        return entries;
    }
    // The live folders bound to a disk folder in the image folder's tree
    // (the catalog also holds folders for its ancestors, which no command
    // of the test may touch).
    QList<DbID> liveFolders() const
    {
        QList<DbID> folders;
        const CrossRawCatalog raw(catalogFolder());
        for (const QString& row : raw.rows(QStringLiteral("SELECT id, pathID FROM ContainerInfo WHERE ifnull(remove, "
                                                          "0) = 0 AND ifnull(pathID, 0) != 0 ORDER BY id"))) {
            const QString path = CatalogTables::instance()
                                     .pathTable()
                                     .getNameRecursive(DbID(m_catalog, row.section(QLatin1Char('|'), 1).toULongLong()))
                                     .toQString();
            if (path == m_images || path.startsWith(m_images + QLatin1Char('/')))
                folders.append(DbID(m_catalog, row.section(QLatin1Char('|'), 0, 0).toULongLong()));
        }
        return folders;
    }

    std::unique_ptr<Settings> bulkChange(std::mt19937& random);
    // The versions and values of the last command made, for the log.
    QStringList m_described;
    // The settings clipboard's copy and paste, or a preset file applied, on
    // the hub: true when a step was pushed.
    bool pasteOrApply(std::mt19937& random, int family, Commander& hub, const QList<SelectionRecord>& chosen,
                      const QList<LiveEntry>& entries);
    // A command, or one pushed on the hub already (`pushed`).
    BUndoCommand* makeCommand(std::mt19937& random, int& family, Commander& hub, bool& pushed);
    void runSeed(unsigned seed, int steps);
    // The walk's catalog, then `seeds` seeds from `first` on it in turn;
    // with `bound`, one of its folders is bound to a disk folder of its own.
    void walkSeeds(unsigned first, int seeds, bool bound = true);
};

const QStringList kCrossKeywords = {QStringLiteral("Trip"), QStringLiteral("Trip;Paris"),
                                    QStringLiteral("Animals;Dogs"), QStringLiteral("Animals")};

std::unique_ptr<Settings> CrossFamilyRandomTest::bulkChange(std::mt19937& random)
{
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    QMap<QString, QVariant> values;
    const int count = 1 + pick(3);
    for (int i = 0; i < count; ++i) {
        switch (pick(6)) {
        case 0: values.insert(QStringLiteral("rating"), pick(6)); break;
        case 1: values.insert(QStringLiteral("label"), pick(4)); break;
        case 2: values.insert(QStringLiteral("exposureval"), 0.125 * pick(9)); break;
        case 3: values.insert(QStringLiteral("City"), pick(2) ? QStringLiteral("Lyon") : QString()); break;
        case 4: values.insert(QStringLiteral("tag"), pick(3)); break;
        default: {
            QStringList entries;
            for (int k = 0; k < 1 + pick(2); ++k)
                entries << (pick(3) == 0 ? QStringLiteral("-") : QString()) + kCrossKeywords.at(pick(kCrossKeywords.size()));
            values.insert(QStringLiteral("keywordlist"), entries.join(QLatin1Char(',')));
        }
        }
    }
    QList<QPair<QString, QVariant>> list;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        list.append({it.key(), it.value()});
        m_described.append(it.key() + QLatin1Char('=') + it.value().toString());
    }
    auto change = std::make_unique<Settings>(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    OptionList& options = settingstest::optionsOf(layer);
    for (const auto& value : list) {
        if (value.second.type() == QVariant::Int)
            options.setInt(value.first, 0, value.second.toInt());
        else if (value.second.type() == QVariant::Double)
            options.setDouble(value.first, 0, value.second.toDouble());
        else
            options.setString(value.first, 0, value.second.toString());
    }
    change->addLayer(layer);
    return change;
}

// One random command of one family; null when the family found nothing to
// do (a constructor that throws changes nothing).
bool CrossFamilyRandomTest::pasteOrApply(std::mt19937& random, int family, Commander& hub,
                                        const QList<SelectionRecord>& chosen, const QList<LiveEntry>& entries)
{
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    // A push takes the index one up (it cuts the redo tail: the count
    // may stay).
    const int before = hub.index();
    QList<SelectionRecord> records = chosen;
    // Pasting onto the active versions only takes the first of them.
    const bool justActive = family == 14 && pick(2) == 0;
    for (int i = 0; i < records.size(); ++i) {
        if (i == 0 || !justActive)
            records[i].flags |= SelectionRecord::Active;
    }
    select(m_pasteSelection, records);
    if (family == 14) {
        // Copied from any live version, which becomes the hot one.
        const Version hot = find(entries.at(pick(entries.size())).record.id);
        if (!hot || wait(hot) != 0)
            return false;
        m_described.prepend(QStringLiteral("from %1%2").arg(hot->id().row()).arg(justActive ? " to active" : ""));
        hub.setHotness(hot);
        hub.copySettings();
        hub.pasteSettings(justActive);
        hub.setHotness(VersionPtr());
    } else {
        const int kind = pick(3);
        m_described.prepend(QStringLiteral("preset file %1").arg(kind));
        const std::unique_ptr<Settings> preset(CPresetsItem::loadSettings(presetPath(kind)));
        if (!preset)
            return false;
        BUndoCommand* command = presetapply::command(*preset, m_pasteSelection.selectedDbIDs(),
                                                     QStringLiteral("Apply Preset: Preset %1").arg(kind));
        if (command)
            hub.push(command);
    }
    return hub.index() != before;
}

BUndoCommand* CrossFamilyRandomTest::makeCommand(std::mt19937& random, int& family, Commander& hub, bool& pushed)
{
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const QList<LiveEntry> entries = liveEntries();
    pushed = false;
    family = pick(16);
    if (entries.isEmpty() && family < 12)
        return nullptr;
    QList<SelectionRecord> chosen;
    const int size = entries.isEmpty() ? 0 : 1 + (entries.size() > 1 && pick(3) == 0 ? 1 : 0);
    QSet<quint64> hids;
    for (int i = 0; i < size; ++i) {
        const SelectionRecord& record = entries.at(pick(entries.size())).record;
        if (!hids.contains(record.hid.handle())) {
            hids.insert(record.hid.handle());
            chosen.append(record);
        }
    }
    QList<DbID> versions;
    for (const SelectionRecord& record : qAsConst(chosen)) {
        if (!versions.contains(record.id))
            versions.append(record.id);
    }
    SelectionList live;
    select(live, chosen);
    const QList<DbID> folders = liveFolders();
    m_described.clear();
    for (const DbID& version : qAsConst(versions))
        m_described.append(QString::number(version.row()));
    if (family >= 14) {
        if (entries.isEmpty())
            return nullptr;
        try {
            pushed = pasteOrApply(random, family, hub, chosen, entries);
        } catch (int) {
        }
        return nullptr;
    }
    try {
        switch (family) {
        case 0:
        case 1:
            return new BulkSettingsChangedCmd(versions, bulkChange(random).get(), QStringLiteral("Random"), QString());
        case 2:
            return pick(2) ? static_cast<BUndoCommand*>(new SetToDefaultsCommand(versions))
                           : static_cast<BUndoCommand*>(new ReSetAllSettingsCommand(versions));
        case 3: {
            if (pick(2))
                return new IncrementalChangeCommand(versions, QStringLiteral("autorotate"), pick(2) ? 1 : -1,
                                                    QStringLiteral("Rotate"));
            auto pasted = std::make_unique<Settings>(false);
            SettingsLayer* layer = settingstest::changeLayer(0, -1);
            settingstest::optionsOf(layer).setDouble(QStringLiteral("exposureval"), 0, 0.3);
            pasted->addLayer(layer);
            return new PasteLensCommand(versions, pasted.get());
        }
        case 4: {
            // A preset: base options and a layer of its own.
            auto preset = std::make_unique<Settings>(false);
            SettingsLayer* base = settingstest::changeLayer(0, -1);
            settingstest::optionsOf(base).setInt(QStringLiteral("sat"), 0, pick(40) - 20);
            preset->addLayer(base);
            SettingsLayer* adjust = settingstest::changeLayer(1, -1);
            adjust->name = BString("Preset Layer");
            settingstest::optionsOf(adjust).setDouble(QStringLiteral("exposureval"), 0, 0.25 * pick(4));
            preset->addLayer(adjust);
            return new BulkSettingsChangedCmd(versions, preset.get(), QStringLiteral("Preset"), QString());
        }
        case 5: {
            // An interactive edit of one version: layers and regions added,
            // edited, moved and deleted.
            const Version version = find(versions.first());
            if (!version || wait(version) != 0)
                return nullptr;
            const AssetPtr<SettingsAsset> settings = version->settingsAsset();
            if (!settings || wait(settings) != 0)
                return nullptr;
            settingstest::CompoundChangeGenerator generate{unsigned(random())};
            QList<DbID> one{versions.first()};
            return new SettingsChangedCmd(one, generate.change(settings->settings, true), QStringLiteral("Edit"),
                                          QStringList());
        }
        case 6: {
            const int mode = 4 + pick(4);
            auto* command = new NewVersionCommand(live, mode);
            command->setText(QStringLiteral("mode %1").arg(mode));
            return command;
        }
        case 7:
            return new RemoveVersionCommand(live, true, false, pick(2) == 1, SelectionList());
        case 8: {
            static const QStringList formats{QStringLiteral("r[rseq][oext]"), QStringLiteral("[oname]x[oext]"),
                                             QStringLiteral("v[rseq]")};
            return new RenameVersionCommand(live, BString(formats.at(pick(formats.size()))), pick(2) == 1, pick(5),
                                            QString());
        }
        case 9:
            if (folders.isEmpty())
                return nullptr;
            return new CopyMoveVersionCommand(live, folders.at(pick(folders.size())), pick(2) == 1, pick(3) != 0, 0);
        case 10:
            return pick(3) == 0 ? static_cast<BUndoCommand*>(new UnStackCommand(live))
                                : static_cast<BUndoCommand*>(new StackCommand(live));
        case 11:
            return new ToggleStackCommand(live);
        case 12:
            if (folders.isEmpty())
                return nullptr;
            return new DBNewFolderCommand(folders.at(pick(folders.size())),
                                          BString(QStringLiteral("F%1").arg(pick(1000))));
        default: {
            // The image folder itself keeps its name: new masters are
            // written there.
            QList<DbID> renamable = folders;
            renamable.removeAll(m_root->id());
            if (renamable.isEmpty())
                return nullptr;
            return new DBRenameFolderCommand(renamable.at(pick(renamable.size())),
                                             BString(QStringLiteral("R%1").arg(pick(1000))));
        }
        }
    } catch (int) {
        return nullptr;
    }
}

void CrossFamilyRandomTest::runSeed(unsigned seed, int steps)
{
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    // The hub is the program's undo stack, which the clipboard pushes on.
    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen;
    seen.insert(0, dump());
    int family = -1;
    QStringList log;
    for (int step = 0; step < steps; ++step) {
        const int action = pick(10);
        QString what;
        if (action < 2 && stack.canUndo()) {
            stack.undo();
            what = QStringLiteral("undo");
        } else if (action < 4 && stack.canRedo()) {
            stack.redo();
            what = QStringLiteral("redo");
        } else if (action == 4 && stack.count() > 0) {
            stack.setIndex(pick(stack.count() + 1));
            what = QStringLiteral("setIndex");
        } else {
            const int index = stack.index();
            bool pushed = false;
            BUndoCommand* command = makeCommand(random, family, stack, pushed);
            static const char* const names[] = {"bulk", "bulk", "defaults or reset", "rotation or lens paste", "preset",
                                                "edit", "new version", "remove", "rename", "copy or move", "stack",
                                                "toggle stack", "new folder", "rename folder",
                                                "clipboard copy and paste", "preset file"};
            what = QString::fromLatin1(names[family]);
            // A command refused or not made must have changed nothing: the
            // index stays and so must its dump.
            if (pushed) {
                what += QLatin1Char(' ') + stack.undoText() + QStringLiteral(" [") + m_described.join(QLatin1Char(' '))
                    + QStringLiteral("] pushed");
                for (auto it = seen.begin(); it != seen.end();)
                    it = it.key() > index ? seen.erase(it) : std::next(it);
            } else if (command) {
                what += QLatin1Char(' ') + command->text() + QStringLiteral(" [") + m_described.join(QLatin1Char(' '))
                    + QLatin1Char(']');
                if (auto* selection = dynamic_cast<SelectionCommand*>(command))
                    selection->finalize();
                auto* edit = dynamic_cast<SettingsChangedCmd*>(command);
                if (stack.push(command)) {
                    // An edit folded into the open step of its versions'
                    // settings must be folded into the command that opened
                    // it, or its undo would take that command's change too.
                    if (stack.index() == index)
                        what += QStringLiteral(" merged");
                    else {
                        EXPECT_FALSE(edit && edit->merged()) << "an edit folded into another command's step";
                    }
                    // The states above the old index went with their commands.
                    for (auto it = seen.begin(); it != seen.end();)
                        it = it.key() > index ? seen.erase(it) : std::next(it);
                    what += QStringLiteral(" pushed");
                } else {
                    what += QStringLiteral(" refused");
                }
            } else {
                what += QStringLiteral(" not made");
            }
        }
        log.append(QStringLiteral("%1: %2 -> index %3").arg(step).arg(what).arg(stack.index()));
        SCOPED_TRACE(QStringLiteral("seed %1 step %2 (%3) index %4").arg(seed).arg(step).arg(what).arg(stack.index())
                         .toStdString());
        const QStringList now = dump();
        expectLiveSettingsEqualRows();
        if (!seen.contains(stack.index()))
            seen.insert(stack.index(), now);
        else {
            EXPECT_TRUE(now == seen.value(stack.index())) << crossDifferences(seen.value(stack.index()), now).c_str();
        }
        expectInvariants();
        expectAssetsEqualRows();
        if (HasFailure()) {
            ADD_FAILURE() << "steps:\n" << log.join(QLatin1Char('\n')).toStdString();
            return;
        }
    }
}

void CrossFamilyRandomTest::walkSeeds(unsigned first, int seeds, bool bound)
{
    // Three folders of masters, each with a sidecar; one master with a
    // second version in another folder.
    const AssetPtr<ContainerAsset> second = commandstest::imageFolderContainer(m_images + "/second", m_catalog);
    const AssetPtr<ContainerAsset> third = commandstest::imageFolderContainer(m_images + "/third", m_catalog);
    ASSERT_TRUE(second && third);
    if (bound) {
        ASSERT_TRUE(boundFolder(QStringLiteral("Bound")).isComplete());
    }
    const QList<AssetPtr<ContainerAsset>> folders{m_root, second, third};
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("img%1.jpg").arg(i);
        const SelectionRecord record = image(name, QByteArray(), folders.at(i % 3));
        QFile sidecar(imagePath(QStringLiteral("img%1.xmp").arg(i)));
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
        sidecar.write(name.toUtf8());
        if (i == 0)
            anotherVersion(record, second);
    }
    // Every version's rows as its settings writer stores them, as after an
    // import: the rows the fixture made hold only some options.
    QList<DbID> all;
    for (const LiveEntry& entry : liveEntries()) {
        const Version version = find(entry.record.id);
        ASSERT_TRUE(version);
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        ASSERT_EQ(wait(settings), 0);
        settings->setModified(true);
        all.append(entry.record.id);
    }
    ASSERT_TRUE(versions()->writeSettings(false, all));
    int added = 0;
    for (unsigned seed = first; seed < first + unsigned(seeds); ++seed) {
        // Removals empty the catalog over many seeds: each starts with a few
        // versions at least.
        while (liveEntries().size() < 4) {
            const QString name = QStringLiteral("more%1.jpg").arg(added++);
            QList<DbID> one{image(name, QByteArray(), m_root).id};
            const Version version = find(one.first());
            ASSERT_TRUE(version);
            ASSERT_EQ(wait(version->settingsAsset()), 0);
            version->settingsAsset()->setModified(true);
            ASSERT_TRUE(versions()->writeSettings(false, one));
        }
        runSeed(seed, 40);
        if (HasFailure())
            break;
        // Long runs of many seeds are followed by this line.
        qInfo("CrossFamilyRandomTest: seed %u passed", seed);
    }
}

TEST_F(CrossFamilyRandomTest, EveryIndexGivesBackItsWholeCatalogAndFiles)
{
    const unsigned first = qEnvironmentVariableIsSet("ZANDREL_CROSS_FIRST_SEED")
        ? unsigned(qEnvironmentVariableIntValue("ZANDREL_CROSS_FIRST_SEED"))
        : 1u;
    const int seeds = qEnvironmentVariableIsSet("ZANDREL_CROSS_SEEDS") ? qEnvironmentVariableIntValue("ZANDREL_CROSS_SEEDS")
                                                                       : 8;
    walkSeeds(first, seeds);
}

// Seeds that once failed, each walked first on a fresh catalog as it was
// when it failed (the seeds of one run share their catalog; 100301 failed
// before the walk's catalog had a bound folder).
class CrossFamilySeedTest : public CrossFamilyRandomTest, public testing::WithParamInterface<unsigned>
{
};

TEST_P(CrossFamilySeedTest, EveryIndexGivesBackItsWholeCatalogAndFiles)
{
    walkSeeds(GetParam(), 1, false);
}

INSTANTIATE_TEST_SUITE_P(Fixed, CrossFamilySeedTest, testing::Values(100301u));

// A removal records its version's browse rows by id, but undoing and
// redoing an earlier keyword change deletes those rows and files them again
// under new ids: the removal's redo must take the rows the version has then.
// Here the new version's copies, hidden by its undo, keep higher ids, so the
// keyword rows filed again cannot take back their old ones.
TEST_F(CrossFamilyRandomTest, ARemovalRedoneAfterItsVersionsKeywordsWereReplayedTakesThemAll)
{
    const SelectionRecord removed = image(QStringLiteral("removed.jpg"));
    const SelectionRecord source = image(QStringLiteral("source.jpg"));
    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    Settings keywords(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    settingstest::optionsOf(layer).setString(QStringLiteral("keywordlist"), 0, QStringLiteral("Trip;Paris,Animals;Dogs"));
    keywords.addLayer(layer);
    QList<DbID> both{removed.id, source.id};
    pushSeen(stack, seen, new BulkSettingsChangedCmd(both, &keywords, QStringLiteral("Keywords"), QString()));
    SelectionList fromSource;
    select(fromSource, {source});
    pushSeen(stack, seen, new NewVersionCommand(fromSource, 4));
    SelectionList toRemove;
    select(toRemove, {removed});
    pushSeen(stack, seen, new RemoveVersionCommand(toRemove, true, false, false, SelectionList()));
    expectSeenAt(stack, seen, {0, 3, 1, 3}, [&](int) { expectInvariants(); });
}

// A preset whose layer takes the place of a version's layers deletes the
// layer the version works on. An edit after it that adds a layer of that id
// and works there, undone, stores the base layer as the current one again:
// undoing the preset must bring back the current layer the version had.
TEST_F(CrossFamilyRandomTest, APresetReplacingTheCurrentLayerGivesItBackWhenUndoneAfterAnEdit)
{
    const SelectionRecord edited = image(QStringLiteral("edited.jpg"));
    const SelectionRecord other = image(QStringLiteral("other.jpg"));
    ASSERT_TRUE(writtenWhole({edited.id, other.id}));
    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    // Works on the second of two layers of its own.
    const auto workOnLayer = [&](const QList<int>& ids) {
        // The command keeps the change.
        auto* change = new Settings(false);
        for (const int id : ids) {
            SettingsLayer* layer = settingstest::changeLayer(id, id);
            settingstest::optionsOf(layer).setInt(QStringLiteral("contrast"), 0, 10 * id);
            change->addLayer(layer);
        }
        change->curLayer = ids.last();
        QList<DbID> one{edited.id};
        pushSeen(stack, seen, new SettingsChangedCmd(one, change, QStringLiteral("Edit"), QStringList()));
    };
    workOnLayer({1, 2});
    const std::unique_ptr<Settings> preset(CPresetsItem::loadSettings(presetPath(2)));
    ASSERT_TRUE(preset);
    pushSeen(stack, seen, presetapply::command(*preset, {edited.id, other.id}, QStringLiteral("Apply Preset: Preset 2")));
    workOnLayer({2});
    EXPECT_TRUE(seen.value(0) != seen.value(1));
    expectSeenAt(stack, seen, {2, 1, 0, 3, 0}, [&](int) { expectLiveSettingsEqualRows(); });
}


// A bulk step that cut a version's history tail cuts it again when redone.
// An edit redone just before it has moved the version's current step in
// memory only: the tail must be taken from where the version stands then,
// or the edit's own step is cut with it, and the step's next undo, finding
// the current step cut, takes the whole history for a tail.
TEST_F(CrossFamilyRandomTest, ABulkStepRedoneAfterAnEditCutsOnlyTheTailPastTheEdit)
{
    const SelectionRecord edited = image(QStringLiteral("edited.jpg"));
    ASSERT_TRUE(writtenWhole({edited.id}));
    const Version version = find(edited.id);
    ASSERT_TRUE(version);
    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    QList<DbID> one{edited.id};
    const auto bulk = [&](const QString& option, int value) {
        Settings change(false);
        SettingsLayer* layer = settingstest::changeLayer(0, -1);
        settingstest::optionsOf(layer).setInt(option, 0, value);
        change.addLayer(layer);
        return new BulkSettingsChangedCmd(one, &change, QStringLiteral("Bulk"), QString());
    };
    // A step of history before the edit, the edit, and a bulk step undone:
    // the next bulk step cuts it.
    pushSeen(stack, seen, bulk(QStringLiteral("rating"), 1));
    auto* change = new Settings(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    settingstest::optionsOf(layer).setInt(QStringLiteral("contrast"), 0, 20);
    change->addLayer(layer);
    pushSeen(stack, seen, new SettingsChangedCmd(one, change, QStringLiteral("Edit"), QStringList()));
    pushSeen(stack, seen, bulk(QStringLiteral("rating"), 2));
    stack.undo();
    pushSeen(stack, seen, bulk(QStringLiteral("label"), 3));
    expectSeenAt(stack, seen, {1, 3, 2, 1, 3, 0, 3}, [&](int) { expectLiveSettingsEqualRows(); });
}

// A copy into a bound folder gives its new version the source's browse
// rows. Rows that a cleared value left behind as tombstones are not the
// source's metadata: the copy's undo and redo must never bring them to life
// under the copy.
TEST_F(CrossFamilyRandomTest, ACopyIntoABoundFolderTakesOnlyTheLiveMetadataOfItsSource)
{
    const SelectionRecord source = image(QStringLiteral("source.jpg"));
    const DbID bound = boundFolder(QStringLiteral("Bound"));

    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    // Keywords, and with `values` a rating, label, tag and city.
    const auto change = [&](const QString& keywords, bool values) {
        Settings metadata(false);
        SettingsLayer* layer = settingstest::changeLayer(0, -1);
        OptionList& options = settingstest::optionsOf(layer);
        options.setString(QStringLiteral("keywordlist"), 0, keywords);
        if (values) {
            options.setInt(QStringLiteral("rating"), 0, 3);
            options.setInt(QStringLiteral("label"), 0, 2);
            options.setInt(QStringLiteral("tag"), 0, 1);
            options.setString(QStringLiteral("City"), 0, QStringLiteral("Lyon"));
        }
        metadata.addLayer(layer);
        QList<DbID> one{source.id};
        pushSeen(stack, seen, new BulkSettingsChangedCmd(one, &metadata, QStringLiteral("Metadata"), QString()));
    };
    change(QStringLiteral("Trip;Paris"), false);
    change(QStringLiteral("Animals;Dogs"), true);
    // Walked back and forth, as the history walk does: the second change's
    // undo marks the rows of the values it set removed (they had none
    // before), its redo brings them back; the copy is made after its undo.
    for (const int index : {1, 2, 1})
        stack.setIndex(index);
    // A version's live keyword lists and its live browse rows by node.
    const auto liveMetadata = [&](const DbID& version) {
        const CrossRawCatalog raw(catalogFolder());
        return raw.rows(QStringLiteral("SELECT m.value FROM settingsDb.NewSettingsMulti m JOIN Version v ON "
                                       "v.settingID = m.settingsID WHERE v.id = %1 AND m.name = 'keywordlist' AND "
                                       "ifnull(m.remove, 0) = 0 ORDER BY 1")
                           .arg(version.row()))
            + raw.rows(QStringLiteral("SELECT n.path, b.value FROM Browse b JOIN metaDb.MetaData n ON n.id = b.id "
                                      "WHERE b.childID = %1 AND ifnull(b.remove, 0) = 0 ORDER BY 1, 2")
                           .arg(version.row()));
    };
    // How many live versions each node of the metadata browser holds.
    const auto nodeCounts = [&] {
        return CrossRawCatalog(catalogFolder())
            .rows(QStringLiteral("SELECT n.path, count(DISTINCT b.childID) FROM Browse b JOIN metaDb.MetaData n ON "
                                 "n.id = b.id WHERE ifnull(b.remove, 0) = 0 GROUP BY n.path ORDER BY 1"));
    };
    const QStringList sourceRows = liveMetadata(source.id);
    ASSERT_TRUE(sourceRows.contains(QStringLiteral("Trip;Paris")));
    ASSERT_FALSE(sourceRows.join(QLatin1Char(' ')).contains(QLatin1String("Dogs")));
    // The source's tombstone the copy must not revive.
    ASSERT_GT(CrossRawCatalog(catalogFolder())
                  .count(QStringLiteral("SELECT count(*) FROM Browse WHERE childID = %1 AND remove != 0").arg(source.id.row())),
              0);
    const QStringList onceEach = nodeCounts();
    QStringList twiceEach;
    for (const QString& count : onceEach)
        twiceEach.append(count.section(QLatin1Char('|'), 0, 0) + QStringLiteral("|2"));

    SelectionList toCopy;
    select(toCopy, {source});
    auto* copy = new CopyMoveVersionCommand(toCopy, bound, false, false, 0);
    pushSeen(stack, seen, copy);
    ASSERT_EQ(copy->newVersions().size(), 1);
    const DbID made = copy->newVersions().first();

    expectSeenAt(stack, seen, {2, 1, 2, 1, 2}, [&](int index) {
        expectInvariants();
        EXPECT_EQ(liveMetadata(source.id), sourceRows);
        if (index == 2) {
            EXPECT_EQ(liveMetadata(made), sourceRows);
        }
        EXPECT_EQ(nodeCounts(), index == 2 ? twiceEach : onceEach);
    });
}

// An undone copy into a bound folder hides the master it made there; a
// later copy of the same file makes a new master at the same path. The
// hidden one must be what neither that path nor the new version's master
// id leads to: a version made from the new copy belongs to the live master.
TEST_F(CrossFamilyRandomTest, ACopyAgainAfterAnUndoneCopyBelongsToTheLiveMasterAtItsPath)
{
    const SelectionRecord source = image(QStringLiteral("source.jpg"));
    const DbID bound = boundFolder(QStringLiteral("Bound"));
    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    const auto copyOfSource = [&] {
        SelectionList list;
        select(list, {source});
        auto* copy = new CopyMoveVersionCommand(list, bound, false, false, 0);
        pushSeen(stack, seen, copy);
        EXPECT_EQ(copy->newVersions().size(), 1);
        return copy->newVersions().value(0);
    };
    const auto masterRow = [&](const DbID& version) {
        return DbID(m_catalog, rawText(QStringLiteral("SELECT masterID FROM Version WHERE id = %1").arg(version.row()))
                                   .toULongLong());
    };
    const DbID hidden = masterRow(copyOfSource());
    ASSERT_TRUE(hidden.row());
    // The copy's master stays loaded, as the cache keeps what the browser
    // showed.
    const Version firstCopy = find(
        DbID(m_catalog, rawText(QStringLiteral("SELECT id FROM Version WHERE masterID = %1").arg(hidden.row())).toULongLong()));
    ASSERT_TRUE(firstCopy);
    const Master hiddenMaster(firstCopy->imageMaster());
    ASSERT_TRUE(hiddenMaster);
    ASSERT_EQ(wait(hiddenMaster), 0);
    ASSERT_EQ(hiddenMaster->id(), hidden);
    stack.undo();
    const DbID boundPath(m_catalog, rawText(QStringLiteral("SELECT pathId FROM MasterFile WHERE id = %1").arg(hidden.row()))
                                        .toULongLong());
    ASSERT_TRUE(boundPath.row());
    const DbID made = copyOfSource();
    const DbID live = masterRow(made);
    ASSERT_TRUE(live.row());
    ASSERT_NE(live, hidden);

    // By the master's path, then by the version's master id.
    ASSERT_EQ(rawText(QStringLiteral("SELECT pathId FROM MasterFile WHERE id = %1").arg(live.row())),
              QString::number(boundPath.row()));
    const Master byPath(AssetManager::instance()->getAsset(BString(QStringLiteral("source.jpg")), "Master", boundPath));
    ASSERT_TRUE(byPath);
    ASSERT_EQ(wait(byPath), 0);
    EXPECT_EQ(byPath->id(), live);
    const Version version = find(made);
    ASSERT_TRUE(version);
    ASSERT_EQ(wait(version), 0);
    const Master byVersion(version->imageMaster());
    EXPECT_EQ(byVersion.get(), byPath.get());
    EXPECT_EQ(hiddenMaster->id(), hidden);

    // A version from the copy's defaults, as the one the walk found.
    SelectionList fromCopy;
    for (const LiveEntry& entry : liveEntries()) {
        if (entry.record.id == made)
            select(fromCopy, {entry.record});
    }
    ASSERT_EQ(fromCopy.selected().size(), 1);
    auto* newVersion = new NewVersionCommand(fromCopy, 7);
    pushSeen(stack, seen, newVersion);
    ASSERT_EQ(newVersion->records().size(), 1);
    EXPECT_EQ(masterRow(newVersion->records().first().newEntry.childID), live);
    expectSeenAt(stack, seen, {2, 1, 0, 2}, [&](int) { expectInvariants(); });
}

// The file an undone copy took away from a bound folder is put back and
// imported where it is: the import looks its master up by the file before
// anything asks for an id. It must get a master of its own (the copy's
// master, hidden, still has its row and its version), and the hidden one
// keeps its id.
TEST_F(CrossFamilyRandomTest, AFileImportedWhereAnUndoneCopyWasGetsAMasterOfItsOwn)
{
    // The catalog as the program makes one, for the import.
    AssetDB::checkSetup(m_catalog);
    const SelectionRecord source = image(QStringLiteral("source.jpg"));
    const DbID bound = boundFolder(QStringLiteral("Bound"));
    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    SelectionList list;
    select(list, {source});
    auto* copy = new CopyMoveVersionCommand(list, bound, false, false, 0);
    pushSeen(stack, seen, copy);
    ASSERT_EQ(copy->newVersions().size(), 1);
    const DbID copied = copy->newVersions().first();
    const Version copiedVersion = find(copied);
    ASSERT_TRUE(copiedVersion);
    ASSERT_EQ(wait(copiedVersion), 0);
    const Master hiddenMaster(copiedVersion->imageMaster());
    ASSERT_TRUE(hiddenMaster);
    ASSERT_EQ(wait(hiddenMaster), 0);
    const DbID hidden = hiddenMaster->id();
    const DbID boundPath = hiddenMaster->pathId();
    const QString boundFile = hiddenMaster->filePathName().toQString();
    stack.undo();
    ASSERT_FALSE(QFileInfo::exists(boundFile));

    testsupport::writeFile(boundFile, testsupport::readFile(m_images + QStringLiteral("/source.jpg")));
    ASSERT_EQ(importtest::importFolder(m_catalog, QFileInfo(boundFile).absolutePath(), 2), 0);
    const DbID imported(m_catalog, rawText(QStringLiteral("SELECT v.id FROM Version v JOIN MasterFile f ON f.id = "
                                                          "v.masterID WHERE f.filename = 'source.jpg' AND f.pathId = %1 "
                                                          "AND v.remove = 0 AND f.remove = 0")
                                               .arg(boundPath.row()))
                                       .toULongLong());
    ASSERT_TRUE(imported.row());
    const DbID live(m_catalog, rawText(QStringLiteral("SELECT masterID FROM Version WHERE id = %1").arg(imported.row()))
                                   .toULongLong());
    EXPECT_NE(live, hidden);
    expectInvariants();

    const Master byPath(AssetManager::instance()->getAsset(BString(QStringLiteral("source.jpg")), "Master", boundPath));
    ASSERT_TRUE(byPath);
    ASSERT_EQ(wait(byPath), 0);
    EXPECT_NE(byPath.get(), hiddenMaster.get());
    EXPECT_EQ(byPath->id(), live);
    {
        std::lock_guard<std::recursive_mutex> locker(byPath->dataLock);
        EXPECT_EQ(byPath->versions, QList<DbID>{imported});
    }
    EXPECT_EQ(hiddenMaster->id(), hidden);
    EXPECT_EQ(BaseAssetPtr(AssetManager::instance()->getAsset(hidden, "")).get(), hiddenMaster.get());

    // A change of the imported version walks back and forth exactly.
    seen = {{stack.index(), dump()}};
    Settings metadata(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    settingstest::optionsOf(layer).setString(QStringLiteral("keywordlist"), 0, QStringLiteral("Trip;Paris"));
    metadata.addLayer(layer);
    QList<DbID> one{imported};
    pushSeen(stack, seen, new BulkSettingsChangedCmd(one, &metadata, QStringLiteral("Metadata"), QString()));
    expectSeenAt(stack, seen, {0, 1, 0, 1}, [&](int) {
        expectInvariants();
        EXPECT_EQ(hiddenMaster->id(), hidden);
    });
}

// The import files an unset rating, label and tag under their defaults
// ("0") without storing them in the settings. The first change of each
// files the new value in the default's place: one live row a node, so the
// metadata browser counts the version once, and undo gives the default's
// row back.
TEST_F(CrossFamilyRandomTest, AFirstRatingLabelAndTagOfAnImportedVersionTakeTheDefaultsPlace)
{
    AssetDB::checkSetup(m_catalog);
    const QString card = m_dir.path() + QStringLiteral("/card");
    ASSERT_TRUE(QDir().mkpath(card));
    testsupport::writeFile(card + QStringLiteral("/camera.jpg"), testsupport::readFile(sample(QStringLiteral("has-lens-info.jpg"))));
    ASSERT_EQ(importtest::importFolder(m_catalog, card), 0);
    const DbID imported(m_catalog, rawText(QStringLiteral("SELECT v.id FROM Version v JOIN MasterFile f ON f.id = "
                                                          "v.masterID WHERE f.filename = 'camera.jpg'"))
                                       .toULongLong());
    ASSERT_TRUE(imported.row());
    // The version's live values under a node, by the node's path.
    const auto filed = [&](const char* node) {
        return CrossRawCatalog(catalogFolder())
            .rows(QStringLiteral("SELECT b.value FROM Browse b JOIN metaDb.MetaData n ON n.id = b.id WHERE b.childID = "
                                 "%1 AND n.path = 'Root of All Meta;%2' AND b.remove = 0 ORDER BY 1")
                      .arg(imported.row())
                      .arg(QLatin1String(node)));
    };
    const struct
    {
        const char* option;
        const char* node;
        int value;
    } cases[] = {{"rating", "Rating", 4}, {"label", "Color Label", 2}, {"tag", "Tag", 1}};
    for (const auto& c : cases)
        ASSERT_EQ(filed(c.node), QStringList{QStringLiteral("0")}) << c.node;

    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    Settings metadata(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    for (const auto& c : cases)
        settingstest::optionsOf(layer).setInt(QLatin1String(c.option), 0, c.value);
    metadata.addLayer(layer);
    QList<DbID> one{imported};
    pushSeen(stack, seen, new BulkSettingsChangedCmd(one, &metadata, QStringLiteral("Metadata"), QString()));
    expectSeenAt(stack, seen, {1, 0, 1, 0, 1}, [&](int index) {
        expectInvariants();
        for (const auto& c : cases)
            EXPECT_EQ(filed(c.node), QStringList{QString::number(index == 1 ? c.value : 0)}) << c.node;
    });
}

// A layer whose rows hold no name reads as "Layer" and its position. A
// preset that puts its own layer on top moves such a layer down; an edit
// after it stores the version's settings whole, and another deletes the
// layer. Undone, they must give the layer back the position it had and,
// read, the name that position gives.
TEST_F(CrossFamilyRandomTest, AnUnnamedLayerReadsByItsPositionAfterAWholeWriteIsUndone)
{
    const SelectionRecord edited = image(QStringLiteral("edited.jpg"));
    ASSERT_TRUE(writtenWhole({edited.id}));
    const Version version = find(edited.id);
    ASSERT_TRUE(version);
    // Above the preset's layer (id 1), a layer without a name row (id 4), as
    // a bulk replay stores one; below both a named layer at the position the
    // preset gives its layer, which then goes on top.
    const qint64 settingsId = rawText(QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(edited.id.row()))
                                  .toLongLong();
    catalogtest::rawExec(file(QStringLiteral("settings")),
                         QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) VALUES "
                                        "(%1, 6, '-layerID', '6', 0), (%1, 6, '-layerPos', '1', 0), "
                                        "(%1, 6, '-name', 'Sky', 0), (%1, 6, '-enabled', 'true', 0), "
                                        "(%1, 1, '-layerID', '1', 0), (%1, 1, '-layerPos', '2', 0), "
                                        "(%1, 1, '-name', 'Preset Layer', 0), (%1, 1, '-enabled', 'true', 0), "
                                        "(%1, 4, '-layerID', '4', 0), (%1, 4, '-layerPos', '3', 0), "
                                        "(%1, 4, '-enabled', 'true', 0), (%1, 4, 'contrast', '12', 0)")
                             .arg(settingsId));
    ASSERT_TRUE(versions()->writeSettings(true, {edited.id}));
    ASSERT_EQ(wait(version->settingsAsset()), 0);
    const auto nameOfLayer4 = [&] {
        return rawText(QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID = %1 AND layer = 4 AND name = "
                                      "'-name' AND ifnull(remove, 0) = 0")
                           .arg(settingsId),
                       QStringLiteral("settings"));
    };
    ASSERT_EQ(nameOfLayer4(), QStringLiteral("0"));

    Commander stack(nullptr, Commander::Hooks());
    QMap<int, QStringList> seen{{0, dump()}};
    QList<DbID> one{edited.id};
    // The walk's preset: base options and its layer, put on top.
    Settings preset(false);
    SettingsLayer* base = settingstest::changeLayer(0, -1);
    settingstest::optionsOf(base).setInt(QStringLiteral("sat"), 0, 7);
    preset.addLayer(base);
    SettingsLayer* adjust = settingstest::changeLayer(1, -1);
    adjust->name = BString("Preset Layer");
    settingstest::optionsOf(adjust).setDouble(QStringLiteral("exposureval"), 0, 0.5);
    preset.addLayer(adjust);
    pushSeen(stack, seen, new BulkSettingsChangedCmd(one, &preset, QStringLiteral("Preset"), QString()));
    auto* change = new Settings(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    settingstest::optionsOf(layer).setInt(QStringLiteral("contrast"), 0, 20);
    change->addLayer(layer);
    pushSeen(stack, seen, new SettingsChangedCmd(one, change, QStringLiteral("Edit"), QStringList()));
    // An edit that deletes the layer: its undo puts it back unnamed.
    auto* drop = new Settings(false);
    drop->delLayers.append(4);
    pushSeen(stack, seen, new SettingsChangedCmd(one, drop, QStringLiteral("Delete Layer"), QStringList()));
    EXPECT_TRUE(seen.value(0) != seen.value(1));
    expectSeenAt(stack, seen, {1, 0, 2, 3, 2, 0, 3, 1}, [&](int) {
        expectLiveSettingsEqualRows();
        EXPECT_EQ(nameOfLayer4(), QStringLiteral("0"));
    });
}

// Every kind of version the program makes holds its current-layer row: the
// import's first versions of a camera JPEG and of a DNG, new versions in
// every mode, a copy into a bound folder, a version after a reset. A
// preset whose layer takes the place of a version's layers, undone and
// redone, gives each of them back exactly the settings rows it had, and so
// it does to a version whose rows lack the current layer (as an older or a
// hand-edited catalog may hold).
TEST_F(CrossFamilyRandomTest, ALayerReplacingPresetGivesEveryKindOfVersionBackItsExactRows)
{
    // The catalog as the program makes one, for the import.
    AssetDB::checkSetup(m_catalog);
    const QString card = m_dir.path() + QStringLiteral("/card");
    ASSERT_TRUE(QDir().mkpath(card));
    testsupport::writeFile(card + QStringLiteral("/camera.jpg"), testsupport::readFile(sample(QStringLiteral("has-lens-info.jpg"))));
    testsupport::writeFile(card + QStringLiteral("/raw.dng"), dngtest::dngBytes(dngtest::srgbCameraOptions(64, 48)));
    ASSERT_EQ(importtest::importFolder(m_catalog, card), 0);
    const auto importedVersion = [&](const char* file) {
        return DbID(m_catalog, rawText(QStringLiteral("SELECT v.id FROM Version v JOIN MasterFile f ON f.id = v.masterID "
                                                      "WHERE f.filename = '%1'")
                                           .arg(QLatin1String(file)))
                                   .toULongLong());
    };
    const DbID jpeg = importedVersion("camera.jpg");
    const DbID dng = importedVersion("raw.dng");
    ASSERT_TRUE(jpeg.row() && dng.row());
    // The live entry of a version, as the browser selects it.
    const auto selecting = [&](const DbID& version, SelectionList& list) {
        for (const LiveEntry& entry : liveEntries()) {
            if (entry.record.id == version) {
                select(list, {entry.record});
                return true;
            }
        }
        return false;
    };

    Commander stack(nullptr, Commander::Hooks());
    struct Kind
    {
        QString name;
        DbID version;
        bool hasRow;
    };
    QList<Kind> kinds{{QStringLiteral("camera JPEG"), jpeg, true}, {QStringLiteral("DNG"), dng, true}};
    for (int mode = 4; mode <= 7; ++mode) {
        SelectionList list;
        ASSERT_TRUE(selecting(jpeg, list));
        auto* made = new NewVersionCommand(list, mode);
        made->finalize();
        ASSERT_TRUE(stack.push(made));
        kinds.append({QStringLiteral("new version of mode %1").arg(mode), made->records().first().newEntry.childID, true});
    }
    {
        SelectionList list;
        ASSERT_TRUE(selecting(dng, list));
        auto* copy = new CopyMoveVersionCommand(list, boundFolder(QStringLiteral("Bound")), false, false, 0);
        copy->finalize();
        ASSERT_TRUE(stack.push(copy));
        ASSERT_EQ(copy->newVersions().size(), 1);
        kinds.append({QStringLiteral("copy into a bound folder"), copy->newVersions().first(), true});
    }
    // Two more versions of the DNG: one reset, one whose row is taken away
    // (and which is made to read its rows again).
    const auto newVersionOfDng = [&] {
        SelectionList list;
        EXPECT_TRUE(selecting(dng, list));
        auto* made = new NewVersionCommand(list, 4);
        made->finalize();
        EXPECT_TRUE(stack.push(made));
        return made->records().first();
    };
    {
        QList<DbID> reset{newVersionOfDng().newEntry.childID};
        ASSERT_TRUE(stack.push(new ReSetAllSettingsCommand(reset)));
        kinds.append({QStringLiteral("version after a reset"), reset.first(), true});
    }
    {
        const NvRecord made = newVersionOfDng();
        catalogtest::rawExec(file(QStringLiteral("settings")),
                             QStringLiteral("DELETE FROM NewSettings WHERE name = '-curLayer' AND settingsID = %1")
                                 .arg(made.newSettingsId.row()));
        ASSERT_TRUE(versions()->writeSettings(true, {made.newEntry.childID}));
        kinds.append({QStringLiteral("version without the row"), made.newEntry.childID, false});
    }

    // Every live settings row as stored, read by the sqlite3 tool.
    const auto storedRows = [&] {
        const testsupport::SqliteAnswer answer = testsupport::sqliteTool(
            file(QStringLiteral("settings")),
            QStringLiteral("SELECT settingsID, layer, name, value FROM NewSettings WHERE ifnull(remove, 0) = 0 UNION ALL "
                           "SELECT settingsID, layer, name, value FROM NewSettingsMulti WHERE ifnull(remove, 0) = 0 "
                           "ORDER BY 1, 2, 3, 4"));
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        return answer.output.split(QLatin1Char('\n'));
    };
    const std::unique_ptr<Settings> preset(CPresetsItem::loadSettings(presetPath(2)));
    ASSERT_TRUE(preset);
    for (const Kind& kind : qAsConst(kinds)) {
        SCOPED_TRACE(kind.name.toStdString());
        const qint64 settingsId = rawText(QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(kind.version.row()))
                                      .toLongLong();
        EXPECT_EQ(rawText(QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID = %1 AND layer = -1 AND "
                                         "name = '-curLayer' AND ifnull(remove, 0) = 0")
                              .arg(settingsId),
                          QStringLiteral("settings")),
                  kind.hasRow ? QStringLiteral("1") : QStringLiteral("0"));
        const int before = stack.index();
        const QMap<int, QPair<QStringList, QStringList>> seen{{before, {dump(), storedRows()}}};
        ASSERT_TRUE(stack.push(presetapply::command(*preset, {kind.version}, QStringLiteral("Apply Preset: Preset 2"))));
        QMap<int, QPair<QStringList, QStringList>> states = seen;
        states.insert(before + 1, {dump(), storedRows()});
        EXPECT_TRUE(states.value(before).second != states.value(before + 1).second);
        for (const int index : {before, before + 1, before}) {
            SCOPED_TRACE(index - before);
            stack.setIndex(index);
            const QStringList now = dump();
            const QStringList stored = storedRows();
            EXPECT_TRUE(now == states.value(index).first) << crossDifferences(states.value(index).first, now).c_str();
            EXPECT_TRUE(stored == states.value(index).second)
                << crossDifferences(states.value(index).second, stored).c_str();
            expectLiveSettingsEqualRows();
        }
        // The next kind's preset goes on top of this one's.
        stack.setIndex(before + 1);
    }
}

} // namespace

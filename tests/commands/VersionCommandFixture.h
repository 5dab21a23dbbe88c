// Images in a real catalog for the version commands: JPEG masters written
// into the image folder and catalogued with their master version's entry,
// rows read back with the plain SQLite C API, the desktop trash inside the
// test folder (XDG_DATA_HOME).
#pragma once

#include "CameraTestSupport.h"
#include "CatalogFixture.h"
#include "CatalogFolderSupport.h"
#include "VersionFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/joined/VersionTable.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "library/containers/ContainerAsset.h"
#include "options/OptionList.h"
#include "settings/NewSettingsItem.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QPixmap>
#include <QProgressDialog>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <memory>

// Whether a version command's busy progress (no Cancel) is shown now: a
// file pass's cancellable progress must not stand beside it.
inline bool versionBusyShown()
{
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String("versionCommandProgress"))
            return true;
    return false;
}

// Notes the label of every progress dialog shown, and a picture of the
// last one shown with each label.
class ProgressWatch : public QObject
{
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (event->type() == QEvent::Show && dialog) {
            shown.append(dialog->labelText());
            pictures.insert(dialog->labelText(), dialog->grab());
        }
        return false;
    }
    // Saves the picture of a label under the build's screenshot folder.
    bool save(const QString& label, const QString& name) const
    {
        const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        return pictures.contains(label) && pictures.value(label).save(folder + QLatin1Char('/') + name + ".png");
    }
    QStringList shown;
    QMap<QString, QPixmap> pictures;
};

class VersionCommandFixture : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        // The preview and sidecar queues live in the root database.
        openRootDatabase();
        m_root = commandstest::imageFolderContainer(m_images, m_catalog);
        ASSERT_TRUE(m_root);
    }
    void TearDown() override
    {
        globals = nullptr;
        m_renamer.reset();
        m_globals.reset();
        m_root = AssetPtr<ContainerAsset>();
        VersionFixture::TearDown();
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // A program state with the rename engine, counting in the test folder.
    void useRenamer()
    {
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        m_renamer = std::make_unique<Rename>(m_dir.filePath(QStringLiteral("sequences.txt")));
        globals->renamer = m_renamer.get();
    }

    // The top of the metadata tree, as a catalog made by the program holds
    // it: the bulk changes file their values under these nodes.
    void addMetadataTop() const
    {
        catalogtest::rawExec(file(QStringLiteral("meta")),
                             QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) "
                                            "VALUES (10, NULL, 'Root of All Meta', 'Root of All Meta', '', 0, 0), "
                                            "(11, 10, 'Root of All Meta;Rating', 'Rating', 'RATING', 0, 0), "
                                            "(12, 10, 'Root of All Meta;Color Label', 'Color Label', 'LABEL', 0, 0), "
                                            "(13, 10, 'Root of All Meta;Tag', 'Tag', 'TAG', 0, 0), "
                                            "(14, 10, 'Root of All Meta;Keywords', 'Keywords', 'KW', 0, 0), "
                                            "(15, 10, 'Root of All Meta;IPTC', 'IPTC', '', 0, 0)"));
        catalogtest::rawExec(file(), QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (10, 8, 0, 0), "
                                                    "(11, 8, 0, 0), (12, 8, 0, 0), (13, 8, 0, 0), (14, 8, 0, 0), "
                                                    "(15, 8, 0, 0)"));
    }

    QString trashFiles() const { return m_dir.filePath(QStringLiteral("data/Trash/files")); }

    // One of the catalog's files: "base", "settings", "meta", "thumbs".
    QString file(const QString& part = QStringLiteral("base")) const
    {
        return DbManager::instance()->spec(m_catalog).url.toQString() + QLatin1Char('/') + part;
    }
    QVariant raw(const QString& sql, const QString& part = QStringLiteral("base")) const
    {
        return catalogtest::rawValue(file(part), sql);
    }
    QString rawText(const QString& sql, const QString& part = QStringLiteral("base")) const
    {
        return raw(sql, part).toString();
    }

    // A JPEG (or the given bytes) catalogued in the container (the image
    // folder when null); the record of its master version's entry.
    SelectionRecord image(const QString& name, const QByteArray& bytes = QByteArray(),
                          AssetPtr<ContainerAsset> container = AssetPtr<ContainerAsset>())
    {
        if (!container)
            container = m_root;
        const Version v = catalogued(name, bytes.isEmpty() ? cameratest::makeJpeg(96, 64) : bytes, container);
        EXPECT_TRUE(v);
        if (!v)
            return SelectionRecord();
        const Master m(v->imageMaster());
        SelectionRecord record(m->masterItem.masterVersionHID, container->id(), v->id());
        record.flags = SelectionRecord::Visible;
        return record;
    }
    // One more version of the record's master, entered in the container.
    SelectionRecord anotherVersion(const SelectionRecord& of, const AssetPtr<ContainerAsset>& container,
                                   const QString& name = QString())
    {
        const Version v = find(of.id);
        const Master m(v->imageMaster());
        SettingsTableItem settingsRow;
        Settings settings(true);
        const DbID id = m->addVersion(CatalogTables::instance().settingsTable().addSettings(settingsRow, m_catalog),
                                      DbID(), name, settings, QString());
        EXPECT_TRUE(CatalogTables::instance().settingsTable().addSettings(id, m_catalog));
        const Version added = find(id);
        EXPECT_TRUE(added);
        EXPECT_EQ(wait(added), 0);
        ContainerChildItem entry;
        entry.childID = id;
        entry.type = 2;
        entry.master = m->id();
        QList<ContainerChildItem> entries{entry};
        EXPECT_TRUE(container->addChildren(entries, false, true));
        SelectionRecord record(entries.first().hid, container->id(), id);
        record.flags = SelectionRecord::Visible;
        return record;
    }
    static void select(SelectionList& list, const QList<SelectionRecord>& records)
    {
        list.beginChange();
        list.setList(records);
        list.endChange();
    }
    // Writes base-layer options into a settings id's rows.
    void writeOptions(const DbID& settingsId, const QMap<QString, int>& values)
    {
        Settings settings(true);
        OptionList* options = settings.layerByID(Settings::kBaseLayerId)->options;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            options->setInt(it.key(), 0, it.value());
        NewSettingsItemMap items;
        ASSERT_TRUE(settings.toSettingsItems(items, settingsId, true, nullptr));
        ASSERT_TRUE(CatalogTables::instance().newSettingsTable().addOrUpdate(items, m_catalog, false, false));
    }
    // A stored base-layer option of a settings id, "<none>" when absent.
    QString option(qint64 settingsId, const QString& name) const
    {
        const QVariant value = raw(QStringLiteral("select value from NewSettings where settingsID = %1 and layer = 0 "
                                                  "and name = '%2'")
                                       .arg(settingsId)
                                       .arg(name),
                                   QStringLiteral("settings"));
        return value.isValid() ? value.toString() : QStringLiteral("<none>");
    }
    // Where every live entry lies ("hid>container:userOrder") and the live
    // stacks, from the rows.
    QString layout() const
    {
        return rawText(QStringLiteral("select group_concat(e, ' ') from (select hid || '>' || id || ':' || "
                                      "ifnull(userOrder, 0) as e from Container where ifnull(remove, 0) = 0 order by "
                                      "hid)"))
            + QStringLiteral(" | ")
            + rawText(QStringLiteral("select group_concat(id, ' ') from (select id from ContainerInfo where "
                                     "ifnull(remove, 0) = 0 and ifnull(pathID, 0) = 0 order by id)"));
    }
    QString liveVersions() const
    {
        return rawText(QStringLiteral("select group_concat(id || ':' || name, ' ') from (select id, name from Version "
                                      "where ifnull(remove, 0) = 0 order by id)"));
    }
    // Every live container's members equal its live rows.
    void expectAssetsEqualRows()
    {
        const QString ids = rawText(QStringLiteral("select group_concat(id, ' ') from ContainerInfo where "
                                                   "ifnull(remove, 0) = 0"));
        for (const QString& id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            AssetPtr<ContainerAsset> container(
                AssetManager::instance()->getAsset(DbID(m_catalog, id.toULongLong()), nullptr));
            ASSERT_TRUE(container);
            ASSERT_EQ(wait(container), 0);
            QStringList members;
            for (const ContainerChildItem& child : container->members())
                members.append(QString::number(child.hid.handle()));
            EXPECT_EQ(members.join(QLatin1Char(' ')),
                      rawText(QStringLiteral("select group_concat(hid, ' ') from (select hid from Container where id "
                                             "= %1 and ifnull(remove, 0) = 0 order by hid)")
                                  .arg(id)))
                << "container " << id.toStdString();
        }
    }
    // The versions the master's list holds, in order.
    QString masterVersions(const SelectionRecord& of)
    {
        const Version v = find(of.id);
        const Master m(v->imageMaster());
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        QStringList ids;
        for (const DbID& id : m->versions)
            ids.append(QString::number(id.row()));
        return ids.join(QLatin1Char(' '));
    }
    // Sets the EXIF orientation of a written file.
    static bool setOrientation(const QString& path, int orientation)
    {
        return QProcess::execute(QStringLiteral("exiftool"),
                                 {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                  QStringLiteral("-Orientation#=%1").arg(orientation), path})
            == 0;
    }

    AssetPtr<ContainerAsset> m_root;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<Rename> m_renamer;
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};

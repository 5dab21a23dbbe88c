// Two catalog folders over real directories for the copy and move tests:
// JPEG masters with sidecars and previews on disk, rows read back with the
// plain SQLite C API, member maps compared with the rows, and the whole
// state (rows, maps, files) compared with snapshots across undo and redo.
#pragma once

#include "CameraTestSupport.h"
#include "CatalogFixture.h"
#include "CatalogFolderSupport.h"
#include "FileMoveFakes.h"
#include "VersionFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "commands/undo/BUndoCommand.h"
#include "commands/undo/BUndoStack.h"
#include "commands/catalog/CopyMoveDBCommand.h"
#include "commands/catalog/FolderCommands.h"
#include "commands/undo/LoadedContainer.h"
#include "commands/selection/SelectionList.h"
#include "library/containers/ContainerAsset.h"
#include "library/base/PathAsset.h"
#include "tasks/store/AssetManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QReadLocker>
#include <QStringList>

#include <iterator>
#include <mutex>

class CatalogCopyMoveFixture : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        m_root = commandstest::imageFolderContainer(m_images, m_catalog);
        ASSERT_TRUE(m_root);
        m_b = loaded(DBNewFolderCommand(m_root->id(), BString(QStringLiteral("B"))).folderId());
        ASSERT_TRUE(m_b);
        CopyMoveDBCommand::Environment environment;
        environment.files = &m_files;
        environment.sleep = [](int) {};
        CopyMoveDBCommand::setEnvironment(environment);
    }
    void TearDown() override
    {
        CopyMoveDBCommand::setEnvironment(CopyMoveDBCommand::Environment());
        VersionFixture::TearDown();
    }

    static AssetPtr<ContainerAsset> loaded(const DbID& id)
    {
        AutoUser user;
        return loadedContainer(id, user);
    }
    QString base() const { return DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/base"); }
    QVariant raw(const QString& sql) const { return catalogtest::rawValue(base(), sql); }

    // A version of a new JPEG master entered in the container, as its
    // master version, with a sidecar and a preview beside its file.
    SelectionRecord addVersion(const AssetPtr<ContainerAsset>& container, bool withFiles = true)
    {
        const QString name = QStringLiteral("v%1.jpg").arg(++m_count);
        const Version version = jpegVersion(name);
        EXPECT_TRUE(version);
        ContainerChildItem child;
        child.childID = version->id();
        child.type = 2;
        child.master = version->versionItem.masterID;
        child.userOrder = quint32(10 * m_count);
        QList<ContainerChildItem> children{child};
        EXPECT_TRUE(container->addChildren(children, false, true));
        const Master m(AssetManager::instance()->getAsset(child.master, nullptr));
        {
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            m->masterItem.masterVersionHID = children.first().hid;
        }
        if (withFiles) {
            writeFile(QStringLiteral("v%1.xmp").arg(m_count), "sidecar");
            QString preview;
            {
                QReadLocker reading(&PathAsset::s_rwlock);
                preview = version->getPreviewFileName(m_root->pathAsset()).toQString();
            }
            QFile file(preview);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("preview");
        }
        m_versions.append(version);
        return SelectionRecord(children.first().hid, container->id(), version->id());
    }
    // A second version of an existing master, entered in the container.
    SelectionRecord addSecondVersion(const AssetPtr<ContainerAsset>& container, const SelectionRecord& of)
    {
        const Version first = find(of.id);
        const Master m(AssetManager::instance()->getAsset(first->versionItem.masterID, nullptr));
        const Version version = find(addVersionRow(m));
        ContainerChildItem child;
        child.childID = version->id();
        child.type = 2;
        child.master = m->id();
        QList<ContainerChildItem> children{child};
        EXPECT_TRUE(container->addChildren(children, false, true));
        m_versions.append(version);
        return SelectionRecord(children.first().hid, container->id(), version->id());
    }
    AssetPtr<ContainerAsset> addStack(const AssetPtr<ContainerAsset>& folder, int count, QList<SelectionRecord>& records)
    {
        AssetPtr<ContainerAsset> stack = commandstest::newStackIn(folder, m_catalog);
        EXPECT_TRUE(stack);
        for (int i = 0; i < count && stack; ++i)
            records.append(addVersion(stack));
        return stack;
    }
    // Live entries "hid>container:child:order", live containers, live master
    // rows "master@path/name" and versions "version^master", and every file
    // under the image folder.
    QString state() const
    {
        const QString entries =
            raw(QStringLiteral("select group_concat(e, ' ') from (select hid || '>' || id || ':' || childID || ':' || "
                               "ifnull(userOrder, 0) as e from Container where ifnull(remove, 0) = 0 order by hid)"))
                .toString();
        const QString containers =
            raw(QStringLiteral("select group_concat(id || '^' || ifnull(parentID, 0), ' ') from (select id, parentID "
                               "from ContainerInfo where ifnull(remove, 0) = 0 order by id)"))
                .toString();
        const QString masters = raw(QStringLiteral("select group_concat(e, ' ') from (select id || '@' || pathID || '/' "
                                                   "|| filename as e from MasterFile where ifnull(remove, 0) = 0 order "
                                                   "by id)"))
                                    .toString()
            + QLatin1Char(' ')
            + raw(QStringLiteral("select group_concat(e, ' ') from (select id || '^' || masterID as e from Version "
                                 "where ifnull(remove, 0) = 0 order by id)"))
                  .toString();
        // The path nodes of live folders (an undone new folder keeps its
        // node and directory, unused).
        const QString paths = raw(QStringLiteral("select group_concat(e, ' ') from (select p.id || '<' || "
                                                 "ifnull(p.parentID, 0) || ':' || p.nodeName as e from Paths p join "
                                                 "ContainerInfo c on c.pathID = p.id where ifnull(c.remove, 0) = 0 "
                                                 "and ifnull(p.remove, 0) = 0 order by p.id)"))
                                  .toString();
        QStringList files;
        QDirIterator it(m_images, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(m_images.size()));
        files.sort();
        return entries + QStringLiteral(" | ") + containers + QStringLiteral(" | ") + masters + QStringLiteral(" | ")
            + files.join(QLatin1Char(' ')) + QStringLiteral(" | ") + paths;
    }
    // Every live container's member map equals its rows, and every master
    // asset's file is the one its row names.
    void expectAssetsEqualRows()
    {
        const QString ids =
            raw(QStringLiteral("select group_concat(id, ' ') from ContainerInfo where ifnull(remove, 0) = 0")).toString();
        for (const QString& id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const AssetPtr<ContainerAsset> container = loaded(DbID(m_catalog, id.toULongLong()));
            ASSERT_TRUE(container);
            QStringList asset;
            for (const ContainerChildItem& child : container->members())
                asset.append(QString::number(child.hid.handle()));
            const QString rows = raw(QStringLiteral("select group_concat(hid, ' ') from (select hid from Container "
                                                    "where id = %1 and ifnull(remove, 0) = 0 order by hid)")
                                         .arg(id))
                                     .toString();
            EXPECT_EQ(asset.join(QLatin1Char(' ')), rows) << "container " << id.toStdString();
            if (hasOwnPath(container)) {
                EXPECT_TRUE(QFileInfo(DbManager::instance()
                                          ->expandFilesystemPath(DbIndex(m_catalog), container->pathName())
                                          .toQString())
                                .isDir())
                    << id.toStdString();
            }
        }
        for (const Version& version : qAsConst(m_versions)) {
            const Master m(AssetManager::instance()->getAsset(version->versionItem.masterID, nullptr));
            const QString path = m->filePathName().toQString();
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
    QString fileOf(const SelectionRecord& record)
    {
        const Master m(AssetManager::instance()->getAsset(find(record.id)->versionItem.masterID, nullptr));
        return m->filePathName().toQString().mid(m_images.size());
    }
    QString previewOf(const SelectionRecord& record, const AssetPtr<ContainerAsset>& folder)
    {
        QReadLocker reading(&PathAsset::s_rwlock);
        return find(record.id)->getPreviewFileName(folder->pathAsset()).toQString();
    }
    qint64 holder(const SelectionRecord& record) const
    {
        return raw(QStringLiteral("select id from Container where hid = %1 and ifnull(remove, 0) = 0")
                       .arg(record.hid.handle()))
            .toLongLong();
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(m_images + relative); }
    // Undo and redo twice; each state as the first time.
    void expectReplays(BUndoCommand& command, const QString& before, const QString& after)
    {
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(command.undo());
            EXPECT_EQ(state(), before) << "undo " << round;
            expectAssetsEqualRows();
            ASSERT_TRUE(command.redo());
            EXPECT_EQ(state(), after) << "redo " << round;
            expectAssetsEqualRows();
        }
    }

    // After a push from `index`: the snapshots past it are gone, and the new
    // index has the state now.
    void pushedFrom(int index, int now, QMap<int, QString>& snapshots) const
    {
        for (auto it = snapshots.begin(); it != snapshots.end();)
            it = it.key() > index ? snapshots.erase(it) : std::next(it);
        snapshots.insert(now, state());
    }
    // Undo (0), redo (1) or a jump to a random index (2), then the state
    // must be the snapshot of the index reached.
    void walkAndCheck(BUndoStack& stack, int which, QRandomGenerator& random, const QMap<int, QString>& snapshots)
    {
        if (which == 0)
            stack.undo();
        else if (which == 1)
            stack.redo();
        else
            stack.setIndex(random.bounded(stack.count() + 1));
        ASSERT_TRUE(snapshots.contains(stack.index()));
        EXPECT_EQ(state(), snapshots.value(stack.index()));
        expectAssetsEqualRows();
    }
    static void fill(SelectionList& list, const QList<SelectionRecord>& records)
    {
        list.beginChange();
        list.setList(records);
        list.endChange();
    }

    FailingRenames m_files;
    AnsweringPrompt m_prompt;
    AssetPtr<ContainerAsset> m_root;
    AssetPtr<ContainerAsset> m_b;
    QList<Version> m_versions;
    int m_count = 0;
};

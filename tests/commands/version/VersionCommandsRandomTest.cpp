// New, removed and renamed versions mixed with undo, redo and jumps through
// the history, on two folders of one catalog: at every index the catalog's
// rows, the files on disk and in the trash, and the folder and master
// assets are as they were when that index was first reached.
#include "../VersionCommandFixture.h"

#include "commands/undo/BUndoStack.h"
#include "commands/version/VersionCommands.h"
#include "core/state/Globals.h"
#include "library/output/Rename.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>

#include <memory>

namespace {

class VersionCommandsRandomTest : public VersionCommandFixture
{
protected:
    void SetUp() override
    {
        VersionCommandFixture::SetUp();
        useRenamer();
    }
    // Every file below a folder with a digest of its bytes.
    static QString tree(const QString& folder)
    {
        QStringList lines;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".trashinfo")))
                continue;
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            lines.append(QDir(folder).relativeFilePath(path) + QLatin1Char('=')
                         + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()));
        }
        lines.sort();
        return lines.join(QLatin1Char('\n'));
    }
    // The trash by content only: a file may come back under another slot.
    QString trash() const
    {
        QStringList digests;
        for (const QString& line : tree(trashFiles()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            digests.append(line.section(QLatin1Char('='), 1));
        digests.sort();
        return digests.join(QLatin1Char(' '));
    }
    QString snapshot()
    {
        return layout() + QStringLiteral("\n# versions ") + liveVersions() + QStringLiteral("\n# masters ")
            + rawText(QStringLiteral("select group_concat(m, ' ') from (select id || ':' || filename as m from "
                                     "MasterFile where ifnull(remove, 0) = 0 order by id)"))
            + QStringLiteral("\n# names ")
            + rawText(QStringLiteral("select group_concat(n, ' ') from (select hid || '=' || ifnull(name, '') as n "
                                     "from Container where ifnull(remove, 0) = 0 order by hid)"))
            + QStringLiteral("\n# files\n") + tree(m_images) + QStringLiteral("\n# trash ") + trash();
    }
    // Each live master's version list equals its live Version rows.
    void expectMastersEqualRows()
    {
        const QString masters = rawText(QStringLiteral("select group_concat(id, ' ') from Master where "
                                                       "ifnull(remove, 0) = 0"));
        for (const QString& id : masters.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const Master m(AssetManager::instance()->getAsset(DbID(m_catalog, id.toULongLong()), nullptr));
            ASSERT_TRUE(m);
            QStringList versions;
            {
                std::lock_guard<std::recursive_mutex> locker(m->dataLock);
                for (const DbID& version : m->versions)
                    versions.append(QString::number(version.row()));
            }
            versions.sort();
            QStringList rows = rawText(QStringLiteral("select group_concat(id, ' ') from Version where masterID = %1 "
                                                      "and ifnull(remove, 0) = 0")
                                           .arg(id))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            rows.sort();
            EXPECT_EQ(versions, rows) << "master " << id.toStdString();
        }
    }
    // The live entries of versions, as selection records.
    QList<SelectionRecord> liveRecords() const
    {
        QList<SelectionRecord> records;
        const QString rows = rawText(QStringLiteral("select group_concat(hid || ',' || id || ',' || childID, ' ') "
                                                    "from Container where ifnull(remove, 0) = 0 and type = 2"));
        for (const QString& row : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = row.split(QLatin1Char(','));
            SelectionRecord record(HID(m_catalog, parts.at(0).toULongLong()), DbID(m_catalog, parts.at(1).toULongLong()),
                                   DbID(m_catalog, parts.at(2).toULongLong()));
            record.flags = SelectionRecord::Visible;
            records.append(record);
        }
        return records;
    }
};

TEST_F(VersionCommandsRandomTest, EveryIndexLooksAsWhenFirstReached)
{
    const AssetPtr<ContainerAsset> other = commandstest::imageFolderContainer(m_images + "/other", m_catalog);
    ASSERT_TRUE(other);
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("img%1.jpg").arg(i);
        const SelectionRecord record = image(name, QByteArray(), i % 2 ? other : m_root);
        QFile sidecar(imagePath(QStringLiteral("img%1.xmp").arg(i)));
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
        sidecar.write(name.toUtf8());
        if (i == 0)
            anotherVersion(record, other);
    }
    const QStringList formats{QStringLiteral("r[rseq][oext]"), QStringLiteral("[oname]x[oext]"),
                              QStringLiteral("same[oext]"), QStringLiteral("v[rseq]")};

    const quint32 seed = 20261219;
    QRandomGenerator random(seed);
    BUndoStack stack;
    QList<QString> states{snapshot()};
    for (int step = 0; step < 90; ++step) {
        SCOPED_TRACE(QStringLiteral("seed %1 step %2").arg(seed).arg(step).toStdString());
        const int action = random.bounded(6);
        if (action < 3) {
            const QList<SelectionRecord> records = liveRecords();
            if (records.isEmpty())
                continue;
            QList<SelectionRecord> chosen{records.at(random.bounded(records.size()))};
            if (records.size() > 1 && random.bounded(2))
                chosen.append(records.at(random.bounded(records.size())));
            if (chosen.size() == 2 && chosen.first().hid == chosen.last().hid)
                chosen.removeLast();
            SelectionList live;
            select(live, chosen);
            SelectionList none;
            BUndoCommand* command = nullptr;
            try {
                if (action == 0)
                    command = new NewVersionCommand(live, 4 + int(random.bounded(4)));
                else if (action == 1)
                    command = new RemoveVersionCommand(live, true, false, random.bounded(2) == 1, none);
                else
                    command = new RenameVersionCommand(live, BString(formats.at(random.bounded(formats.size()))),
                                                       random.bounded(2) == 1, int(random.bounded(5)), QString());
            } catch (int) {
                continue;
            }
            static_cast<SelectionCommand*>(command)->finalize();
            const int index = stack.index();
            stack.push(command);
            if (stack.index() == index + 1) {
                states = states.mid(0, index + 1);
                states.append(snapshot());
            }
        } else if (action == 3 && stack.canUndo()) {
            stack.undo();
        } else if (action == 4 && stack.canRedo()) {
            stack.redo();
        } else if (action == 5) {
            stack.setIndex(int(random.bounded(stack.count() + 1)));
        }
        ASSERT_LT(stack.index(), states.size());
        EXPECT_EQ(snapshot(), states.at(stack.index()));
        expectAssetsEqualRows();
        expectMastersEqualRows();
        if (HasFailure())
            break;
    }
}

} // namespace

// Every command family while another process holds a catalog file with
// "BEGIN EXCLUSIVE" (for up to 10 s): the command waits a moment, tells the
// user the catalog is in use and changes nothing: the catalog's files and
// the image files stay byte for byte, and nothing reaches the undo stack.
#include "../VersionCommandFixture.h"

#include "commands/undo/BUndoStack.h"
#include "commands/undo/CatalogGate.h"
#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/catalog/FolderCommands.h"
#include "commands/selection/StackCommands.h"
#include "commands/version/VersionCommands.h"
#include "core/state/UserPrompt.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>

#include <functional>
#include <memory>

namespace {

class InUsePrompt : public UserPrompt
{
public:
    InUsePrompt() { install(this); }
    ~InUsePrompt() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString&) override { titles << title; }
    bool confirm(const QString&, const QString&) override { return true; }
    bool chooseFolders(QString&, QString&) override { return true; }
    QStringList titles;
};

class CatalogInUseTest : public VersionCommandFixture
{
protected:
    void SetUp() override
    {
        VersionCommandFixture::SetUp();
        useRenamer();
        m_other = commandstest::imageFolderContainer(m_images + QStringLiteral("/other"), m_catalog);
        ASSERT_TRUE(m_other);
        m_first = image(QStringLiteral("a.jpg"));
        m_second = image(QStringLiteral("b.jpg"));
    }
    void TearDown() override
    {
        release();
        VersionCommandFixture::TearDown();
    }

    // Another process takes the catalog file ("base", "settings", "meta").
    void hold(const QString& part)
    {
        m_holder = std::make_unique<QProcess>();
        m_holder->start(QStringLiteral(ZANDREL_LOCK_HELPER), {file(part), QStringLiteral("10")});
        ASSERT_TRUE(m_holder->waitForStarted(5000));
        ASSERT_TRUE(m_holder->waitForReadyRead(8000)) << m_holder->readAllStandardError().toStdString();
        ASSERT_EQ(m_holder->readLine().trimmed(), QByteArray("held"));
    }
    bool holding() const { return m_holder && m_holder->state() == QProcess::Running; }
    void release()
    {
        if (!m_holder)
            return;
        m_holder->closeWriteChannel();
        EXPECT_TRUE(m_holder->waitForFinished(12000));
        EXPECT_EQ(m_holder->exitCode(), 0) << m_holder->readAllStandardError().toStdString();
        m_holder.reset();
    }

    // The catalog's files and the image files, each with a digest.
    QStringList files() const
    {
        QStringList lines;
        for (const char* part : {"base", "settings", "meta", "thumbs"}) {
            QFile in(file(QLatin1String(part)));
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            lines << QLatin1String(part) + QLatin1Char('=')
                    + QString::fromLatin1(QCryptographicHash::hash(in.readAll(), QCryptographicHash::Md5).toHex());
        }
        QDirIterator it(m_images, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile in(path);
            const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<folder>");
            lines << path + QLatin1Char('=')
                    + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        }
        lines.sort();
        return lines;
    }

    SelectionList& selectionOf(const QList<SelectionRecord>& records)
    {
        m_selections.push_back(std::make_unique<SelectionList>());
        select(*m_selections.back(), records);
        return *m_selections.back();
    }
    static std::unique_ptr<Settings> rating(int value)
    {
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* layer = new SettingsLayer();
        layer->layerId = Settings::kBaseLayerId;
        layer->options = new OptionList(true);
        layer->options->setInt(QStringLiteral("rating"), 0, value);
        change->addLayer(layer);
        return change;
    }

    AssetPtr<ContainerAsset> m_other;
    SelectionRecord m_first;
    SelectionRecord m_second;
    std::unique_ptr<QProcess> m_holder;
    std::vector<std::unique_ptr<SelectionList>> m_selections;
};

// Pushes a command made by `make`; false when the constructor threw or the
// push was refused.
bool inUsePush(BUndoStack& stack, const std::function<BUndoCommand*()>& make)
{
    BUndoCommand* command = nullptr;
    try {
        command = make();
    } catch (int) {
        return false;
    }
    if (auto* selection = dynamic_cast<SelectionCommand*>(command))
        selection->finalize();
    return stack.push(command);
}

TEST_F(CatalogInUseTest, EveryFamilyRefusesAfterABoundedWaitAndChangesNothing)
{
    struct Case
    {
        const char* family;
        // Run before the lock is taken (a command to undo or redo).
        std::function<void(BUndoStack&)> before;
        // The attempt while the lock is held; true when it ran.
        std::function<bool(BUndoStack&)> attempt;
    };
    QList<DbID> both{m_first.id, m_second.id};
    const std::unique_ptr<Settings> three = rating(3);
    const auto noPrior = [](BUndoStack&) {};
    const QList<Case> cases = {
        {"bulk settings", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] { return new BulkSettingsChangedCmd(both, three.get(), "Rating", QString()); });
         }},
        {"keywords with removals", noPrior,
         [&](BUndoStack& stack) {
             auto change = std::make_unique<Settings>(false);
             SettingsLayer* layer = new SettingsLayer();
             layer->layerId = Settings::kBaseLayerId;
             layer->options = new OptionList(true);
             layer->options->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("Trip,-Old"));
             change->addLayer(layer);
             return inUsePush(stack, [&] { return new BulkSettingsChangedCmd(both, change.get(), "Keywords", QString()); });
         }},
        {"defaults", noPrior,
         [&](BUndoStack& stack) { return inUsePush(stack, [&] { return new SetToDefaultsCommand(both); }); }},
        {"new version", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] { return new NewVersionCommand(selectionOf({m_first}), 4); });
         }},
        {"remove with files", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] {
                 return new RemoveVersionCommand(selectionOf({m_first}), true, false, true, SelectionList());
             });
         }},
        {"rename", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] {
                 return new RenameVersionCommand(selectionOf({m_first}), BString("r[rseq][oext]"), false, 1, QString());
             });
         }},
        {"move", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] {
                 return new CopyMoveVersionCommand(selectionOf({m_first}), m_other->id(), false, true, 0);
             });
         }},
        {"stack", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] { return new StackCommand(selectionOf({m_first, m_second})); });
         }},
        {"new folder", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] { return new DBNewFolderCommand(m_root->id(), BString("Fresh")); });
         }},
        {"rename folder", noPrior,
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] { return new DBRenameFolderCommand(m_other->id(), BString("Renamed")); });
         }},
        {"undo",
         [&](BUndoStack& stack) {
             ASSERT_TRUE(inUsePush(stack, [&] { return new BulkSettingsChangedCmd(both, three.get(), "Rating", QString()); }));
         },
         [&](BUndoStack& stack) {
             stack.undo();
             return stack.index() == 0;
         }},
        {"redo",
         [&](BUndoStack& stack) {
             ASSERT_TRUE(inUsePush(stack, [&] { return new BulkSettingsChangedCmd(both, three.get(), "Rating", QString()); }));
             stack.undo();
             ASSERT_EQ(stack.index(), 0);
         },
         [&](BUndoStack& stack) {
             stack.redo();
             return stack.index() == 1;
         }},
    };
    const QStringList parts{QStringLiteral("base"), QStringLiteral("settings"), QStringLiteral("meta")};
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        const QString part = parts.at(i % parts.size());
        SCOPED_TRACE(std::string(c.family) + " with " + part.toStdString() + " held");
        BUndoStack stack;
        c.before(stack);
        const int count = stack.count();
        const int index = stack.index();
        InUsePrompt prompt;
        hold(part);
        const QStringList before = files();
        QElapsedTimer watch;
        watch.start();
        EXPECT_FALSE(c.attempt(stack));
        const qint64 waited = watch.elapsed();
        EXPECT_TRUE(holding()) << "the command waited for the other process";
        EXPECT_GE(waited, 1500);
        EXPECT_LT(waited, 8000);
        EXPECT_EQ(prompt.titles, QStringList{QStringLiteral("Catalog in Use")});
        EXPECT_EQ(files(), before);
        EXPECT_EQ(stack.count(), count);
        EXPECT_EQ(stack.index(), index);
        release();
        if (HasFailure())
            break;
    }
}

// Another process takes the catalog just after the gate let the command in:
// the command's statements wait as long as the gate would, then fail; the
// command takes back what it did, the user is told once, and nothing is
// pushed or moved on the stack.
TEST_F(CatalogInUseTest, ALockTakenAfterTheGateIsWaitedForAsLongAsTheGateWaits)
{
    struct Case
    {
        const char* what;
        std::function<void(BUndoStack&)> before;
        std::function<bool(BUndoStack&)> attempt;
    };
    QList<DbID> both{m_first.id, m_second.id};
    const std::unique_ptr<Settings> three = rating(3);
    const auto push = [&](BUndoStack& stack) {
        return inUsePush(stack, [&] { return new BulkSettingsChangedCmd(both, three.get(), "Rating", QString()); });
    };
    const QList<Case> cases = {
        {"bulk settings", [](BUndoStack&) {}, push},
        {"move", [](BUndoStack&) {},
         [&](BUndoStack& stack) {
             return inUsePush(stack, [&] {
                 return new CopyMoveVersionCommand(selectionOf({m_first}), m_other->id(), false, true, 0);
             });
         }},
        {"undo", [&](BUndoStack& stack) { ASSERT_TRUE(push(stack)); },
         [&](BUndoStack& stack) {
             stack.undo();
             return stack.index() == 0;
         }},
        {"redo",
         [&](BUndoStack& stack) {
             ASSERT_TRUE(push(stack));
             stack.undo();
             ASSERT_EQ(stack.index(), 0);
         },
         [&](BUndoStack& stack) {
             stack.redo();
             return stack.index() == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BUndoStack stack;
        c.before(stack);
        const int count = stack.count();
        const int index = stack.index();
        const QStringList before = files();
        InUsePrompt prompt;
        bool taken = false;
        catalogGate::setAfterCheck([&] {
            if (taken)
                return;
            taken = true;
            hold(QStringLiteral("base"));
        });
        QElapsedTimer watch;
        watch.start();
        EXPECT_FALSE(c.attempt(stack));
        const qint64 waited = watch.elapsed();
        catalogGate::setAfterCheck(nullptr);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(holding()) << "the command waited for the other process";
        EXPECT_GE(waited, 1500);
        EXPECT_LT(waited, 8000);
        EXPECT_EQ(prompt.titles.count(QStringLiteral("Catalog in Use")), 1) << prompt.titles.join(", ").toStdString();
        release();
        EXPECT_EQ(files(), before);
        EXPECT_EQ(stack.count(), count);
        EXPECT_EQ(stack.index(), index);
        if (HasFailure())
            break;
    }
}

} // namespace

// The hub's settings clipboard on real catalogs: copying the hot version's
// settings as text, pasting them onto the selected or active versions as one
// undoable step (rows read back with the plain SQLite C API), the lens
// paste, clipboard text from other programs, the preview rebuild queue, and
// a seeded random run of edits, copies, pastes, undos and redos.
#include "BulkFixture.h"
#include "CatalogFixture.h"
#include "common/TestSupport.h"
#include "SettingsTestSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/clipboard/CSettingsTreeController.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/thumbs/PreviewQueueWriter.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sqlite3.h>

using namespace commandstest;

namespace {

class ClipboardOverlay : public StatusOverlay
{
public:
    explicit ClipboardOverlay(QStringList* log) : m_log(log) {}
    void showMessage(const QString& text, double seconds) override
    {
        *m_log << QStringLiteral("%1 %2").arg(text).arg(seconds);
    }
    void placeOver(QWidget*, Qt::WindowFlags) override {}

private:
    QStringList* m_log;
};

class SettingsClipboard : public BulkFixture
{
protected:
    void SetUp() override
    {
        BulkFixture::SetUp();
        settingstest::ensureEnvironment();
        Commander::Hooks hooks;
        // Only the small overlay (the second made) is the hub's for pastes.
        hooks.makeOverlay = [this](const QFont&, int position) {
            return new ClipboardOverlay(position == 1 ? &m_small : &m_large);
        };
        m_hub = std::make_unique<Commander>(nullptr, hooks);
        ActOnVersions::Hooks selection;
        selection.topSelection = [this] { return &m_selection; };
        ActOnVersions::installHooks(selection);
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        ActOnVersions::installHooks({});
        m_hub.reset();
        Commander::instance()->setHotness(VersionPtr());
        BulkFixture::TearDown();
    }
    // Until the hub's queue writer has written every row handed to it.
    void waitForQueueWrites()
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_hub->previewQueueWriter().idle()) {
            ASSERT_LT(clock.elapsed(), 60000) << "the preview queue was not written";
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
    void select(const QList<DbID>& versions, const QList<DbID>& active = {})
    {
        m_selection.beginChange();
        for (const SelectionRecord& record : m_selection.selected())
            m_selection.removeItem(record.hid);
        m_selection.endChange();
        m_selection.beginChange();
        for (const DbID& id : versions) {
            SelectionRecord record(HID(id.catalog(), ++m_handle), DbID(id.catalog(), 1), id);
            record.flags = SelectionRecord::Visible | (active.contains(id) ? quint32(SelectionRecord::Active) : 0u);
            m_selection.addItem(record);
        }
        m_selection.endChange();
    }
    // Sets base-layer options of a version as the user's edit would.
    void edit(const Version& version, const QList<QPair<QString, QVariant>>& values)
    {
        QList<DbID> one{version->id()};
        std::unique_ptr<Settings> change = baseChange(values);
        ASSERT_TRUE(m_hub->push(new BulkSettingsChangedCmd(one, change.get(), QStringLiteral("Edit"), QString())));
    }
    QString clipboardText() const { return QApplication::clipboard()->text(); }

    std::unique_ptr<Commander> m_hub;
    SelectionList m_selection;
    quint64 m_handle = 0;
    QStringList m_small;
    QStringList m_large;
};

TEST_F(SettingsClipboard, CopyPasteOntoTheSelectionAsOneStepAndUndo)
{
    const Version a = liveVersion(QStringLiteral("a.jpg"));
    const Version b = liveVersion(QStringLiteral("b.jpg"));
    const Version c = liveVersion(QStringLiteral("c.jpg"));
    edit(a, {{QStringLiteral("exposureval"), 1.25}, {QStringLiteral("fillamount"), 0.5},
             {QStringLiteral("City"), QStringLiteral("Lyon")}, {QStringLiteral("autorotate"), 1}});

    // Nothing hot: the clipboard stays.
    QApplication::clipboard()->setText(QStringLiteral("keep me"));
    m_hub->copySettings();
    EXPECT_EQ(clipboardText(), "keep me");
    EXPECT_FALSE(m_hub->clipboardContainsSettings());

    m_hub->setHotness(a);
    m_hub->copySettings();
    EXPECT_TRUE(clipboardText().contains(QLatin1String("tqx:settings")));
    EXPECT_TRUE(m_hub->clipboardContainsSettings());
    EXPECT_TRUE(clipboardText().contains(QLatin1String("exposureval")));
    EXPECT_FALSE(clipboardText().contains(QLatin1String("City"))) << "metadata is not copied with all settings";
    EXPECT_FALSE(clipboardText().contains(QLatin1String("autorotate"))) << "nor the photo's own orientation";

    const QStringList before = snapshot(m_catalog);
    select({b->id(), c->id()}, {b->id()});
    const int steps = m_hub->count();
    m_hub->pasteSettings();
    ASSERT_EQ(m_hub->count(), steps + 1);
    EXPECT_EQ(m_hub->undoText(), "Paste Image Settings");
    for (const Version& target : {b, c}) {
        EXPECT_DOUBLE_EQ(optionOf(target->id(), QStringLiteral("exposureval")).toDouble(), 1.25);
        EXPECT_DOUBLE_EQ(optionOf(target->id(), QStringLiteral("fillamount")).toDouble(), 0.5);
        EXPECT_FALSE(optionOf(target->id(), QStringLiteral("City")).isValid());
    }
    // The live versions follow the catalog.
    {
        ASSERT_EQ(wait(b->settingsAsset()), 0);
        SettingsDataLocker lock(b->settingsAsset().get());
        EXPECT_DOUBLE_EQ(b->settingsAsset()->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 1.25);
    }
    m_hub->undo();
    EXPECT_EQ(differences(before, snapshot(m_catalog)), "");

    // To the active version only.
    m_hub->pasteSettingsHot();
    EXPECT_DOUBLE_EQ(optionOf(b->id(), QStringLiteral("exposureval")).toDouble(), 1.25);
    EXPECT_FALSE(optionOf(c->id(), QStringLiteral("exposureval")).isValid()
                 && optionOf(c->id(), QStringLiteral("exposureval")).toDouble() == 1.25);
}

TEST_F(SettingsClipboard, LensPasteGoesThroughTheLensCommandWithItsMessage)
{
    const Version a = liveVersion(QStringLiteral("a.jpg"));
    Settings lens(true);
    lens.layerByID(0)->options->setDouble(QStringLiteral("warpfocal"), 0, 35.0);
    lens.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.5);
    XQString text;
    ASSERT_TRUE(lens.writeToString(text));
    QApplication::clipboard()->setText(text);
    select({a->id()});
    m_hub->pasteSettings();
    EXPECT_EQ(m_hub->undoText(), "Paste Image Settings");
    EXPECT_EQ(m_small, QStringList{"Paste Image Settings 1"});
    EXPECT_DOUBLE_EQ(optionOf(a->id(), QStringLiteral("exposureval")).toDouble(), 0.5);
}

TEST_F(SettingsClipboard, TextFromOtherProgramsPushesNothing)
{
    const Version a = liveVersion(QStringLiteral("a.jpg"));
    select({a->id()});
    QString deep = QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
    for (int i = 0; i < 10000; ++i)
        deep += QStringLiteral("<a>");
    for (int i = 0; i < 10000; ++i)
        deep += QStringLiteral("</a>");
    deep += QStringLiteral("</x:xmpmeta>");
    const struct
    {
        const char* what;
        QString text;
        const char* logged;
    } cases[] = {
        {"empty", QString(), "No settings on the clipboard"},
        {"plain text", QStringLiteral("just some words"), "Error reading settings from the clipboard"},
        {"20 MB", QString(20 * 1024 * 1024, QLatin1Char('x')), "the text is too large"},
        {"nested 10,000 deep", deep, "Error reading settings from the clipboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QApplication::clipboard()->setText(c.text);
        m_small.clear();
        settingstest::MessageCapture capture;
        const testsupport::CpuClock clock;
        m_hub->pasteSettings();
        EXPECT_LT(clock.elapsedMs(), 5000);
        EXPECT_EQ(m_hub->count(), 0);
        EXPECT_TRUE(capture.lines().join('\n').contains(QLatin1String(c.logged))) << capture.lines().join('\n').toStdString();
        EXPECT_EQ(m_small, QStringList{"No settings on the clipboard 1"});
        EXPECT_FALSE(m_hub->clipboardContainsSettings());
    }

    // Settings on the clipboard but nothing selected.
    Settings some(true);
    some.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.5);
    XQString text;
    ASSERT_TRUE(some.writeToString(text));
    QApplication::clipboard()->setText(text);
    select({});
    m_small.clear();
    m_hub->pasteSettings();
    EXPECT_EQ(m_hub->count(), 0);
    EXPECT_EQ(m_small, QStringList{"No versions selected 1"});
}

TEST_F(SettingsClipboard, RebuildQueuesTheSelectedVersions)
{
    const QList<DbID> versions = rowVersions(m_catalog, 3);
    rawRunRoot(QStringLiteral("DELETE FROM ImportPreview"));
    select({});
    m_hub->rebuildPreviews();
    waitForQueueWrites();
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 0);
    select(versions.mid(0, 2));
    m_hub->rebuildPreviews();
    waitForQueueWrites();
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 2);
    // One queued already does not keep the others out.
    select(versions);
    m_hub->rebuildPreviews();
    waitForQueueWrites();
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 3);
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview WHERE tmp = 1")), 3);
}

// The rebuild's rows are written off the caller's thread: the call returns
// while another connection holds the root catalog's write lock, and once
// it is let go the queue holds the rows, in the order, that one write of
// the same versions on the caller's thread gives, beside rows queued
// before (by an import, not temporary).
TEST_F(SettingsClipboard, RebuildWritesTheQueueOffTheCallersThreadAsOneWriteWould)
{
    const QList<DbID> versions = rowVersions(m_catalog, 8);
    QList<DbID> asked;
    for (const int i : {5, 0, 7, 2, 3, 6})
        asked << versions.at(i);
    ImportPreviewTable& queue = CatalogTables::instance().importPreviewTable();
    const QString rows = QStringLiteral(
        "SELECT group_concat(line, ' ') FROM (SELECT db || ':' || id || ':' || tmp || ':' || jobUid AS line "
        "FROM ImportPreview ORDER BY rowid)");
    auto queuedBefore = [&] {
        rawRunRoot(QStringLiteral("DELETE FROM ImportPreview"));
        ASSERT_EQ(queue.addMissingVersions({versions.at(2), versions.at(4)}, false), 2);
    };
    queuedBefore();
    ASSERT_EQ(queue.addMissingVersions(asked, true), 5);
    const QString atOnce = catalogtest::rawValue(m_dir.path() + QStringLiteral("/rootdb"), rows).toString();

    queuedBefore();
    select(asked);
    // The lock is held until the call returned, or for ten seconds, which
    // a write on the caller's thread waits out before it returns.
    std::mutex lock;
    std::condition_variable changed;
    bool locked = false;
    bool returned = false;
    const QByteArray root = QFile::encodeName(m_dir.path() + QStringLiteral("/rootdb"));
    std::thread holder([&] {
        sqlite3* db = nullptr;
        const bool held = sqlite3_open(root.constData(), &db) == SQLITE_OK
            && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        std::unique_lock<std::mutex> locker(lock);
        locked = true;
        changed.notify_all();
        if (held)
            changed.wait_for(locker, std::chrono::seconds(10), [&] { return returned; });
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    {
        std::unique_lock<std::mutex> locker(lock);
        changed.wait(locker, [&] { return locked; });
    }
    m_hub->rebuildPreviews();
    EXPECT_EQ(rootCount(QStringLiteral("SELECT count(*) FROM ImportPreview")), 2);
    {
        std::lock_guard<std::mutex> locker(lock);
        returned = true;
    }
    changed.notify_all();
    holder.join();
    waitForQueueWrites();
    EXPECT_EQ(catalogtest::rawValue(m_dir.path() + QStringLiteral("/rootdb"), rows).toString(), atOnce);
}

TEST_F(SettingsClipboard, RandomCopiesPastesUndosAndRedosKeepEveryVersionRight)
{
    QList<Version> live;
    for (int i = 0; i < 4; ++i)
        live << liveVersion(QStringLiteral("r%1.jpg").arg(i));
    QList<DbID> ids;
    for (const Version& v : live)
        ids << v->id();
    QRandomGenerator random(20261231);
    // What each version's two edited options hold in the catalog, as the
    // test expects them; undone and redone pastes keep snapshots.
    QMap<DbID, QPair<double, double>> expected;
    QPair<double, double> copied{-1, -1};
    struct Done
    {
        QStringList before;
        QStringList after;
        QMap<DbID, QPair<double, double>> expectedBefore;
        QMap<DbID, QPair<double, double>> expectedAfter;
    };
    QList<Done> undoable;
    QList<Done> redoable;
    auto value = [this](const DbID& id, const char* name, double fallback) {
        const QVariant stored = optionOf(id, QLatin1String(name));
        return stored.isValid() ? stored.toDouble() : fallback;
    };
    // Both options stored for every version from the start.
    for (const Version& v : live)
        edit(v, {{QStringLiteral("exposureval"), 0.0}, {QStringLiteral("fillamount"), 0.25}});
    for (const DbID& id : ids)
        expected.insert(id, {value(id, "exposureval", -1.0), value(id, "fillamount", -1.0)});
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        const int what = int(random.bounded(5));
        if (what == 0) {
            const int i = int(random.bounded(ids.size()));
            const double exposure = double(random.bounded(16)) / 4.0;
            const double fill = double(random.bounded(8)) / 8.0;
            const QStringList before = snapshot(m_catalog);
            const auto expectedBefore = expected;
            edit(live.at(i), {{QStringLiteral("exposureval"), exposure}, {QStringLiteral("fillamount"), fill}});
            expected[ids.at(i)] = {exposure, fill};
            undoable << Done{before, snapshot(m_catalog), expectedBefore, expected};
            redoable.clear();
        } else if (what == 1) {
            const int i = int(random.bounded(ids.size()));
            m_hub->setHotness(live.at(i));
            m_hub->copySettings();
            copied = expected.value(ids.at(i));
        } else if (what == 2 && copied.first >= 0) {
            QList<DbID> targets;
            for (const DbID& id : ids) {
                if (random.bounded(2))
                    targets << id;
            }
            if (targets.isEmpty())
                continue;
            select(targets);
            const QStringList before = snapshot(m_catalog);
            const auto expectedBefore = expected;
            const int index = m_hub->index();
            m_hub->pasteSettings();
            ASSERT_EQ(m_hub->index(), index + 1) << "one step per paste";
            for (const DbID& id : targets)
                expected[id] = copied;
            undoable << Done{before, snapshot(m_catalog), expectedBefore, expected};
            redoable.clear();
        } else if (what == 3 && !undoable.isEmpty()) {
            m_hub->undo();
            Done done = undoable.takeLast();
            EXPECT_EQ(differences(done.before, snapshot(m_catalog)), "");
            expected = done.expectedBefore;
            redoable << done;
        } else if (what == 4 && !redoable.isEmpty()) {
            m_hub->redo();
            Done done = redoable.takeLast();
            EXPECT_EQ(differences(done.after, snapshot(m_catalog)), "");
            expected = done.expectedAfter;
            undoable << done;
        }
        for (const DbID& id : ids) {
            EXPECT_DOUBLE_EQ(value(id, "exposureval", -1.0), expected.value(id).first) << id.row();
            EXPECT_DOUBLE_EQ(value(id, "fillamount", -1.0), expected.value(id).second) << id.row();
        }
    }
}

} // namespace

namespace {

// What starts checked follows the version's defaults file when there is
// one: an exposure equal to the file's is no change, another one is.
TEST_F(SettingsClipboard, TheTreeMeasuresAVersionAgainstItsDefaultsFile)
{
    const Version a = liveVersion(QStringLiteral("a.jpg"));
    edit(a, {{QStringLiteral("exposureval"), 0.5}, {QStringLiteral("fillamount"), 0.5}});
    auto exposureStart = [&a]() {
        CSettingsTreeController tree;
        tree.setVersion(a);
        EXPECT_NE(tree.settings(), nullptr);
        CSettingsItem* root = tree.getRootItem();
        for (CSettingsItem* group : root ? root->children : QList<CSettingsItem*>()) {
            for (CSettingsItem* option : group->children) {
                if (option->info.name == QLatin1String("exposureval"))
                    return option->info.initiallyChecked;
            }
        }
        ADD_FAILURE() << "no exposure in the tree";
        return false;
    };
    m_globals->defaultsFolder = BString(m_dir.path() + QStringLiteral("/defaults/"));
    ASSERT_TRUE(QDir().mkpath(m_globals->defaultsFolder.toQString()));
    EXPECT_TRUE(exposureStart()) << "against the program defaults";
    writeDefaults(QStringLiteral("DefaultRendered.xmp"), 0.5);
    EXPECT_FALSE(exposureStart()) << "the rendered-file defaults hold this exposure";
    writeDefaults(QStringLiteral("DefaultRendered.xmp"), 0.25);
    EXPECT_TRUE(exposureStart());
    // A defaults file that cannot be read leaves the program defaults.
    QFile broken(m_globals->defaultsFolder.toQString() + QStringLiteral("DefaultRendered.xmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not settings");
    broken.close();
    EXPECT_TRUE(exposureStart());
}

} // namespace

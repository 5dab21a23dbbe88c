// The command hub: hot version timing on an injected clock, thumbnail resets,
// overlays, and the remembered last selection in a private settings file.
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/ResourceManager.h"

#include "TaskTestSupport.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

VersionPtr newVersion()
{
    return VersionPtr(new VersionAsset(AssetPtr<ImageMasterAsset>(), tasktest::plainAllocator()));
}

// A version's thumbnail, as far as the hub's resets reach it.
class FakeThumb : public Asset
{
public:
    explicit FakeThumb(const BaseAssetPtr& version) : Asset(version, tasktest::plainAllocator()) {}
    bool valid() override { return true; }
    TMResource* resource() const override { return ResourceManager::cpu(); }
    TMReturnStatus run() override
    {
        waitList()->lock();
        return TMReturnStatus(TMReturnStatus::Done, waitList());
    }
};

class FakeOverlay : public StatusOverlay
{
public:
    FakeOverlay(QStringList* log, const QString& name)
        : m_log(log)
        , m_name(name)
    {
    }
    void showMessage(const QString& text, double seconds) override
    {
        *m_log << QStringLiteral("%1 %2 %3").arg(m_name, text).arg(seconds);
    }
    void placeOver(QWidget* parent, Qt::WindowFlags flags) override
    {
        *m_log << QStringLiteral("%1 over %2 %3").arg(m_name, parent->objectName()).arg(int(flags));
    }

private:
    QStringList* m_log;
    QString m_name;
};

struct HubFixture : public ::testing::Test
{
    Commander::Hooks hooks()
    {
        Commander::Hooks h;
        h.makeOverlay = [this](const QFont& font, int position) {
            return new FakeOverlay(&log, QStringLiteral("%1%2@%3").arg(font.family()).arg(font.pointSize()).arg(position));
        };
        h.invalidateThumb = [this](const VersionPtr& v, int type) {
            resets << qMakePair(v.get(), type);
        };
        h.now = [this] { return clock; };
        h.guidOf = [](quint64 index) { return index == 2 ? QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}")) : QUuid(); };
        h.indexOf = [this](const QUuid& guid) { return guid == mounted ? quint64(2) : quint64(0); };
        h.openToID = [this](const DbID& id, int mode) { log << QStringLiteral("open %1:%2 %3").arg(id.catalog()).arg(id.row()).arg(mode); };
        h.setDir = [this](const QString& p) { log << "setDir " + p; };
        h.setVisibleDir = [this](const QString& p) { log << "setVisibleDir " + p; };
        h.catalogTreeSelection = [this](QWidget* w, QList<DbID>* ids) {
            if (w != &catalogTree)
                return false;
            *ids = catalogSelection;
            return true;
        };
        h.folderTreeDir = [this](QWidget* w, QString* dir) {
            if (w != &folderTree)
                return false;
            *dir = QStringLiteral("/photos");
            return true;
        };
        h.overlayParent = [this] { return &viewer; };
        return h;
    }

    QStringList log;
    QList<QPair<Asset*, int>> resets;
    qint64 clock = 1000000;
    QUuid mounted = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
    QList<DbID> catalogSelection;
    QWidget catalogTree, folderTree, viewer;
};

} // namespace

TEST_F(HubFixture, HotVersionSettlesBeforeTheSlowListenersHear)
{
    Commander hub(nullptr, hooks());
    EXPECT_EQ(hub.undoLimit(), 255);
    const VersionPtr a = newVersion();
    const VersionPtr b = newVersion();
    QSignalSpy changed(&hub, &Commander::hotnessChanged);
    QSignalSpy settled(&hub, &Commander::hotnessChangedAWhileAgo);

    // The very first change settles after 100 ms.
    hub.setHotness(a);
    clock += 100;
    hub.hotTimeout();
    ASSERT_EQ(settled.count(), 1);
    EXPECT_EQ(resets, (QList<QPair<Asset*, int>>{{a.get(), 0}}));

    // A then B 50 ms apart: B waits until 2000 ms after A's change.
    resets.clear();
    clock += 5000;
    hub.setHotness(b);
    EXPECT_EQ(resets, (QList<QPair<Asset*, int>>{{a.get(), 1}}));
    clock += 50;
    hub.setHotness(a);
    clock += 100;
    hub.hotTimeout(); // 150 ms after B's change: reschedules
    EXPECT_EQ(settled.count(), 1);
    clock += 1800;
    hub.hotTimeout(); // 1950 ms after B's change: still waiting
    EXPECT_EQ(settled.count(), 1);
    clock += 50;
    hub.hotTimeout();
    ASSERT_EQ(settled.count(), 2);
    EXPECT_EQ(settled.last().at(0).value<VersionPtr>(), a);

    // The same version again: a refresh, no reset, still settles.
    resets.clear();
    clock += 5000;
    hub.setHotness(a);
    EXPECT_EQ(changed.count(), 4);
    clock += 100;
    hub.hotTimeout();
    EXPECT_EQ(settled.count(), 3);
    EXPECT_TRUE(resets.isEmpty());

    // A null version resets the old one as no longer hot only.
    clock += 5000;
    hub.setHotness(VersionPtr());
    clock += 100;
    hub.hotTimeout();
    EXPECT_EQ(resets, (QList<QPair<Asset*, int>>{{a.get(), 1}}));
    EXPECT_TRUE(settled.last().at(0).value<VersionPtr>().isNull());
}

TEST_F(HubFixture, TimerDrivesTheSettledSignal)
{
    Commander::Hooks h = hooks();
    h.now = {};
    Commander hub(nullptr, h);
    QSignalSpy settled(&hub, &Commander::hotnessChangedAWhileAgo);
    hub.setHotness(newVersion());
    EXPECT_TRUE(settled.wait(2000));
}

// Without a hook the hub resets the thumbnails through the versions.
TEST_F(HubFixture, ThumbnailsAreResetThroughTheVersions)
{
    QList<QPair<Asset*, int>> thumbResets;
    VersionAsset::installChild(VersionAsset::ThumbSlot,
                               [](const VersionPtr& version) -> Asset* { return new FakeThumb(version); });
    VersionAsset::installThumbReset([&](const BaseAssetPtr& thumb, VersionAsset::ThumbChangeType change) {
        thumbResets << qMakePair(thumb.get(), int(change));
    });
    {
        Commander::Hooks h = hooks();
        h.invalidateThumb = {};
        Commander hub(nullptr, h);
        const VersionPtr a = newVersion();
        const VersionPtr b = newVersion();
        hub.setHotness(a);
        hub.setHotness(b);
        clock += 2000;
        hub.hotTimeout();
        EXPECT_EQ(thumbResets, (QList<QPair<Asset*, int>>{{a->thumb().get(), int(VersionAsset::ThumbHotLost)},
                                                           {b->thumb().get(), int(VersionAsset::ThumbHotSettled)}}));
    }
    VersionAsset::installThumbReset({});
    VersionAsset::installChild(VersionAsset::ThumbSlot, {});
}

TEST_F(HubFixture, MessagesGoToTheOverlaysFromAnyThread)
{
    Commander hub(nullptr, hooks());
    hub.showMessage("big", 2.0, true);
    hub.showMessage("small", 1.0, false);
    EXPECT_EQ(log, QStringList({"Verdana18@6 big 2", "Verdana10@1 small 1"}));

    QThread* worker = QThread::create([&hub] { hub.showMessage("from a worker", 3.0, true); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(log.size(), 2) << "queued to the hub's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(log.last(), QStringLiteral("Verdana18@6 from a worker 3"));

    viewer.setObjectName("viewer");
    log.clear();
    hub.setupAlphaMessages();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.first().startsWith("Verdana18@6 over viewer"));

    // The stack's Undo reports on the small overlay for a second.
    log.clear();
    hub.push(new BUndoCommand(QStringLiteral("Rotate")));
    hub.undo();
    EXPECT_EQ(log, QStringList({"Verdana10@1 Undo: Rotate 1"}));

    QSignalSpy visibility(&hub, &Commander::hotnessVisibilityChanged);
    hub.handleSelectionListChange();
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_TRUE(visibility.first().at(0).toBool());
}

TEST_F(HubFixture, LastSelectionIsRememberedAndRestored)
{
    QTemporaryDir temp;
    QSettings settings(temp.path() + "/prefs.ini", QSettings::IniFormat);
    Commander hub(nullptr, hooks());
    hub.setPreferences(&settings);

    catalogSelection = {DbID(2, 10), DbID(2, 11)};
    hub.containerSelectionChanged(&catalogTree);
    EXPECT_EQ(settings.value("LastSelection/active").toString(), QStringLiteral("Library"));
    EXPECT_EQ(settings.value("LastSelection/DBSelection/size").toInt(), 2);
    EXPECT_EQ(settings.value("LastSelection/DBSelection/2/id").toULongLong(), 11u);
    EXPECT_EQ(QUuid(settings.value("LastSelection/DBSelection/1/database").toString()), mounted);

    hub.containerSelectionChanged(&folderTree);
    hub.containerSelectionChanged(&viewer); // neither tree
    hub.containerSelectionChanged(nullptr);
    EXPECT_EQ(settings.value("LastSelection/active").toString(), QStringLiteral("FileSystem"));
    EXPECT_EQ(settings.value("LastSelection/DBSelection/size").toInt(), 2);

    log.clear();
    hub.restoreLastSelection();
    EXPECT_EQ(log, QStringList({"setDir "}));

    // A shorter selection replaces the whole array; a catalog that is no
    // longer mounted is skipped on restore.
    catalogSelection = {DbID(2, 12), DbID(3, 5)};
    hub.containerSelectionChanged(&catalogTree);
    EXPECT_EQ(settings.value("LastSelection/DBSelection/size").toInt(), 2);
    log.clear();
    hub.restoreLastSelection();
    EXPECT_EQ(log, QStringList({"open 2:12 1", "setVisibleDir "}));

    // What the restore causes is not written back.
    Commander::Hooks h = hooks();
    h.openToID = [&](const DbID&, int) {
        catalogSelection = {DbID(2, 99)};
        hub.containerSelectionChanged(&catalogTree);
    };
    Commander restoring(nullptr, h);
    restoring.setPreferences(&settings);
    restoring.restoreLastSelection();
    EXPECT_EQ(settings.value("LastSelection/DBSelection/1/id").toULongLong(), 12u);
}

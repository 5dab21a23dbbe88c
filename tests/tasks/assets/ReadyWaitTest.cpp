#include "TaskTestSupport.h"

#include "tasks/assets/AssetRequestor.h"
#include "tasks/assets/ReadyWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

using tasktest::TestAsset;

namespace {

// An asset that owns a readiness cycle and records when it may change.
class ChangingAsset : public TestAsset
{
public:
    ChangingAsset() : wait(this) {}
    void requestorsReady(int threshold) override { thresholds.append(threshold); }

    ReadyWait wait;
    QList<int> thresholds;
};

// Answers each question with the next scripted state; a negative entry
// means "answer that state later, from the event loop".
class ScriptedRequestor : public AssetRequestor
{
public:
    ScriptedRequestor(QString name, int basePriority, QList<int> script, QStringList& asked)
        : m_name(std::move(name)), m_script(std::move(script)), m_asked(asked)
    {
        setBasePriority(basePriority);
    }
    ~ScriptedRequestor() override
    {
        for (TmTask* task : tasks())
            removeTask(task, true);
    }

    void assetWantsToChange(const BaseAssetPtr&, ReadyWait* wait) override
    {
        m_asked.append(m_name);
        const int step = m_script.isEmpty() ? ReadyWait::ReadyNext : m_script.takeFirst();
        if (step >= 0) {
            wait->submitState(this, ReadyWait::ReadyStates(step));
        } else {
            // Not yet; the real answer follows once the event loop runs.
            wait->submitState(this, ReadyWait::NotYet);
            QTimer::singleShot(0, [wait, this, step] { wait->submitState(this, ReadyWait::ReadyStates(-step)); });
        }
    }

private:
    QString m_name;
    QList<int> m_script;
    QStringList& m_asked;
};

} // namespace

TEST(ReadyWaitTest, RequestorsAreAskedFromTheHighestPriorityDown)
{
    struct Requestor
    {
        const char* name;
        int priority;
        QList<int> script;
    };
    struct Case
    {
        const char* title;
        QList<Requestor> requestors;
        QStringList asked;
        int threshold;
    };
    const QList<Case> cases{
        {"no requestors", {}, {}, 0},
        {"all ready", {{"low", 120000, {2}}, {"high", 170000, {2}}}, {"high", "low"}, -1},
        {"ready, stop lower", {{"viewer", 170000, {1}}, {"list", 120000, {2}}}, {"viewer"}, 170000},
        {"equal priority still asked", {{"a", 120000, {1}}, {"b", 120000, {2}}, {"c", 110000, {2}}}, {"a", "b"},
         120000},
        {"a late answer continues", {{"viewer", 170000, {-2}}, {"list", 120000, {2}}}, {"viewer", "list"}, -1},
        {"a late stop", {{"viewer", 170000, {-1}}, {"list", 120000, {2}}}, {"viewer"}, 170000},
    };
    for (const Case& c : cases) {
        QStringList asked;
        AssetPtr<ChangingAsset> asset(new ChangingAsset);
        QList<ScriptedRequestor*> requestors;
        for (const Requestor& r : c.requestors) {
            requestors.append(new ScriptedRequestor(r.name, r.priority, r.script, asked));
            requestors.last()->addAsset(asset, 0);
        }
        asset->wait.go();
        ASSERT_TRUE(tasktest::waitUntil([&] { return !asset->thresholds.isEmpty(); })) << c.title;
        QCoreApplication::processEvents();

        // Among equal priorities the order is the requestor map's; compare
        // the equal-priority case as a set.
        QStringList got = asked;
        QStringList want = c.asked;
        if (QString(c.title) == "equal priority still asked") {
            got.sort();
            want.sort();
        }
        EXPECT_EQ(got, want) << c.title;
        EXPECT_EQ(asset->thresholds, QList<int>{c.threshold}) << c.title;
        EXPECT_FALSE(asset->wait.isActive()) << c.title;
        qDeleteAll(requestors);
    }
}

TEST(ReadyWaitTest, AnOpenCycleIgnoresGoAndSkipsRequestorsThatLeft)
{
    QStringList asked;
    AssetPtr<ChangingAsset> asset(new ChangingAsset);
    ScriptedRequestor viewer("viewer", 170000, {-2}, asked);
    ScriptedRequestor list("list", 120000, {2}, asked);
    ScriptedRequestor strip("strip", 110000, {2}, asked);
    viewer.addAsset(asset, 0);
    list.addAsset(asset, 0);
    strip.addAsset(asset, 0);

    asset->wait.go();
    EXPECT_TRUE(asset->wait.isActive());
    asset->wait.go(); // nothing while open
    // The list goes away while the viewer has not answered yet.
    list.removeAsset(asset);
    ASSERT_TRUE(tasktest::waitUntil([&] { return !asset->thresholds.isEmpty(); }));

    EXPECT_EQ(asked, (QStringList{"viewer", "strip"}));
    EXPECT_EQ(asset->thresholds, QList<int>{-1});

    // The next change opens a new cycle.
    asset->wait.go();
    ASSERT_TRUE(tasktest::waitUntil([&] { return asset->thresholds.size() == 2; }));
    EXPECT_EQ(asked, (QStringList{"viewer", "strip", "viewer", "strip"}));
}

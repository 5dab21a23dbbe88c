#include "TaskTestSupport.h"

#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tasktest::FunctionTask;

namespace {

// Tasks that are never queued: priorities only.
struct Graph
{
    std::vector<std::unique_ptr<FunctionTask>> tasks;
    std::vector<std::unique_ptr<TMRequestor>> requestors;

    FunctionTask* task(int floor = 0)
    {
        tasks.push_back(std::make_unique<FunctionTask>(nullptr, [](FunctionTask& t) { return t.done(); }, floor));
        return tasks.back().get();
    }
    TMRequestor* requestor(int base)
    {
        requestors.push_back(std::make_unique<TMRequestor>());
        requestors.back()->setBasePriority(base);
        return requestors.back().get();
    }
    // A task, one it depends on (offset 1) and a requestor of base 500.
    struct Link
    {
        FunctionTask* dependent;
        FunctionTask* dependency;
        TMRequestor* requestor;
    };
    Link link()
    {
        FunctionTask* a = task();
        FunctionTask* b = task();
        b->addDependent(a, 1);
        return {a, b, requestor(500)};
    }
    ~Graph()
    {
        // Dependency links are the owners' to undo before tasks die.
        for (auto& t : tasks) {
            for (TmTask* dependency : t->dependencies())
                dependency->removeDependent(t.get());
        }
        // Tasks go first: a dying task withdraws from its requestors.
        tasks.clear();
    }
};

struct PriorityCase
{
    const char* name;
    std::function<int(Graph&)> scenario; // returns the observed priority
    int expected;
};

} // namespace

TEST(TaskPriorityTest, PriorityIsTheLargestOfAllSources)
{
    const PriorityCase cases[] = {
        {"no sources: the own list's floor",
         [](Graph& g) { return g.task(-268435456)->priority(); }, -268435456},
        {"requestor base plus offset",
         [](Graph& g) {
             FunctionTask* t = g.task();
             g.requestor(100)->addTask(t, 5);
             return t->priority();
         },
         105},
        {"largest of two requestors",
         [](Graph& g) {
             FunctionTask* t = g.task();
             g.requestor(100)->addTask(t, 5);
             g.requestor(200)->addTask(t, -50);
             return t->priority();
         },
         150},
        {"a requestor without an entry gives 0, beating negative sources",
         [](Graph& g) {
             FunctionTask* t = g.task(-1000);
             t->addRequestor(g.requestor(7), -5);
             t->updatePriority();
             return t->priority();
         },
         0},
        {"dependent's priority plus offset",
         [](Graph& g) {
             FunctionTask* needed = g.task();
             FunctionTask* dependent = g.task();
             g.requestor(1000)->addTask(dependent, 0);
             needed->addDependent(dependent, 10);
             return needed->priority();
         },
         1010},
        {"raising a dependent later reaches dependencies transitively",
         [](Graph& g) {
             FunctionTask* a = g.task();
             FunctionTask* b = g.task();
             FunctionTask* c = g.task();
             b->addDependent(a, 1);
             c->addDependent(b, 1);
             g.requestor(500)->addTask(a, 0);
             return c->priority();
         },
         502},
        {"withdrawing the requestor lowers the whole chain again",
         [](Graph& g) {
             FunctionTask* a = g.task();
             FunctionTask* b = g.task();
             FunctionTask* c = g.task();
             b->addDependent(a, 1);
             c->addDependent(b, 1);
             TMRequestor* r = g.requestor(500);
             r->addTask(a, 0);
             r->removeTask(a, true);
             return c->priority() * 10 + b->priority();
         },
         21},
        {"a task that passes no priority keeps its dependency's as it was",
         [](Graph& g) {
             const Graph::Link l = g.link();
             l.requestor->addTask(l.dependent, 0);
             l.dependent->setPassesPriority(false);
             l.requestor->removeTask(l.dependent, true);
             return l.dependency->priority();
         },
         501},
        {"unlinking it still gives the dependency its own priority",
         [](Graph& g) {
             const Graph::Link l = g.link();
             l.requestor->addTask(l.dependent, 0);
             l.dependent->setPassesPriority(false);
             l.requestor->removeTask(l.dependent, true);
             l.dependency->removeDependent(l.dependent);
             return l.dependency->priority();
         },
         0},
        {"passing again, the next change reaches the dependency",
         [](Graph& g) {
             const Graph::Link l = g.link();
             l.dependent->setPassesPriority(false);
             l.requestor->addTask(l.dependent, 0);
             l.dependent->setPassesPriority(true);
             l.requestor->setBasePriority(700);
             return l.dependency->priority();
         },
         701},
        {"changing a requestor's base priority re-evaluates its tasks",
         [](Graph& g) {
             FunctionTask* t = g.task();
             TMRequestor* r = g.requestor(100);
             r->addTask(t, 3);
             r->setBasePriority(40);
             return t->priority();
         },
         43},
        {"a waiter lends its priority to the list's owner",
         [](Graph& g) {
             FunctionTask* owner = g.task();
             FunctionTask* waiter = g.task();
             g.requestor(300)->addTask(waiter, 0);
             owner->list()->lock();
             owner->list()->setComplete(false);
             owner->list()->addWaiter(waiter);
             owner->list()->unlock();
             return owner->priority();
         },
         300},
        {"lowering a floor recomputes the owner fully",
         [](Graph& g) {
             FunctionTask* owner = g.task();
             owner->list()->lock();
             owner->list()->setPriorityFloor(50);
             owner->list()->setPriorityFloor(-10);
             owner->list()->unlock();
             return owner->priority();
         },
         -10},
    };
    for (const PriorityCase& c : cases) {
        Graph graph;
        EXPECT_EQ(c.scenario(graph), c.expected) << c.name;
    }
}

TEST(TaskPriorityTest, RequestorAndDependentBookkeeping)
{
    Graph g;
    FunctionTask* t = g.task();
    TMRequestor* r = g.requestor(10);

    // The same requestor twice: two entries, both removed together.
    r->addTask(t, 0);
    t->addRequestor(r, 10);
    EXPECT_EQ(t->requestors().size(), 2);
    r->removeTask(t, true);
    EXPECT_TRUE(t->requestors().isEmpty());
    EXPECT_FALSE(t->hasRequestors());
    EXPECT_EQ(t->priority(), 0);

    // An existing dependent keeps its first offset and raises nothing.
    FunctionTask* dependent = g.task();
    g.requestor(100)->addTask(dependent, 0);
    t->addDependent(dependent, 5);
    t->addDependent(dependent, 50);
    EXPECT_EQ(t->dependents().value(dependent), 5);
    EXPECT_EQ(t->priority(), 105);
    EXPECT_EQ(dependent->dependencies(), QList<TmTask*>{t});

    // Removing the dependent unlinks both sides and recomputes.
    t->removeDependent(dependent);
    EXPECT_TRUE(dependent->dependencies().isEmpty());
    EXPECT_EQ(t->priority(), 0);

    // setPriority for a task the requestor does not know changes nothing.
    TMRequestor* stranger = g.requestor(900);
    stranger->setPriority(t, 1);
    EXPECT_FALSE(stranger->hasTask(t));
    EXPECT_EQ(t->priority(), 0);
}

TEST(TaskPriorityTest, WaitListPriorityFollowsItsWaiters)
{
    Graph g;
    FunctionTask* owner = g.task();
    FunctionTask* low = g.task();
    FunctionTask* high = g.task();
    TMRequestor* r = g.requestor(0);
    r->addTask(low, 10);
    r->addTask(high, 30);

    TMWaitList* list = owner->list();
    list->lock();
    list->setComplete(false);
    list->addWaiter(low);
    list->addWaiter(high);
    EXPECT_EQ(list->priority(), 30);
    EXPECT_EQ(owner->priority(), 30);

    // A waiter that drops makes the list recompute from all waiters.
    r->setPriority(high, 0);
    list->updateWaiter(high, false);
    EXPECT_EQ(list->priority(), 10);
    EXPECT_EQ(owner->priority(), 10);

    // The owner's own priority never feeds back.
    list->updateWaiter(owner, true);
    EXPECT_EQ(list->priority(), 10);

    // Clearing an incomplete list keeps its waiters; a complete one drops them.
    list->clear();
    EXPECT_EQ(list->waiters().size(), 2);
    list->setComplete(true);
    list->clear();
    EXPECT_TRUE(list->waiters().isEmpty());
    EXPECT_EQ(list->priority(), 0);
    list->unlock();
}

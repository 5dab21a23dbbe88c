// The thumbnail filter's runs, done at once on a small table and on the
// filter's own thread on a large one: seeded random sequences of sort,
// order, filter, rating, label, selection and import steps whose published
// order must equal the plain SQLite reference computed from the catalog
// after every step; and, on 5,000 versions, that no operation keeps the
// GUI thread from its event loop for long.
#include "FilterFixture.h"
#include "GuiHeartbeat.h"

#include "commands/selection/SelectionList.h"
#include "core/base/ChangeHub.h"
#include "core/base/ContainerChildItem.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <random>

using namespace browsertest;

namespace {

double runsProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class ThumbFilterRunsTest : public FilterTest
{
protected:
    // `versions` loose versions and `stacks` stacks of four in a new
    // catalog's folder.
    BrowserCatalog& filledCatalog(int versions, int stacks, quint32 seed)
    {
        BrowserCatalog& c = newCatalog();
        QList<VersionFields> loose;
        for (int i = 0; i < versions; ++i)
            loose.append(variedFields(i, seed));
        m_entries = c.addVersions(loose);
        for (int s = 0; s < stacks; ++s) {
            const DbID stack = c.addStack(s % 2 == 0, quint32(versions + s));
            QList<VersionFields> members;
            for (int m = 0; m < 4; ++m)
                members.append(variedFields(versions + s * 4 + m, seed));
            m_entries += c.addVersions(members, stack);
        }
        return c;
    }
    // New versions entered in the folder and announced as an import does.
    void import(BrowserCatalog& c, int count, quint32 seed)
    {
        announceAdded(enter(c, count, seed));
    }
    QList<ContainerChildItem> enter(BrowserCatalog& c, int count, quint32 seed)
    {
        QList<VersionFields> fields;
        for (int i = 0; i < count; ++i)
            fields.append(variedFields(int(m_entries.size()) + i, seed));
        const QList<GeneratedEntry> added = c.addVersions(fields);
        EXPECT_EQ(added.size(), count);
        QList<ContainerChildItem> children;
        for (const GeneratedEntry& e : added) {
            ContainerChildItem child;
            child.hid = e.entry;
            child.childID = e.version;
            child.type = 2;
            children.append(child);
        }
        m_entries += added;
        return children;
    }
    static void announceAdded(const QList<ContainerChildItem>& children)
    {
        SnooperHub::postContainerChildrenAdded(AssetPtr<ContainerAsset>(), children);
    }
    static QList<quint64> published(const ThumbFilter& filter)
    {
        QList<quint64> hids;
        const QVector<FilterEntry>* entries = filter.entries();
        for (int i = 0; entries && i < filter.shownCount(); ++i)
            hids.append(entries->at(i).hid.handle());
        return hids;
    }
    static QSet<quint64> selectedHids(const SelectionList& selection)
    {
        QSet<quint64> hids;
        for (const SelectionRecord& record : selection.selected())
            hids.insert(record.hid.handle());
        return hids;
    }
    static FilterSpec specFor(const ReferenceQuestion& question)
    {
        return specOf(question.flagWord, question.matchAny, question.showSelected);
    }

    QList<GeneratedEntry> m_entries;
};

// Random steps on a table the runs do at once and on one they do on the
// filter's thread; after each, the filter settled, its output is the
// reference's order.
TEST_F(ThumbFilterRunsTest, PublishedOrderEqualsThePlainReferenceAfterEveryStep)
{
    struct Case
    {
        const char* name;
        int versions;
        int stacks;
        quint32 seed;
    };
    const Case cases[] = {
        {"small table, runs done at once", 240, 15, 11},
        {"large table, runs on the filter's thread", 2600, 60, 23},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        BrowserCatalog& c = filledCatalog(cs.versions, cs.stacks, cs.seed);
        const Query query = folderQuery({c.folder});
        SelectionList selection;
        ReferenceQuestion question;
        auto filter = makeFilter(query, &selection, question.sort1, question.sort2);
        ReferenceOrder reference(c);
        ASSERT_TRUE(reference.ok());
        ASSERT_EQ(published(*filter), reference.order(question));

        std::mt19937 random(cs.seed);
        auto pick = [&](int n) { return int(random() % quint32(n)); };
        for (int step = 0; step < 40; ++step) {
            const int kind = pick(8);
            SCOPED_TRACE(testing::Message() << "step " << step << ", kind " << kind);
            switch (kind) {
            case 0:
                question.sort1 = pick(13);
                filter->setSort1(question.sort1);
                break;
            case 1:
                question.sort2 = pick(13);
                filter->setSort2(question.sort2);
                break;
            case 2: {
                const bool descending = pick(2) == 1;
                const auto order = descending ? ThumbFilter::Descending : ThumbFilter::Ascending;
                switch (pick(3)) {
                case 0:
                    question.descending1 = descending;
                    filter->setOrder1(order);
                    break;
                case 1:
                    question.descending2 = descending;
                    filter->setOrder2(order);
                    break;
                default:
                    question.descending1 = question.descending2 = descending;
                    filter->setOrders(order);
                    break;
                }
                break;
            }
            case 3:
                // Any ratings, labels and flags; sometimes no condition.
                question.flagWord = pick(4) == 0 ? FilterSpec::kNoCondition : quint32(random() & 0xfffe);
                question.matchAny = pick(2) == 1;
                question.showSelected = pick(2) == 1;
                filter->setFilterSpec(specFor(question));
                break;
            case 4:
            case 5: {
                const GeneratedEntry& e = m_entries.at(pick(int(m_entries.size())));
                setVersion(e.version, kind == 4 ? QStringLiteral("rating") : QStringLiteral("label"), pick(6));
                announce({e.version});
                break;
            }
            case 6: {
                // A batch selected or deselected, or everything at once.
                selection.beginChange();
                if (pick(5) == 0) {
                    QList<SelectionRecord> all;
                    if (pick(2) == 0) {
                        for (const GeneratedEntry& e : qAsConst(m_entries))
                            all.append(SelectionRecord(e.entry, e.holder, e.version));
                    }
                    selection.setList(all);
                } else {
                    for (int i = 0; i < 1 + pick(40); ++i) {
                        const GeneratedEntry& e = m_entries.at(pick(int(m_entries.size())));
                        if (selection.contains(e.entry))
                            selection.removeItem(e.entry);
                        else
                            selection.addItem(SelectionRecord(e.entry, e.holder, e.version));
                    }
                }
                selection.endChange();
                break;
            }
            default:
                import(c, 1 + pick(60), cs.seed + quint32(step));
                break;
            }
            settle(query, *filter);
            question.selected = selectedHids(selection);
            ASSERT_EQ(published(*filter), reference.order(question));
        }
    }
}

// On 5,000 versions each operation's runs leave the GUI thread to its
// loop: the longest stretch of the GUI thread's own CPU time between two
// beats of a 5 ms timer stays within the 50 ms allowed at 100,000 versions
// scaled to 5,000, or a quarter of the operation's whole CPU time where the
// machine makes that larger (a slow or instrumented build). A filter that
// did the work on the GUI thread spends all of it in one stretch. The
// output equals the reference after each operation.
TEST_F(ThumbFilterRunsTest, NoOperationHoldsTheGuiThreadAtFiveThousand)
{
    constexpr double kScaledBoundMs = 50.0 * 5000 / 100000;
    BrowserCatalog& c = filledCatalog(4600, 100, 5);
    const Query query = folderQuery({c.folder});
    ReferenceOrder reference(c);
    ASSERT_TRUE(reference.ok());
    SelectionList selection;
    std::unique_ptr<ThumbFilter> filter;
    ReferenceQuestion question;
    browsertest::GuiHeartbeat heartbeat;

    auto check = [&](const char* name, const std::function<void()>& operation) {
        SCOPED_TRACE(name);
        const double cpu = runsProcessCpuMs();
        heartbeat.start();
        bool done = false;
        QTimer::singleShot(0, [&] {
            operation();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // The heartbeat's timer wakes the wait; a polling wait would count
        // its own spinning as the GUI thread's work.
        settleWithoutPolling(query, *filter);
        heartbeat.stop();
        const double workCpu = runsProcessCpuMs() - cpu;
        EXPECT_LE(heartbeat.longestCpu(), std::max(kScaledBoundMs, workCpu / 4))
            << "the operation's CPU time was " << workCpu << " ms; longest wall gap " << heartbeat.longestWall();
        question.selected = selectedHids(selection);
        EXPECT_EQ(published(*filter), reference.order(question));
    };

    check("first pass", [&] {
        filter = std::make_unique<ThumbFilter>();
        filter->m_selectionList = &selection;
        QObject::connect(&selection,
                         QOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                                   const QVector<SelectionRecord>&>::of(
                             &SelectionList::selectionChanged),
                         filter.get(), &ThumbFilter::updateSelection);
        filter->setContainer(query);
    });
    check("sort key: date", [&] {
        question.sort1 = 1;
        filter->setSort1(1);
    });
    check("sort key: ISO", [&] {
        question.sort1 = 9;
        filter->setSort1(9);
    });
    check("sort order", [&] {
        question.descending1 = question.descending2 = true;
        filter->setOrders(ThumbFilter::Descending);
    });
    check("filter: rating 3 and up", [&] {
        question.flagWord = 0x38 << 1 | 0x3f << 7 | 7 << 13;
        filter->setFilterSpec(specFor(question));
    });
    check("select all", [&] {
        QList<SelectionRecord> all;
        for (const GeneratedEntry& e : qAsConst(m_entries))
            all.append(SelectionRecord(e.entry, e.holder, e.version));
        selection.beginChange();
        selection.setList(all);
        selection.endChange();
    });
    check("deselect", [&] {
        selection.beginChange();
        selection.setList({});
        selection.endChange();
    });
    for (const char* column : {"rating", "label"}) {
        check(column, [&, column] {
            const GeneratedEntry& e = m_entries.at(1234);
            setVersion(e.version, QLatin1String(column), 5);
            announce({e.version});
        });
    }
    // The import's own writing is the importer's work, not the browser's.
    const QList<ContainerChildItem> imported = enter(c, 500, 77);
    check("import of 500", [&] { announceAdded(imported); });
}

} // namespace

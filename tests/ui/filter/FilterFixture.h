// Real catalogs, query containers over them and thumbnail filters for the
// engine tests: a root database in the test's folder, catalogs from the
// generator, and helpers that let the filter and its container settle and
// describe the output.
#pragma once

#include "BrowserCatalog.h"

#include "commands/selection/SelectionList.h"
#include "library/containers/NContainerAsset.h"
#include "ui/filter/ThumbFilter.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace browsertest {

using Query = AssetPtr<NContainerAsset>;

// Disk errors that reached the fatal handler since the process started.
int diskErrorCount();

class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new mounted catalog in the test folder (subfolder `name` when given).
    BrowserCatalog& newCatalog(const QString& name = QString());
    // A query container over folders (not recursive: their stacks too).
    static Query folderQuery(const QList<DbID>& folders);
    // A filter bound to `query`, given the selection list, settled.
    std::unique_ptr<ThumbFilter> makeFilter(const Query& query, SelectionList* selection = nullptr, int sort1 = 0,
                                            int sort2 = 1, ThumbFilter::SortOrder order = ThumbFilter::Ascending,
                                            const FilterSpec* spec = nullptr);
    // Runs events until the container, the asset hub and the filter have
    // nothing pending.
    static void settle(const Query& query, ThumbFilter& filter);
    // The same, waiting for each next event instead of polling, so that the
    // GUI thread spends no time of its own while it waits: for tests that
    // measure that time. Something must post events meanwhile (a timer).
    static void settleWithoutPolling(const Query& query, ThumbFilter& filter);
    // The output as "catalog:hid" texts in order.
    static QStringList output(const ThumbFilter& filter);
    // The output as version names (read from the catalogs) in order.
    static QStringList names(const ThumbFilter& filter);
    // Output plus, per stack holding an output entry, its open state and count.
    static QStringList describe(const ThumbFilter& filter);

    // The filter's work table, one text per row with every value quoted as
    // SQLite holds it (an integer and a text of the same digits differ).
    // Without `stackValues` the effective sort values of stack members are
    // left out: a filter change re-picks only the stacks that have a
    // passing member, so those of the others are whatever an earlier
    // filter left.
    static QStringList workRows(ThumbFilter& filter, bool stackValues = true);
    // The rows the update passes left equal those of a recomputation of
    // every sort value from the catalogs (a forced resort), and so does the
    // output.
    static void expectSameAsRecomputed(const Query& query, ThumbFilter& filter);

    static void setVersion(const DbID& version, const QString& column, const QVariant& value);
    // Tells the program that versions changed (as a bulk settings change).
    static void announce(const QList<DbID>& versions);

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<BrowserCatalog>> m_catalogs;
    int m_diskErrorsBefore = 0;
};

// A FilterSpec from its flag word and bools.
FilterSpec specOf(quint32 word, bool matchAny, bool showSelected);

} // namespace browsertest

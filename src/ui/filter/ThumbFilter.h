// Turns the entries of one shown container (a folder, a search result or a
// metadata selection, possibly over several catalogs) into the ordered,
// filtered list the thumbnail view lays out. It keeps one row per entry in a
// temporary table of a private in-memory database, reads the catalogs by
// attaching their files read-only, sorts by two keys of SortFields, filters
// by a FilterSpec, keeps each stack's members together at its top member's
// place, and mirrors the selection into a column.
//
// Changes arrive from the container (entries added and removed), the snooper
// hub (settings, children, user order, stack state), the selection list and
// the sort and filter slots; they are collected and applied in one pass from
// a zero-delay timer. A pass that adds, removes or changes few rows, none of
// them in a stack, places them in the last output by the sort values the
// output was read with, where sorting the whole table again would give the
// same order; every other pass re-reads and sorts the table. The slots, the
// change sources and the output live on the GUI thread. The work on the table
// is a queue of runs, each with the keys, filter and selection in force when
// it was asked for: while the table is small a run is done at once on the GUI
// thread; on a large one, where one pass costs more than a frame, runs go in
// order to a thread of the filter's own and each outcome (output, stack
// information, visible selection, retries) is published on the GUI thread in
// the same order, swapped in as a whole (the shown set of a pass that placed
// rows is changed by the entries that left and came), so the output and its
// signals are those the same runs made on the GUI thread would give, only
// later. The GUI thread never waits for a catalog's connection or lock: reads
// of catalog files rely on SQLite's file locks, and a statement a writer
// keeps busy past a short bound leaves its work pending for a later pass.
#pragma once

#include "commands/selection/SelectionList.h"
#include "commands/undo/SelectionRecord.h"
#include "core/base/ChangeHub.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"
#include "ui/filter/FilterEntry.h"
#include "ui/filter/FilterSpec.h"
#include "ui/filter/ThumbFilterDbConnection.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BSqlQuery;
class NContainerAsset;

struct ContainerInfo
{
    bool valid = false;
    bool open = false;
    qint32 count = 0;
};

class ThumbFilter : public QObject,
                    public AssetRequestor,
                    public SettingsSnooper,
                    public ContainerSnooper,
                    public StackSnooper
{
    Q_OBJECT
public:
    enum SortOrder { Ascending = 0, Descending = 1 };
    Q_ENUM(SortOrder)

    // How long a pass waits before trying again what a writer kept busy.
    static constexpr int kRetryDelayMs = 100;
    // How long the update pass waits before looking again at a container
    // that was in the middle of a step of its own.
    static constexpr int kContainerBusyDelayMs = 5;
    // From how many table rows (those held plus those waiting to be added)
    // the runs go to the filter's own thread.
    static constexpr int kBackgroundRows = 2000;
    // An update pass that touches at most this share of the table's rows
    // places them in the last output instead of sorting it again.
    static constexpr int kPlacedShare = 4;
    // Up to how many selected entries such a pass looks up by hid which of
    // them pass.
    static constexpr int kSelectionLookups = 2000;

    explicit ThumbFilter(QObject* parent = nullptr);
    ~ThumbFilter() override;

    void setContainer(const AssetPtr<NContainerAsset>& container);
    void reloadUserOrder();
    bool isAStack(DbID id) const { return m_stackInfo.contains(id); }
    bool stackIsOpen(DbID id) const;
    int stackCount(DbID id) const;
    static QString createFilterString(const FilterSpec& spec);

    // The output: the first m_shown.size() entries are valid.
    const QVector<FilterEntry>* entries() const { return m_entries; }
    int shownCount() const { return m_shown.size(); }
    // What the last published output changed in the one before it: every
    // output gets a serial of its own; `first` entries at the start and
    // `tail` at the end equal those of the output whose serial is `base`
    // (0: none is known).
    struct OutputChange
    {
        quint64 serial = 0;
        quint64 base = 0;
        int first = 0;
        int tail = 0;
    };
    const OutputChange& outputChange() const { return m_outputChange; }
    // Whether any stack has a passing member.
    bool hasStacks() const { return !m_stackInfo.isEmpty(); }
    // Nothing is waiting to be applied (no pending entry, rebuild, timer,
    // run whose outcome is not yet published, or broadcast heard on
    // another thread).
    bool settled() const;
    // Outcomes the filter's thread finished that wait for the GUI thread
    // to publish them, one a turn of its event loop.
    int outcomesWaiting() const;
    // The private work database, for reading the table while settled: the
    // selected column is brought up to date first.
    ThumbFilterDbConnection& workConnection();

    // AssetRequestor
    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    void containerChildrenAdded(const AssetPtr<NContainerAsset>& container,
                                const QList<QPair<HID, DbID>>& children) override;
    void containerChildrenRemoved(const AssetPtr<NContainerAsset>& container,
                                  const QList<QPair<HID, DbID>>& children) override;
    using AssetRequestor::containerChildrenAdded;
    using AssetRequestor::containerChildrenRemoved;
    void containerChildrenChanged(const AssetPtr<NContainerAsset>& container, const QList<QPair<HID, DbID>>& children);

    // Snoopers
    void snoopedContainerUserOrderChanged(DbID container) override;
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                                Settings* settings) override;
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset>& container,
                                       const QList<ContainerChildItem>& children) override;
    void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset>& container,
                                         const QList<ContainerChildItem>& children) override;
    void snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings) override;
    void snoopedStackStateChanged(const DbID& stack, bool open) override;
    void snoopedVersionsMastersDirty(const QList<DbID>& versions) override;

    // Read by the view.
    SelectionList* m_selectionList = nullptr;
    int m_sort1 = 0;
    int m_sort2 = 1;
    FilterSpec m_filterSpec;
    AssetPtr<NContainerAsset> m_container;

signals:
    void containerChanged();

public slots:
    void postUpdate();
    void postContainerInfoUpdate();
    void setSort1(int sort);
    void setSort2(int sort);
    void setOrder1(ThumbFilter::SortOrder order);
    void setOrder2(ThumbFilter::SortOrder order);
    void setOrders(ThumbFilter::SortOrder order);
    void setFilterSpec(FilterSpec spec);
    void updateSelection(const QVector<SelectionRecord>& added, const QVector<SelectionRecord>& removed,
                         const QVector<SelectionRecord>& changed);

private:
    // What a run works with: the keys, orders, filter and selection in
    // force when it was asked for.
    struct RunSettings
    {
        int sort1 = 0;
        int sort2 = 1;
        SortOrder order1 = Ascending;
        SortOrder order2 = Ascending;
        FilterSpec spec;
        bool hasSelection = false;
        // The list's records as the run was asked for, shared: the list
        // copies them only if it changes while the run still holds them.
        SelectionRecords selection;
    };
    struct AddedChildren
    {
        QList<QMap<HID, DbID>> maps;
        QList<QList<QPair<HID, DbID>>> lists;
        int size() const;
        bool isEmpty() const { return maps.isEmpty() && lists.isEmpty(); }
        void swap(AddedChildren& other)
        {
            maps.swap(other.maps);
            lists.swap(other.lists);
        }
    };
    enum class Work { UpdatePass, ContainerInfo, Repopulate, Output, StacksAndOutput, Selection };
    struct Run
    {
        Work work = Work::Output;
        RunSettings settings;
        bool forceResort = false;
        // The update pass's pending sets, and versions whose rows changed.
        QMap<quint64, QList<HID>> added;
        AddedChildren addedChildren;
        QList<HID> removed;
        QMap<HID, bool> changed;
        QList<DbID> changedVersions;
        // A selection change.
        QVector<SelectionRecord> selectionAdded;
        QVector<SelectionRecord> selectionRemoved;
    };
    // What a run leaves for the GUI thread to publish, in this order.
    struct Outcome
    {
        // A new output, owned until published; after, the one it replaced.
        QVector<FilterEntry>* entries = nullptr;
        OutputChange change;
        QSet<HID> shown;
        // Or, for an output that placed a few rows, the entries that left
        // the shown set and those that came (`shown` is then unused).
        bool shownChanged = false;
        QVector<HID> shownLeft;
        QVector<HID> shownCame;
        bool stackInfoChanged = false;
        QMap<DbID, ContainerInfo> stackInfo;
        bool selectionChecked = false;
        QSet<HID> passingSelected;
        // Or, after a selection change that every entry it added passes,
        // those entries: visible whatever their records came with (a
        // stack's top selected as the stack closes comes not visible).
        QVector<HID> addedPassing;
        bool emitChanged = false;
        int retryDelay = -1;
        bool containerInfoRetry = false;
        QMap<quint64, QList<HID>> retryAdded;
        QList<HID> retryChanged;
        bool rebuildPending = false;
        int rows = 0;
        Outcome() = default;
        Outcome(const Outcome&) = delete;
        Outcome& operator=(const Outcome&) = delete;
        ~Outcome() { delete entries; }
    };

    // Asks for a run with the settings in force now: done at once while
    // the table is small and no run is outstanding, else queued for the
    // filter's thread.
    void request(Run run);
    // Does a run on the calling thread (the GUI thread or the filter's).
    std::unique_ptr<Outcome> perform(Run& run);
    // Publishes a run's outcome on the GUI thread.
    void publish(Outcome& outcome);
    // The oldest outcome the filter's thread finished, published on the
    // GUI thread, the next one asked for on the next turn of its loop.
    void publishNext();
    void postPublishNext();
    void requestWork(Work work);
    void workerLoop();
    // A run's retry of what a busy catalog held back, after kRetryDelayMs.
    void retryLater();
    // Sets the selection records' visibility from the entries that pass.
    void showSelectionVisible(const QSet<HID>& passing);
    void showAddedVisible(const QVector<HID>& added);

    void initializeTable();
    void createIndexes();
    void dropIndexes();
    // With `sortedCatalogs`, the table holds only rows just read from these
    // catalogs with the sort values of the keys in force: it is kept as it
    // is, with their selection marked.
    void repopulateTable(const QList<quint64>* sortedCatalogs = nullptr);
    // Whether the table's sort values are for other keys, or a full
    // recomputation was asked for.
    bool resortDue() const;
    // The table's rows as they are, with the selection renewed, when none
    // waits for its sort values and every catalog of them is mounted:
    // then moving the table aside and copying it back would give the same
    // rows. False leaves the table untouched for rebuildTable().
    bool refreshTableInPlace();
    // A new table from the old one: rows copied, or read again from their
    // catalogs where their sort values are due.
    void rebuildTable();
    void rebuildOutputList();
    // The output of an empty table, read without a statement.
    void emptyOutput();
    // The new output's serial and what it changed in the last one.
    void noteOutputChange(Outcome& outcome);
    // Which selected entries pass; `bySelection` looks a small selection's
    // entries up by hid instead of reading every row (for a table whose
    // selected column is up to date).
    void updateSelectionListVisible(bool bySelection = false);
    // The stack information of the table's stacks: those it held when it
    // was last read, when `stacksKnown` (no stack row changed since).
    void repopulateContainerInfo(bool stacksKnown = false);
    // Every stack with a passing member, or only those given (by catalog).
    void doStackLovin(const QMap<quint64, QList<quint64>>* onlyStacks = nullptr);
    // After a pass that changed only these rows: their selection and their
    // stacks renewed, and the output; false when the table needs its
    // rebuild instead.
    bool refreshRows(const QList<HID>& hids);
    // Marks again those of one catalog's rows hids that are in selected: a
    // row read anew comes without its mark. False when the update fails.
    bool markSelected(BSqlQuery& query, quint64 catalog, const QList<HID>& hids, const QSet<HID>& selected);
    // Whether every catalog the table holds rows of is still mounted; false
    // too when the table cannot be read.
    bool tableCatalogsMounted(BSqlQuery& query);
    // After a pass whose added, removed and changed rows are few and none
    // of them in a stack: those rows taken out of the last output and put
    // back by their sort values where the full pass's order would put
    // them, the rest as they were; false, with the output untouched, when
    // that cannot be exact (the table needs the full pass instead).
    // `oldVersions`: per catalog, the versions the rows held before.
    // `stacksKnown`: no row of a stack changed since the table's stacks
    // were last read.
    bool placeRows(const QMap<quint64, QList<HID>>& rows, const QMap<quint64, QList<quint64>>& oldVersions,
                   bool stacksKnown);
    // Gives every member of the stack its top member's sort values (the
    // custom order of the stack's own entry where that is a key).
    void updateStack(DbID stack, QVariant primary, QVariant secondary);

    // The update pass of a run: the pending sets into the table.
    void applyPending(Run& run);
    // The run's whole children maps into its per-catalog added lists.
    void groupAddedChildren(Run& run);
    void resolveChangedVersions(Run& run);
    void changeSelection(Run& run);
    // Writes the selection changes the selected column does not show yet.
    void writeSelectionBacklog();
    // The table's rows; -1 when they could not be counted.
    int tableRows();

    bool onOwnThread() const;
    // Runs work from a broadcast heard on another thread on the filter's
    // own thread, through a guarded queue.
    void deferToOwnThread(std::function<void()> work);
    Q_INVOKABLE void applyForeignBroadcasts();
    static bool isMounted(quint64 catalog);
    // Starts the update timer; a delay other than 0 is a retry after busy.
    void armUpdate(int delayMs = 0);
    // Marks the rows of these versions changed.
    void markVersionsChanged(const QList<DbID>& versions);
    // Takes back the pending additions of entries that were removed since.
    void dropPendingAdds(const QSet<HID>& hids);
    // Which of `hids` a run asked for and not yet published adds.
    QSet<HID> addsInFlight(const QSet<HID>& hids) const;
    void restoreSelection(BSqlQuery& query, quint64 catalog);
    // The value expression and join of a sort key for catalog N; false when
    // a catalog file was busy.
    bool sortExpression(BSqlQuery& query, int fieldIndex, const QString& alias, quint64 catalog, QString& expression,
                        QString& join);
    bool isCustomKey(int fieldIndex) const;

    // The GUI thread's side ---------------------------------------------
    QTimer m_updateTimer;
    QTimer m_containerInfoTimer;
    bool m_containerInfoDirty = false;
    QMap<quint64, QList<HID>> m_added;
    // Children as the binding and the container hand them over, kept whole
    // (shared, not copied) until the run that applies them groups them into
    // the form of `m_added`: for a large table on the filter's thread, where
    // the GUI thread spent 17-21 ms copying 102,000 of them.
    AddedChildren m_addedChildren;
    QList<HID> m_removed;
    QMap<HID, bool> m_changed;
    QList<DbID> m_changedVersions;
    QMap<DbID, ContainerInfo> m_stackInfo;
    QVector<FilterEntry>* m_entries = nullptr;
    QSet<HID> m_shown;
    OutputChange m_outputChange;
    SortOrder m_order1 = Ascending;
    SortOrder m_order2 = Ascending;
    bool m_forceResort = false;
    // A table rebuild could not read a busy catalog; the next pass redoes
    // it (as the last published run left it).
    bool m_rebuildPending = false;
    // Runs asked for whose outcome is not yet published, and the table's
    // rows as the last published run left them.
    int m_outstanding = 0;
    int m_publishedRows = 0;
    // The additions of those runs, oldest first (runs publish in the order
    // they were asked for), shared with the runs.
    struct AddsInFlight
    {
        QMap<quint64, QList<HID>> added;
        AddedChildren children;
    };
    std::deque<AddsInFlight> m_addsInFlight;
    mutable std::mutex m_foreignLock; // a std::mutex: race checkers see its hand-off
    QList<std::function<void()>> m_foreign;

    // The runs' side: used by one run at a time, on the GUI thread or the
    // filter's, handed over through the queue -------------------------------
    QString m_tableName;
    ThumbFilterDbConnection m_connection;
    RunSettings m_run;
    Outcome* m_outcome = nullptr;
    QMap<DbID, ContainerInfo> m_runStackInfo;
    // The table's stacks by catalog as last read, and whether no row of a
    // stack changed since.
    QMap<quint64, QList<quint64>> m_runStacks;
    bool m_runStacksKnown = false;
    int m_tableSort1 = 0;
    int m_tableSort2 = 1;
    bool m_runForceResort = false;
    bool m_runRebuildPending = false;
    // The table's rows as the last run that could change them counted them
    // (made empty; -1 when the count failed): runs that change no rows
    // reuse the count.
    int m_runTableRows = 0;
    // The last output a run made (shared with it, never written) and its
    // serial, which the next output is compared with.
    QVector<FilterEntry> m_lastOutput;
    quint64 m_lastOutputSerial = 0;
    // A value the output is ordered by, as SQLite holds it: its storage
    // class, and the number or the bytes.
    struct SortValue
    {
        int storage = 0;
        union {
            qint64 integer = 0;
            double real;
        };
        std::string bytes;
    };
    // One output entry's place: the values the output is ordered by, in
    // that order (the entry's catalog and handle last).
    struct OutputKey
    {
        SortValue s1;
        SortValue s2;
        SortValue parent;
        SortValue userOrder;
        quint64 catalog = 0;
        quint64 handle = 0;
    };
    // The last output's shown entries' places, in its order, for a pass
    // that changes few rows; valid only for the output of the settings
    // below (an output read whole).
    std::vector<OutputKey> m_lastKeys;
    bool m_lastKeysValid = false;
    FilterSpec m_lastKeysSpec;
    SortOrder m_lastKeysOrder1 = Ascending;
    SortOrder m_lastKeysOrder2 = Ascending;
    int m_lastKeysSort1 = 0;
    int m_lastKeysSort2 = 1;
    // Selection changes not yet written to the selected column, by catalog:
    // handles to mark and to clear, sorted, each in at most one of the two.
    // While no filter reads the column, a selection change changes no
    // output, so its 100,000-row update waits for the next run that reads
    // or copies the column, and a change undone before then costs nothing.
    struct SelectionBacklog
    {
        std::vector<quint64> mark;
        std::vector<quint64> clear;
    };
    std::map<quint64, SelectionBacklog> m_selectionBacklog;

    // The filter's thread, started by the first run it gets.
    mutable std::mutex m_queueLock;
    std::condition_variable m_queueReady;
    std::deque<Run> m_queue;
    // Outcomes published, with the output they replaced, for the filter's
    // thread to free: a large output's memory is not given back on the GUI
    // thread.
    std::vector<std::shared_ptr<Outcome>> m_publishedOutcomes;
    // Outcomes finished, oldest first, for the GUI thread to publish, and
    // whether it has been asked to.
    std::deque<std::shared_ptr<Outcome>> m_readyOutcomes;
    bool m_publishPosted = false;
    bool m_stopping = false;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
};

Q_DECLARE_METATYPE(ThumbFilter::SortOrder)

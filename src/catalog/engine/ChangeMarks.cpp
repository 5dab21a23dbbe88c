#include "catalog/engine/ChangeMarks.h"

#include <QByteArray>

#include <atomic>
#include <sqlite3.h>

// The system library is built with the pre-update hook; its header declares
// the hook only where the build defines the option.
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
extern "C" void* sqlite3_preupdate_hook(sqlite3* db,
                                        void (*xPreUpdate)(void* pCtx, sqlite3* db, int op, char const* zDb,
                                                           char const* zName, sqlite3_int64 iKey1,
                                                           sqlite3_int64 iKey2),
                                        void*);
#endif

namespace {

std::atomic<quint64> s_historyChangeMark{1};
std::atomic<quint64> s_versionChangeMark{1};
std::atomic<quint64> s_idChangeMark{1};
std::atomic<quint64> s_multiSettingsChangeMark{1};

void move(std::atomic<quint64>& mark)
{
    mark.fetch_add(1, std::memory_order_acq_rel);
}

// The pre-update hook rather than the update hook: with it installed SQLite
// also reports rows that a DELETE without WHERE would otherwise drop
// wholesale, unseen by the update hook.
void rowChanging(void*, sqlite3*, int, const char*, const char* table, sqlite3_int64, sqlite3_int64)
{
    if (!table)
        return;
    if (qstricmp(table, "History") == 0 || qstricmp(table, "Revision") == 0)
        move(s_historyChangeMark);
    else if (qstricmp(table, "Version") == 0)
        move(s_versionChangeMark);
    else if (qstricmp(table, "ID") == 0)
        move(s_idChangeMark);
    else if (qstricmp(table, "NewSettingsMulti") == 0)
        move(s_multiSettingsChangeMark);
}

void moveAll()
{
    move(s_historyChangeMark);
    move(s_versionChangeMark);
    move(s_idChangeMark);
    move(s_multiSettingsChangeMark);
}

// A rolled-back change may have been read on its own connection before.
void rolledBack(void*)
{
    moveAll();
}

} // namespace

namespace ChangeMarks {

void watch(sqlite3* db, bool seen)
{
    if (!db)
        return;
    sqlite3_preupdate_hook(db, &rowChanging, nullptr);
    sqlite3_rollback_hook(db, &rolledBack, nullptr);
    if (!seen)
        moveAll();
}

} // namespace ChangeMarks

namespace HistoryChangeMark {

quint64 current()
{
    return s_historyChangeMark.load(std::memory_order_acquire);
}

} // namespace HistoryChangeMark

namespace VersionChangeMark {

quint64 current()
{
    return s_versionChangeMark.load(std::memory_order_acquire);
}

} // namespace VersionChangeMark

namespace IdChangeMark {

quint64 current()
{
    return s_idChangeMark.load(std::memory_order_acquire);
}

} // namespace IdChangeMark

namespace MultiSettingsChangeMark {

quint64 current()
{
    return s_multiSettingsChangeMark.load(std::memory_order_acquire);
}

} // namespace MultiSettingsChangeMark

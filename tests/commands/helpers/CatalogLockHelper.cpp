// Another program writing a catalog: holds "BEGIN EXCLUSIVE" on one SQLite
// file, says "held" on standard output, and keeps the lock until standard
// input closes or the given number of seconds has passed. The test folder's
// sources are all built into its test program; only the helper's own
// target defines the macro that gives it its main().
#ifdef ZANDREL_LOCK_HELPER_MAIN

#include <sqlite3.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s database-file seconds\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], db ? sqlite3_errmsg(db) : "no memory");
        return 3;
    }
    // The test process may be reading for a moment.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "cannot lock %s: %s\n", argv[1], error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return 4;
    }
    std::printf("held\n");
    std::fflush(stdout);
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    const int deadline = std::atoi(argv[2]) * 1000;
    // Data or the end of input both end the hold.
    poll(&input, 1, deadline);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

#endif

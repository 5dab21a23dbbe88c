// Catalogs in temporary folders for the catalog tests: each test gets a
// folder registered under a fresh catalog index, with the tables created in
// the order a new catalog gets them.
#pragma once

#include "common/TestSupport.h"

#include "catalog/engine/DbSpec.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>

namespace catalogtest {

// Registers `folder` (created if missing) as a catalog and creates the
// tables built so far. Returns its index.
DbIndex makeCatalog(const QString& folder);
// Registers an existing catalog folder again, without creating anything.
DbIndex registerFolder(const QString& folder);
// Unmounts every catalog the two above registered since the last call, so
// that no thread keeps a Database of it (its files, caches and statements)
// into later tests. Fixtures call it from TearDown, while the folders are
// still there; a test of its own fixture that registers catalogs calls it
// from its TearDown.
void unmountRegistered();

// Runs `sql` on the file with the plain SQLite C API and returns the first
// column of the first row (an invalid value when there is none).
QVariant rawValue(const QString& file, const QString& sql);
// Runs statements with the plain C API; fails the test on an error.
void rawExec(const QString& file, const QString& sql);

using LogCapture = testsupport::LogCapture;

// Counts disk errors that reached the fatal handler (the program shows
// only the first one of a process).
int diskErrorsSeen();

class CatalogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString folder() const { return m_dir.path() + QStringLiteral("/catalog"); }
    QString base() const { return folder() + QStringLiteral("/base"); }

    // Runs one statement on the test's catalog through the engine (the
    // calling thread's connection); fails the test on an error.
    void exec(const QString& sql, DbIndex index = 0);
    // The first column of the first row of a query on the test's catalog.
    QVariant value(const QString& sql);

    // No disk error was reported since SetUp.
    bool noNewDiskError() const { return diskErrorsSeen() == m_diskErrorsBefore; }

    QTemporaryDir m_dir;
    DbIndex m_index = 0;
    int m_diskErrorsBefore = 0;
};

} // namespace catalogtest

// Fixtures of the catalog manager and job queue tests: a root database in
// the test's folder beside its catalog, a prompt that records and answers,
// and a whole program start on folders of the test's own.
#pragma once

#include "CatalogFixture.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

namespace catalogtest {

class RecordingPrompt : public UserPrompt
{
public:
    RecordingPrompt() { install(this); }
    ~RecordingPrompt() override { install(nullptr); }

    void inform(Severity, const QString& title, const QString& text) override
    {
        messages.append(title + QStringLiteral(" | ") + text);
    }
    bool confirm(const QString& title, const QString&) override
    {
        asked.append(title);
        return answerYes;
    }
    bool chooseFolders(QString&, QString&) override { return false; }
    bool question(const Question& question) override
    {
        questions.append(question);
        return accept;
    }
    // Messages whose title is `title`.
    int count(const QString& title) const
    {
        int n = 0;
        for (const QString& message : messages)
            n += message.startsWith(title + QStringLiteral(" | ")) ? 1 : 0;
        return n;
    }

    QStringList messages;
    QStringList asked;
    QList<Question> questions;
    bool answerYes = true;
    bool accept = true;
};

// Writes a file (and its folder), failing the test when it cannot.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// Hashes of every file below `folder`, by relative path.
inline QStringList folderHashes(const QString& folder)
{
    QStringList result;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        result.append(name + QLatin1Char('=')
                      + (QFileInfo(path).isDir() ? QStringLiteral("<dir>") : QString::fromLatin1(fileHash(path).toHex())));
    }
    return result;
}

// The rows a query returns, each as "a|b|c", in query order.
inline QStringList queryRows(BSqlQuery& query, const QString& sql)
{
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    QStringList rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i).toString());
        rows.append(row.join(QLatin1Char('|')));
    }
    return rows;
}

// A catalog with the root database next to it; the catalog is listed in
// the root's DB table.
class RootTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        AssetDB::s_removeImports = false;
        DbManager::instance()->openRoot(rootFile());
        ASSERT_TRUE(AssetDB::initializeRootdb(root()));
        listCatalog(m_index);
    }
    void TearDown() override
    {
        AssetDB::s_removeImports = false;
        CatalogTest::TearDown();
    }

    QString rootFile() const { return m_dir.path() + QStringLiteral("/rootdb"); }
    static SimpleDbConnection& root() { return DbManager::instance()->rootConnection(); }
    static QString guidText(DbIndex index) { return DbManager::instance()->guidOf(index).toString(); }

    void listCatalog(DbIndex index) { listGuid(guidText(index)); }
    void listGuid(const QString& guid)
    {
        rootExec(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values ('t', 't', '%1', "
                                "'/nowhere', 'true')")
                     .arg(guid));
    }
    void rootExec(const QString& sql)
    {
        BSqlQuery query(root(), true);
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << " " << query.lastError().text().toStdString();
    }
    QVariant rootValue(const QString& sql)
    {
        BSqlQuery query(root(), false);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        return query.next() ? query.value(0) : QVariant();
    }
    // The rows of a query's first columns as "a|b|c" texts, in query order.
    QStringList rootRows(const QString& sql)
    {
        BSqlQuery query(root(), false);
        return queryRows(query, sql);
    }
};

// Program starts on the test's own user and catalog folders: each start
// stands a fresh catalog manager in, as a new run of the program would.
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = userFolder();
        globals->dbHome = catalogFolder();
        QDir().mkpath(userFolder());
        QDir().mkpath(catalogFolder());
        AssetDB::s_removeImports = false;
    }
    void TearDown() override
    {
        m_manager.reset();
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        AssetDB::s_removeImports = false;
    }

    // A new run: the previous manager goes (its connections close), the
    // start-up flags are those of a clean start unless the test set others.
    DbManager* start()
    {
        m_manager.reset();
        m_manager = std::make_unique<DbManager::Replacement>();
        AssetDB::s_removeImports = false;
        DbManager* manager = DbManager::instance();
        globals->nuke = false;
        globals->rebuildCache = false;
        return manager;
    }
    // Ends the run as shut-down does.
    void stop()
    {
        DbManager::instance()->unlockAllCatalogs();
        m_manager.reset();
    }

    QString userFolder() const { return m_dir.path() + QStringLiteral("/user"); }
    QString catalogFolder() const { return m_dir.path() + QStringLiteral("/catalogs"); }
    QString rootFile() const { return userFolder() + QStringLiteral("/rootdb"); }
    QString firstCatalog() const
    {
        return catalogFolder() + QStringLiteral("/Zandrel Catalog ") + QDate::currentDate().toString(QStringLiteral("yyyy"));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<DbManager::Replacement> m_manager;
};

} // namespace catalogtest

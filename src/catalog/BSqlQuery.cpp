#include "catalog/BSqlQuery.h"

#include "catalog/Database.h"
#include "catalog/DbConnection.h"
#include "catalog/DbManager.h"
#include "core/base/BError.h"
#include "tasks/AssetHub.h"

BSqlQuery::BSqlQuery(DbIndex index, bool write)
{
    m_connection = DbManager::instance()->connection(index);
    if (!m_connection) {
        AssetHub::instance()->diskError();
        THROW_BERROR(QStringLiteral("No connection in BSqlQuery constructor"), BError::eNoDbConnection);
    }
    m_connection->aquire(write);
    bind();
}

BSqlQuery::BSqlQuery(DbConnection& connection, bool write) : m_connection(&connection)
{
    m_connection->aquire(write);
    bind();
}

void BSqlQuery::bind()
{
    try {
        m_database = m_connection->database();
    } catch (...) {
        m_connection->release();
        throw;
    }
}

QSqlQuery* BSqlQuery::ownStatement()
{
    // Made on first need: most queries only run cached statements.
    if (!m_own) {
        m_own = m_database ? std::make_unique<QSqlQuery>(m_database->sqlDatabase()) : std::make_unique<QSqlQuery>();
        m_own->setForwardOnly(true);
    }
    return m_own.get();
}

BSqlQuery::~BSqlQuery()
{
    giveBack();
    m_own.reset();
    m_statement = nullptr;
    m_connection->release();
    DbManager::busy().wakeAll();
}

void BSqlQuery::giveBack()
{
    if (!m_cached)
        return;
    if (m_database)
        m_database->giveStatement(m_cachedSlot, std::move(m_cached));
    m_cached.reset();
    m_statement = m_own.get();
}

bool BSqlQuery::exec(const QString& text)
{
    return m_connection->exec(*this, text);
}

bool BSqlQuery::prepare(const QString& text)
{
    giveBack();
    if (!m_database)
        return current()->prepare(text);
    bool prepared = false;
    Database::StatementSlot* slot = nullptr;
    std::unique_ptr<QSqlQuery> statement = m_database->takeStatement(text, prepared, slot);
    if (!prepared) {
        // Keep the failed statement for its error, but never cache it.
        m_own = std::move(statement);
        m_statement = m_own.get();
        return false;
    }
    m_cached = std::move(statement);
    m_cachedSlot = slot;
    m_statement = m_cached.get();
    return true;
}

bool BSqlQuery::runText(const QString& text)
{
    giveBack();
    m_statement = ownStatement();
    return m_statement->exec(text);
}

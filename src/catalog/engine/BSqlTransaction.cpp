#include "catalog/engine/BSqlTransaction.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbConnection.h"

#include <QDebug>

BSqlTransaction::BSqlTransaction(DbIndex index, bool write) : m_index(index), m_write(write) {}

BSqlTransaction::~BSqlTransaction()
{
    if (m_query) {
        qDebug() << "BSqlTransaction: rolling back a transaction left open on catalog" << m_index;
        rollback();
    }
}

bool BSqlTransaction::transaction(bool writeLevel)
{
    if (m_query)
        return false;
    auto query = std::make_unique<BSqlQuery>(m_index, m_write);
    query->connection().transaction(writeLevel);
    m_query = std::move(query);
    return true;
}

bool BSqlTransaction::commit()
{
    if (!m_query)
        return false;
    bool ok = false;
    try {
        ok = m_query->connection().commit();
    } catch (...) {
        m_query.reset();
        throw;
    }
    m_query.reset();
    return ok;
}

bool BSqlTransaction::rollback()
{
    if (!m_query)
        return false;
    const bool ok = m_query->connection().rollback();
    m_query.reset();
    return ok;
}

TransactionLevel::TransactionLevel(BSqlQuery& query, bool write) : m_query(query)
{
    m_query.connection().transaction(write);
    m_open = true;
}

TransactionLevel::~TransactionLevel()
{
    if (m_open)
        m_query.connection().rollback();
}

bool TransactionLevel::commit()
{
    m_open = false;
    return m_query.connection().commit();
}

bool TransactionLevel::rollback()
{
    m_open = false;
    return m_query.connection().rollback();
}

#include "catalog/engine/DbConnection.h"

DbConnection::~DbConnection() = default;

void DbConnection::idle() {}

bool DbConnection::exec(BSqlQuery& query)
{
    return exec(query, QString());
}

void DbConnection::lockExclusive() {}

void DbConnection::unlockExclusive() {}

int DbConnection::blockedReaderCount()
{
    return 0;
}

bool DbConnection::writtenElsewhere(int)
{
    return false;
}

void DbConnection::closeDatabases() {}

// The key/value table `Info` that every catalog and the root database carry:
// identity, name, schema version, station identifier, path remappings.
// Each operation comes by catalog index or on an explicit connection (the
// root database). Failures are not reported: a missing table looks like a
// missing key.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class DbConnection;

class InfoTable : public AssetDB
{
public:
    InfoTable();

    bool initialize(BSqlQuery& query);

    // The key's value, or an invalid QVariant when it is not set.
    QVariant property(unsigned long long dbIndex, const QString& key);
    QVariant property(DbConnection& connection, const QString& key);
    // Replaces every row of the key by one row holding the value's text, in
    // one transaction: readers see the old or the new value, never none.
    // False when the value could not be stored.
    bool setProperty(unsigned long long dbIndex, const QString& key, const QVariant& value);
    bool setProperty(DbConnection& connection, const QString& key, const QVariant& value);
    void removeProperty(DbConnection& connection, const QString& key);
    // The (key, value) rows whose key matches `pattern` with SQL LIKE.
    QList<QPair<QString, QVariant>> properties(unsigned long long dbIndex, const QString& pattern);
    QList<QPair<QString, QVariant>> properties(DbConnection& connection, const QString& pattern);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    static QVariant property(BSqlQuery& query, const QString& key);
    static bool setProperty(BSqlQuery& query, const QString& key, const QVariant& value);
    static QList<QPair<QString, QVariant>> properties(BSqlQuery& query, const QString& pattern);
};

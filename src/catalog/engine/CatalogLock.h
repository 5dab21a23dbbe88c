// The lock file a station leaves in a catalog folder while it has the
// catalog open: the station identifier's text form, no line end. SQLite
// alone does not keep two installations on a shared drive apart.
#pragma once

#include <QString>
#include <QUuid>

namespace CatalogLock {

enum Outcome {
    Created,     // this call made the file
    Own,         // the file holds `station` already
    Foreign,     // another station's file, or one that is unreadable
    Unavailable, // no file, and none could be made
};

// Takes the lock at `lockFile` for `station`. The file is created
// exclusively, so of two stations racing for it exactly one wins; the
// loser reads the winner's identifier. `holder` receives the identifier
// found in an existing file (null when it is empty or malformed).
Outcome take(const QString& lockFile, const QUuid& station, QUuid* holder = nullptr);
// The identifier on the file's first line; null when missing or malformed.
QUuid holder(const QString& lockFile);
// Removes the file when it holds `station`; true when it did.
bool release(const QString& lockFile, const QUuid& station);

} // namespace CatalogLock

// The term kinds of the organizer panels' conditions: the catalog search
// (versions whose name, keyword or IPTC values contain a word) and the
// metadata browser's nodes (versions filed under chosen nodes). Both only
// ever put `?` placeholders into their SQL; the words and ids are values.
#pragma once

#include "library/containers/RefinementStrings.h"

#include <QStringList>

namespace BrowseTerms {

// "textSearch": values are the LIKE patterns, those for the Browse values
// first, then the same number for the version names.
inline const QString kTextSearch = QStringLiteral("textSearch");
// "metadataNodes": values are MetaData row ids; versions filed under any.
inline const QString kMetadataNodes = QStringLiteral("metadataNodes");

// Registers both kinds (idempotent; any thread).
void install();

// The search condition for these words ("%word%" each, bound twice); an
// empty condition for no words.
RefinementCondition search(const QStringList& words);
// The condition of versions filed under any of the nodes; empty for none.
RefinementCondition metadataNodes(const QList<quint64>& nodeIds);

} // namespace BrowseTerms

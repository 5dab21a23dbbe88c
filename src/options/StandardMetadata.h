// Helpers of the standard metadata import and export of option lists
// (OptionList::importExternalMeta, encodeStandardXMP, copyMetaData and the
// metadata list maintenance).
#pragma once

#include <QString>

// Normalises a keyword list: keywords separated by "," and the levels of a
// keyword path by ";", each trimmed and whitespace-simplified, empty
// keywords and levels dropped. A text with no keyword at all is returned
// simplified as it stands.
QString trimKeywordList(const QString& list);

// The options that hold language-tagged text ("lang|text"): "title",
// "rights", "description" and "UsageTerms".
bool isLanguageAlternativeOption(const QString& name);

// The language the metadata import prefers among language alternatives
// after "x-default": the code of the application's interface language, or
// "en" before the global state exists.
QString metadataImportLanguage();

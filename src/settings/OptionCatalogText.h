// Option values as catalog text: the row name of an option, the text of its
// value by type, and reading rows of one layer back into an option list.
//
//   int     decimal                       (text that does not read gives 0)
//   double  'g' with 6 significant digits (0.1234567 is stored as 0.123457)
//   bool    "1" / "0"                     (read: "true" in any case, or 1)
//   string  the text                      (read up to a NUL character)
//   variant the 2-D array text form       (read by parsing the default's kind)
//
// A built-in option's row name is its name; a plug-in option's is its
// plug-in's group name, ".", and its name. Multi-valued options carry one
// row per element of their comma list.
#pragma once

#include "settings/NewSettingsItem.h"

#include <QList>
#include <QString>

class BaseOptionList;

namespace OptionCatalogText {

// The row name of the option in a table slot; empty for a plug-in option
// whose owner has no group name (such options are not stored).
QString rowName(const BaseOptionList& list, int slot);
// Resolves a row name to a key; false when it names no option.
bool resolve(const BaseOptionList& list, const QString& rowName, int& id, int& owner);
// The text of the option's value in the list (its default when absent).
QString valueText(const BaseOptionList& list, int id, int owner);
// Whether two lists give the option the same value: numbers by value,
// strings and variants by their texts.
bool sameValue(const BaseOptionList& a, const BaseOptionList& b, int id, int owner);

// Sets the option a row name names from a text, by the option's type.
// False when the name names no option; true otherwise, also when nothing
// could be set.
bool setOption(BaseOptionList& list, const QString& name, const QString& text);
// Sets the options the rows name, skipping pseudo-options and names that
// resolve to nothing. Rows of a multi-valued option are appended to the
// option's current list; skipEmptyElements leaves empty texts out of it.
bool fromSettingsItems(BaseOptionList& list, const QList<NewSettingsItem>& rows,
                       bool useNewValues, bool skipEmptyElements = false);

} // namespace OptionCatalogText

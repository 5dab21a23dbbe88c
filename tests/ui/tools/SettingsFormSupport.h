// Settings changes the form tests start from, pushed on the command hub as
// the tools would push them.
#pragma once

#include "ToolsFixture.h"

#include <QString>
#include <QVariant>

class OptionList;

namespace toolstest {

// Stores the value by its variant type (double, bool, string, else int).
void setOptionValue(OptionList& list, const QString& name, const QVariant& value);
// One option of the version's current layer, as one undoable change.
void changeOption(const Version& version, const QString& name, const QVariant& value);
// A new empty layer of that id on top, made current.
void addLayer(const Version& version, int id);
void switchLayer(const Version& version, int id);

} // namespace toolstest

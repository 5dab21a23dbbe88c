// One catalog settings row and the row collections the settings model and
// the catalog's settings tables hand each other.
//
// Rows are keyed by layer id; settings-wide rows use the key -1. Names that
// begin with "-" are pseudo-options describing layers, regions and the
// settings themselves; every other name is an option (a plug-in option is
// "group.name"). Values are text.
//
// Complete settings (the version's current rows) use only `value`. A history
// step holds the change as rows whose `value` is the state after the step
// and `oldValue` the state before it: rebuilding from `value` gives the
// change to redo, rebuilding from `oldValue` the change that undoes it
// (applied with list merging off). The pseudo-options of a step, all written
// by Settings::toSettingsItems against the settings the step applies to:
//
//   "-layerID"           layer id, when the layer is new or deleted
//   "-layerPos"          position after / before, when it changes; "-1"
//                        leaves the layer where it is
//   "-name"              name after / before, when it changes ("" keeps it)
//   "-enabled"           "true"/"false" after / before, when it changes or
//                        the layer is disabled (a rebuilt layer is enabled)
//   "-newLayer"          the step adds the layer: value its id, oldValue "-1";
//                        read from oldValue the layer is deleted
//   "-delLayer"          the step deletes the layer: value "-1", oldValue its
//                        id; read from value the layer is deleted. The
//                        layer's other rows carry it whole in oldValue
//   "-curRegion"         current region after / before ("-1": none), when
//                        the step sets it
//   "-present-<option>"  the option's presence changes: "true"/"false"
//                        after / before. Read as "false" the option is
//                        removed from the layer and its value row ignored
//   "-region-<id>-<type>" the region's text after / before; an empty text
//                        deletes region <id> on that side (a deleted region,
//                        or one replaced by a shape of another type)
//   "-curLayer"          current layer id (key -1)
//   "-settingsVersion", "-respectsTransform"  (key -1)
//
// A multi-valued option has one row per list element. In a step the `value`
// side holds the elements of the change as given (merged into the list when
// redone) and the `oldValue` side every element of the list before the
// step, so that an undo restores the whole list; an element missing on one
// side has an empty text there, and empty elements are ignored when a step
// is read back. Rows of one key carry no order: a list read back may list
// its elements in another order.
#pragma once

#include <QMultiMap>
#include <QString>
#include <QtGlobal>

struct NewSettingsItem
{
    quint64 settingsID = 0; // the settings id (a type-3 id of the catalog)
    int layer = 0;          // layer id; -1 for settings-wide rows
    QString name;           // option row name or pseudo-option
    QString value;
    QString oldValue;
    qint64 revision = 0;    // set by the history writer, not by the model
    bool meta = false;      // a metadata field
    QString metaName;       // its metadata-browser path, for metadata fields
    bool multi = false;     // one row per element of a comma list
};

using NewSettingsItemMap = QMultiMap<int, NewSettingsItem>;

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
// change to redo, rebuilding from `oldValue` the change that undoes it. The
// pseudo-options of a step, all written by Settings::toSettingsItems against
// the settings the step applies to:
//
//   "-layerID"           layer id, when the layer is new or deleted
//   "-layerPos"          position after / before, when it changes, and for
//                        every layer the step places when it adds, deletes
//                        or moves layers (positions are those in the result,
//                        see Settings::update); "-1" leaves the layer where
//                        it is
//   "-name"              name after / before, when the step renames the
//                        layer; read back, an empty name is set too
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
//   "-region-<id>-<type>" the region's text after / before, when it changes,
//                        and for every region of the step's layer when the
//                        step adds, deletes or moves regions of that layer;
//                        an empty text deletes region <id> on that side (a
//                        deleted region, or one replaced by another kind)
//   "-curLayer"          current layer id (key -1)
//   "-settingsVersion", "-respectsTransform"  (key -1)
//
// Multi-valued options (keyword lists) and history steps. A user's change
// is applied with merging ("-x" removes x, "--" clears, other elements are
// added), so the change alone does not say what the list becomes: redone
// without merging, "add b" to "a" would give "b". Merging again on redo is
// not enough either, because a later change merged into the step replaces
// its change, and a jump combines the changes of several steps. So a step
// holds full values: its redo change is Settings::forward of the change,
// whose lists hold the whole list after the step, and its rows are written
// from that. Undo, redo and jumps, in memory or rebuilt from rows, are all
// applied with merging off.
//
// A multi-valued option has one row per list element: the `value` side
// holds every element after the step and the `oldValue` side every element
// before it; an element missing on one side has an empty text there, and
// empty elements are ignored when a step is read back. Rows of one key
// carry no order (the catalog may hand them back in either order), so a
// step's lists are read back sorted and free of duplicates, the form
// merging gives them.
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
    bool isMulti = false;     // one row per element of a comma list
};

using NewSettingsItemMap = QMultiMap<int, NewSettingsItem>;

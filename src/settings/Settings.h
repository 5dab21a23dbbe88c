// A version's develop settings: a stack of layers, each with an option list
// and regions. Layer 0 is the base layer; the heal/clone layer has the id
// kHealCloneLayerId.
//
// The class serves two roles. As a complete state it is what a version's
// settings asset holds, the pipe reads (ProcessingSettings) and the catalog
// and XMP store. As a change it names only what changes: some layers (each
// a change layer, see SettingsLayer), layers to delete (delLayers) and a new
// current layer (curLayer, -1 leaving it). Changes are applied with update,
// computed with diff and undone with inverse.
//
// Nothing here locks: the owner keeps settings that are being changed away
// from other threads.
#pragma once

#include "core/base/DbID.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "settings/MetaBrowse.h"
#include "settings/NewSettingsItem.h"
#include "settings/SettingsLayer.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>

class PluginImageSettingsImpl;
struct PreservedXmpOptions;

class Settings
{
public:
    static constexpr int kBaseLayerId = 0;
    static constexpr int kHealCloneLayerId = 2147483647;
    // The format version written to the catalog and XMP.
    static constexpr int kSettingsVersion = 66;

    // Empty settings; withBase gives them a base layer with an empty option
    // list (every option reads its default), made current.
    explicit Settings(bool withBase);
    // Deep copies; a null source gives settings without layers. The copy
    // keeps the format version 66 and respectsTransform true.
    explicit Settings(const Settings* source);
    Settings(const Settings& source);
    virtual ~Settings();
    // Replaces the layers by deep copies of other's; the format version,
    // respectsTransform and geometryChanged stay.
    Settings& operator=(const Settings& other);

    // ---- layers ----
    // The layer with that id, or null; -1 names the base layer.
    SettingsLayer* layerByID(int id) const;
    // Takes ownership. A layer without an id, or with an id another layer
    // has, gets nextLayerID(); one without a position goes on top. The
    // second argument is not used.
    void addLayer(SettingsLayer* layer, int unused = -1);
    // Drops the id from the id index only (the caller deletes the layer and
    // fixes the position index) and re-validates the current layer;
    // removeLayer(-1) only re-validates. Returns true.
    bool removeLayer(int id);
    // Takes a layer out of both indexes and hands it to the caller; the
    // layer above it becomes current. Null for an unknown id.
    SettingsLayer* takeLayerByID(int id);
    // Moves the layer at position `from` to index `to` (the top when `to` is
    // out of range) and renumbers the positions from 0.
    void moveLayer(int from, int to);
    // Rebuilds the position index from the layers' positions, after
    // renumbering them in index order when asked; an unknown current layer
    // becomes 0.
    void reorderLayers(bool renumber);
    // A layer id not in use: above the greatest id, or the first gap when
    // the heal/clone layer holds the greatest id.
    int nextLayerID() const;
    PluginImageSettingsImpl* proxy() const;

    // Makes settings read from outside the program (XMP, the settings text
    // and the files that hold it, complete catalog rows) whole, whatever the
    // input said: without a base layer a default one (newDefaultBaseLayer)
    // goes in at the bottom; layer positions become 0, 1, 2, ... in their
    // order with the base layer at 0, and so do each layer's region
    // positions; every region follows its layer's inversion; an unknown
    // current layer becomes the base layer. Logs what it had to repair.
    void normalizeRead();
    // A base layer (id 0, position 0) holding the default develop values
    // without the metadata options; the caller owns it.
    static SettingsLayer* newDefaultBaseLayer();

    // ---- changes ----
    // Applies a change. merge makes multi-valued options combine their lists
    // with the change (a user's edit); undo, redo, history jumps and readers
    // pass false so that lists are replaced.
    //
    // Positions in a change (layers', and regions' within a change layer) are
    // positions in the result: once every layer of the change is updated,
    // added and deleted, the layers it gives a position are placed there,
    // lowest position first (at an equal position the higher id ends lower;
    // beyond the top means on top), and the others keep their order in the
    // remaining places; added layers without a position go on top. -1 leaves
    // a layer in its place among the others. So one change can add, delete
    // and move layers and edit others, and diff and inverse, which give
    // every layer they name its resulting position, replay and undo it.
    void update(const Settings* change, bool merge);
    // Fills these empty settings with the change that turns `from` into `to`.
    bool diff(const Settings* from, const Settings* to);
    // Fills these empty settings with the smallest change that turns `from`
    // into `to`, applied with merge off: only the layers, options, regions
    // and fields that differ (every layer, or every region of a layer, is
    // placed when any of them comes, goes or moves). A history step that
    // later edits are merged into keeps this change from its start.
    // `named`, when given, holds by layer id the regions that could differ:
    // `from` and `to` are then copies of one settings with changes applied
    // that name no other region, so the others are not compared by their
    // text forms (the costly part with many regions), and a layer it does
    // not hold is not compared at all unless layers come, go or move.
    bool narrowDiff(const Settings* from, const Settings* to, const QHash<int, QSet<int>>* named = nullptr);
    // Adds to `named` the regions, by layer id, that this change sets or
    // deletes.
    void addNamedRegions(QHash<int, QSet<int>>& named) const;
    // Fills these empty settings with the change that undoes `change`, given
    // the settings before it; apply it with merge off.
    bool inverse(const Settings* current, const Settings* change);
    // Fills these empty settings with the change that redoes `change`
    // applied to `current` with `merge`, applied with merge off: a copy
    // whose multi-valued lists hold what merging gives them. A history step
    // keeps this form (see NewSettingsItem.h).
    bool forward(const Settings* current, const Settings* change, bool merge);
    // Whether two changes have the same shape, so that the second can be
    // merged into the history step of the first.
    bool similar(const Settings* other) const;
    // Copies the default develop values the base layer lacks into it, except
    // options that are never filled in from defaults.
    void mergeWithDefaults();
    // Debug dumps.
    void print() const;
    static void print(const NewSettingsItemMap& rows);

    // ---- catalog rows ----
    // Appends the rows of these settings. Without a reference they describe
    // the complete settings; with one, a change against it (value: after,
    // oldValue: before). A map that already holds rows only has the values
    // of matching rows refreshed. Returns true.
    bool toSettingsItems(NewSettingsItemMap& rows, DbID settingsId, bool forceCurLayer,
                         const Settings* reference) const;
    // Adds the layers and settings-wide values the rows describe to these
    // settings, which should hold no layer. complete: the version's current
    // rows; otherwise a history step, rebuilt as the change to redo
    // (useNewValues) or to undo. Returns true.
    bool fromSettingsItems(const NewSettingsItemMap& rows, bool complete, bool useNewValues);

    // ---- XMP ----
    // The settings as one struct of the program's XMP at `prefix` (ending in
    // "/", e.g. "tqx:settings/"), in the namespace `namespaceName` of the
    // prefix's first step: the format version, respectsTransform, the
    // current layer and the layers in ascending id. Arrays and structs it
    // writes replace what was there; other fields stay. The kept properties
    // of absent plug-ins go into the first layer's options. Toolkit errors
    // of the settings fields reach the caller. Returns true.
    bool exportXMP(TXMPMeta<XQString>& meta, const QString& prefix, const QString& namespaceName,
                   const PreservedXmpOptions* writePreserved = nullptr) const;
    // Adds the layers of the struct at `prefix` to these settings (normally
    // without layers). A missing or unknown format version gives a single
    // default base layer. A layer item without an id, or with an id taken,
    // gets the next free id; one without a position, or with one taken, goes
    // above those read before it. False when the settings namespace is not
    // registered or after a logged toolkit error (the layers read stay).
    bool importXMP(TXMPMeta<XQString>& meta, const QString& prefix, const QString& namespaceName,
                   PreservedXmpOptions* preserveUnknown = nullptr);
    // The settings text of the clipboard and the preset files: the settings
    // under "tqx:settings", serialized compactly without packet wrapper.
    // Equal settings give equal text. False, and the text unchanged, for
    // settings without layers.
    bool writeToString(XQString& text) const;
    // Replaces the layers by those of a settings text; false when the text
    // cannot be parsed (logged) or the settings reader fails.
    bool readFromString(XQString& text);

    // ---- metadata browser ----
    // Adds the browse entries of the browsable options of every layer.
    void metaPaths(QMap<QString, MetaChildItem>& map, bool withAncestors, bool = false) const;
    // The kinds of the multi-valued options held, quoted and comma-joined.
    QString multiMetaTypes() const;

    QMap<int, SettingsLayer*> layers;      // by id; owned
    QMap<int, SettingsLayer*> layersByPos; // by position (0 bottom); an index
    int curLayer = -1;
    QList<int> delLayers;                  // in a change: layer ids to delete
    // A change that asks every listener to recompute all layer results.
    bool fullRefresh = false;
    // A change that alters the image geometry.
    bool geometryChanged = false;
    int settingsVersion = kSettingsVersion;
    // Region coordinates already follow the base layer's rotation.
    bool respectsTransform = true;

private:
    // Layers named by their position take the name of the one they hold now.
    void namePositionedLayers();
    void init(bool withBase);
    void init(const Settings* source);
    void clearLayers();
    void copyLayers(const Settings& source);

    std::unique_ptr<PluginImageSettingsImpl> m_proxy;
};

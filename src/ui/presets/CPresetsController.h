// The preset tree of one view: loaded from the presets folder on first use,
// searched by relative path, renamed in place, with the My Favorites presets
// and the expanded folders kept in the preferences group "Presets". Applying
// a preset is one undoable settings change of the versions commands act on;
// moving and removing presets are undoable file operations (the commands
// call the do-operations here). Names the user types stay one file name
// inside their folder.
#pragma once

#include "core/base/BString.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class CPresetsItem;
class IPresetsWidget;
class Settings;
class VersionAsset;

class CPresetsController : public QObject
{
    Q_OBJECT

public:
    // Makes the presets folder when it is missing; the tree is not loaded.
    explicit CPresetsController(IPresetsWidget* widget);
    ~CPresetsController() override;

    static BString presetsHome();

    CPresetsItem* getPresetsRoot();
    void loadPresets();
    // Item pointers held elsewhere are invalid afterwards.
    void reloadPresets();
    // `path` is "/"-separated and starts with `from`'s name.
    CPresetsItem* findItem(CPresetsItem* from, const QString& path);

    // False, and nothing changed, when the name is not one plain file name
    // or the file cannot be renamed (a taken name included).
    bool setItemName(CPresetsItem* item, const QString& name);
    void setItemShowsInMenu(CPresetsItem* item, bool shows);
    void postSettingsChange(CPresetsItem* preset);
    // Saves the settings (owned now; the hot version's when null) as a new
    // preset beside the view's selected item.
    void addSettings(Settings* settings, const QString& name);
    bool inManageMode() const;

    void remove(QList<QModelIndex>& indexes);
    void addFolder(QList<QModelIndex>& indexes);
    virtual void pushRemovePresets(QList<CPresetsItem*>& items);
    virtual void pushAddFolder(CPresetsItem* parent);
    bool movePresets(CPresetsItem* target, QList<QUrl>& urls, int row);

    // The file work of the preset commands; each reloads the tree and
    // answers whether every file operation succeeded.
    bool doMoveToTrash(const QStringList& paths, QStringList& trashed);
    bool doRestoreFromTrash(const QStringList& paths, const QStringList& trashed);
    bool doFileMove(const QStringList& from, const QStringList& to);

    void getExpandedPaths(CPresetsItem* item, QStringList& paths);
    void saveExpandedStates();
    void loadExpandedStates();
    void exportMenuItems();
    void importMenuItems();
    void addChildrenToMenuItems(CPresetsItem* item);
    bool loadPresetsItem(CPresetsItem* item, int depth);

    const QList<CPresetsItem*>& menuItems() const { return m_menuItems; }
    IPresetsWidget* widget() const { return m_widget; }
    // Whether a typed name may become a preset's or folder's name.
    static bool nameAllowed(const QString& name);

public slots:
    virtual void hotnessChanged(const AssetPtr<VersionAsset>& newhot);

private:
    void rebuildMenuItems();
    void insertChild(CPresetsItem* parent, CPresetsItem* child);

    IPresetsWidget* m_widget;
    QString m_presetsFolder;
    QList<CPresetsItem*> m_menuItems;
    CPresetsItem* m_root = nullptr;
};

// One node of the preset tree: the root (the presets folder), a folder
// directly inside it, or a preset (one settings file, "<name>.xmp"). Other
// parts of the program store a preset as its relativePath() and find it
// again through the presets controller.
//
// A preset file holds exactly the settings text of Settings::writeToString;
// reading accepts only a document whose program namespace holds the
// "settings" property. Failures go to the debug log and give a null result
// or false.
#pragma once

#include <QList>
#include <QString>

class LocaleMapper;
class Settings;

class CPresetsItem
{
public:
    // Takes ownership of `settings` (may be null); does not enter itself in
    // the parent's children.
    CPresetsItem(const QString& name, CPresetsItem* parent, Settings* settings);
    virtual ~CPresetsItem();
    CPresetsItem(const CPresetsItem&) = delete;
    CPresetsItem& operator=(const CPresetsItem&) = delete;

    // Appends the child (owned now) and makes this item a folder.
    void addChild(CPresetsItem* child);
    // A change of the flag reads the folder's "locale.txt" afresh.
    void setFolder(bool folder);
    // Among the parent's children; 0 for the root, -1 when not listed.
    int row() const;

    // The root: the presets folder. Others: parent's path + "/" + name.
    QString path() const;
    // path(), plus ".xmp" for a preset.
    QString filePath() const;
    QString fileName() const;
    // path() without the user folder, e.g. "Presets/Portraits/Warm".
    QString relativePath() const;
    // The name through the nearest locale mapper up the tree.
    QString displayName() const;
    LocaleMapper* localeMapper() const;

    // Null for folders; loads the preset file on first use (tried again
    // while it gives nothing).
    Settings* settings();
    // The settings of "<path>.xmp", owned by the caller, or null.
    static Settings* loadSettings(const QString& path);
    // Writes the held settings to filePath() and drops them (they are read
    // again when next needed); false when nothing was written.
    bool saveSettings();
    // Makes the directory inside the parent's folder (which must exist) and
    // marks the item a folder.
    bool createFolder();

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool showsInMenu() const { return m_showsInMenu; }
    void setShowsInMenu(bool shows) { m_showsInMenu = shows; }
    bool isFolder() const { return m_folder; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    CPresetsItem* parent() const { return m_parent; }
    const QList<CPresetsItem*>& children() const { return m_children; }
    // The held settings, without loading.
    Settings* heldSettings() const { return m_settings; }

private:
    Settings* m_settings;
    QString m_name;
    bool m_showsInMenu = false;
    bool m_folder = false;
    bool m_expanded = false;
    CPresetsItem* m_parent;
    QList<CPresetsItem*> m_children;
    LocaleMapper* m_localeMapper = nullptr;
};

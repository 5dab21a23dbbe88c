// Copy sets: named selections of develop settings, each with an optional
// keyboard shortcut that copies those settings of the current version to
// the clipboard. CopySetData is one copy set; CopySetDataController keeps
// them all as files in the user folder's "CopySets" folder, binds their
// shortcuts to the main window and answers who owns a shortcut.
#pragma once

#include "commands/clipboard/CopyLayerChoice.h"
#include "core/base/BString.h"

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LocaleMapper;
class QShortcut;
class QWidget;
class Settings;

class CopySetData : public QObject
{
    Q_OBJECT

public:
    using CopyLayers = CopyLayerChoice::CopyLayers;

    CopySetData();
    ~CopySetData() override;

    // Everything but the bound shortcut's id; the settings are copied deeply.
    void copy(CopySetData* target) const;
    // 0 to 3; other values are ignored.
    void copyLayers(int mode);
    void copyLayers(CopyLayers mode) { m_copyLayers = mode; }
    CopyLayers copyLayers() const { return m_copyLayers; }
    // Runs trigger() and triggerAmbiguous() from the shortcut's signals.
    void shortcut(QShortcut* shortcut);

    Settings* settings() const { return m_settings; }
    // Takes ownership.
    void setSettings(Settings* settings);

    QString name;
    QString displayName;
    QKeySequence hotkey;
    // The controller's key of the bound shortcut (Qt's own shortcut ids are
    // negative and may be -1): -1 when none is bound, 0 when binding failed
    // or there was nothing to bind.
    int shortcutId = -1;
    bool modified = false;

public slots:
    // Copies the selected settings of the hot version to the clipboard.
    void trigger();
    void triggerAmbiguous();

private:
    Settings* m_settings = nullptr;
    CopyLayers m_copyLayers = CopyLayerChoice::NoLayer;
};

class CopySetDataController : public QObject
{
    Q_OBJECT

public:
    // What the controller needs of the main window, which lives above it.
    struct Hooks
    {
        // The window the shortcuts are made on; null before it exists.
        std::function<QWidget*()> window;
        // Whether anyone (queues, actions, copy sets) holds the key, and who.
        std::function<bool(const QKeySequence& key, QString& owner)> hotkeyInUse;
        // Tells the user that a shortcut could not be set.
        std::function<void(const QString& text, const QString& detail)> inform;
    };

    explicit CopySetDataController(const Hooks& hooks, QObject* parent = nullptr);
    ~CopySetDataController() override;

    // The user folder's "CopySets" folder.
    static BString copySetHome();
    // The copy-set file of a name, or false when the name is not a plain
    // file name of that folder (a path, "..", empty, or a hidden name).
    static bool copySetPath(const QString& name, QString* path);

    void load();
    void registerActions();
    bool save(CopySetData* copySet);
    // Takes the entries of the list (the controller owns them from now on)
    // in place of all copy sets: their files are written first, then the
    // files of the copy sets no longer listed are deleted.
    void addList(QList<CopySetData*>* list);
    int count() const { return m_copySets.size(); }
    CopySetData* getData(int index) const;

    bool setCopySetHotkey(const QKeySequence& keys, CopySetData* copySet, bool warn);
    bool hotkeyInUse(const QKeySequence& keys, QString& owner) const;
    QString copySetNameForHotkey(const QKeySequence& keys) const;
    void setHotkeyForCopySet(const QString& displayName, const QKeySequence& keys);
    void setItemHotkey(CopySetData* copySet, const QKeySequence& keys);
    QKeySequence hotkeyOf(const QString& displayName) const;

    static QString ownerName(const CopySetData* copySet);

    // The preferences page's working copies, asked instead while it edits.
    bool editMode = false;
    QList<CopySetData*>* editList = nullptr;

private:
    const QList<CopySetData*>& asked() const;
    // Deletes the copy set's bound shortcut, if any; its hotkey stays.
    void unbind(CopySetData* copySet);

    Hooks m_hooks;
    // The bound shortcuts by the keys the copy sets hold, in binding order.
    QMap<int, QShortcut*> m_shortcuts;
    int m_lastShortcutId = 0;
    QList<CopySetData*> m_copySets;
    std::unique_ptr<LocaleMapper> m_localeMapper;
};

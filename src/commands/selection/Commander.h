// The program's one undo stack and the meeting point of what many views
// share: the hot version, the hover over a version, the hot version's
// visibility, two status overlays and the remembered last catalog or folder
// selection. The widgets it drives live above this library and are reached
// through small interfaces that the user interface installs.
#pragma once

#include "commands/undo/BUndoStack.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QFont>
#include <QPointF>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

class PreviewQueueWriter;
class VersionAsset;
using VersionPtr = AssetPtr<VersionAsset>;
Q_DECLARE_METATYPE(VersionPtr)

class QSettings;
class QWidget;
class Settings;

// A status overlay: shows a text for some seconds, then fades out.
class StatusOverlay
{
public:
    virtual ~StatusOverlay() = default;
    virtual void showMessage(const QString& text, double seconds) = 0;
    virtual void placeOver(QWidget* parent, Qt::WindowFlags flags) = 0;
};

class Commander : public BUndoStack
{
    Q_OBJECT
public:
    // What the hub needs from layers above it (and the clock, for tests).
    struct Hooks
    {
        // Makes an overlay with a font and a message position (6 centred,
        // 1 top right).
        std::function<StatusOverlay*(const QFont& font, int position)> makeOverlay;
        // Resets a version's thumbnail: change type 0 as hot, 1 as no
        // longer hot (the version's own invalidateThumb unless set).
        std::function<void(const VersionPtr& version, int changeType)> invalidateThumb;
        // The version of a version id, null when there is none (the asset
        // manager's unless set).
        std::function<VersionPtr(const DbID& id)> versionOf;
        // The catalog registry: guid of a catalog index, index of a guid (0
        // when not mounted).
        std::function<QUuid(quint64 index)> guidOf;
        std::function<quint64(const QUuid& guid)> indexOf;
        // The organizer panels.
        std::function<bool(QWidget* view, QList<DbID>* selectedFolders)> catalogTreeSelection;
        std::function<bool(QWidget* view, QString* lastDir)> folderTreeDir;
        std::function<void(const DbID& folder, int mode)> openToID;
        std::function<void(const QString& path)> setDir;
        std::function<void(const QString& path)> setVisibleDir;
        // Where the overlays go: the workspace's viewer or the main window.
        std::function<QWidget*()> overlayParent;
        // Milliseconds of a monotonic clock.
        std::function<qint64()> now;
        // Sets the main window's sort field (its index in the browser's
        // sort list).
        std::function<void(int index)> setSortCombo;
        // Shows a catalog folder's new name in the catalog tree (found there
        // by its id; nothing when the tree does not show it).
        std::function<void(const DbID& folder)> refreshCatalogFolder;
        // Lets the user choose the settings and layers of the hot version to
        // copy, starting from `reference` (its defaults fitted to it): the
        // chosen settings, owned by the caller, or null when cancelled.
        std::function<Settings*(Settings* reference)> chooseSettingsToCopy;
    };

    static Commander* instance();
    // Fills the hooks of the one instance (start-up, before first use).
    static void installHooks(const Hooks& hooks);
    // The tool bar's sort field, through the installed hook; nothing without.
    void setSortCombo(int index);
    // The catalog tree's refresh of one folder, through the installed hook.
    void refreshCatalogFolder(const DbID& folder);

    explicit Commander(QObject* parent = nullptr, const Hooks& hooks = Hooks());
    ~Commander() override;

    const VersionPtr& hotness() const { return m_hot; }
    void setHotness(const VersionPtr& version);
    void sendMouseHover(const DbID& id, const QPointF& pos) { emit versionHover(id, pos); }
    void sendMouseHoverLeave() { emit hoverLeave(); }

    // Shows a status message; callable from any thread.
    void showMessage(const QString& text, double seconds, bool large) override;
    void setupAlphaMessages();

    // The preferences store of the last selection (the program's settings
    // unless set).
    void setPreferences(QSettings* settings) { m_preferences = settings; }
    void setLastDBSelection(const QList<DbID>& ids);
    void setLastFSSelection(const QString& path);
    void restoreLastSelection();

    // ---- the settings clipboard (defined with the commands it pushes, in
    // commands/clipboard/SettingsClipboard.cpp) ----
    // The clipboard's settings, owned by the caller; null when it holds
    // none (logged).
    Settings* copySettingsFromClipboard();
    bool clipboardContainsSettings();
    // Writes Rebuild Previews' queue rows, made on first use.
    PreviewQueueWriter& previewQueueWriter();

public slots:
    // The hot version's settings to the clipboard: all of them but its own
    // orientation and metadata, or those the user chooses.
    virtual void copySettings();
    virtual void copySelectiveSettings();
    // The clipboard's settings onto the selected versions, or the active
    // ones only, as one undoable step.
    virtual void pasteSettings(bool justHot = false);
    virtual void pasteSettingsHot();
    // Queues the selected versions for new previews.
    virtual void rebuildPreviews();

    void containerSelectionChanged(QWidget* view = nullptr, bool addSelection = false);
    void hotTimeout();
    void handleSelectionListChange();

signals:
    void hotnessChanged(const VersionPtr& newhot);
    void hotnessChangedAWhileAgo(const VersionPtr& newhot);
    void hotnessVisibilityChanged(bool visible);
    void versionHover(const DbID& id, const QPointF& pos);
    void hoverLeave();

private:
    QSettings* preferences();
    qint64 now() const;
    void invalidateThumb(int changeType);

    Hooks m_hooks;
    VersionPtr m_hot;
    std::unique_ptr<StatusOverlay> m_largeOverlay;
    std::unique_ptr<StatusOverlay> m_smallOverlay;
    std::unique_ptr<PreviewQueueWriter> m_previewWriter;
    bool m_restoring = false;
    QTimer m_hotTimer;
    // Monotonic times of the last two hot changes; unset is long past.
    qint64 m_lastHotChange = 0;
    qint64 m_previousHotChange = 0;
    bool m_lastSet = false;
    bool m_previousSet = false;
    bool m_hotChanged = false;
    QSettings* m_preferences = nullptr;
};

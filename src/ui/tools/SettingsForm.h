// One tool of the tools panel: a frame that loads a form file at run time
// and binds its controls to develop options by their object names (the
// option's name, "_" and a kind word). It follows the hot version: on a hot
// change or a settings notice it writes each option's value into the
// controls named after it, enables what may be edited, and gives each
// control the option's description as tool tip. The opposite road, from a
// control to an option, is the receiver the form owns.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QFrame>
#include <QObjectList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BaseOptionList;
class ExifList;
class OptionList;
class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;
class SelectionList;
class Settings;
class SettingsAsset;
class SettingsReceiver;
class VersionAsset;

class SettingsForm : public QFrame, public AssetRequestor
{
    Q_OBJECT

public:
    // Loads the form file; the last flag is not used.
    SettingsForm(QString path, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags(), bool unused = false);
    // A form without a file: no root widget and no receiver.
    explicit SettingsForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    SettingsForm(QStringList ignored, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SettingsForm() override;

    // Where the browser's selection list comes from, for the hot version's
    // visibility; without one every hot version counts as visible.
    static void setSelectionLookup(std::function<SelectionList*()> lookup);

    SettingsReceiver* receiver() const { return m_receiver.get(); }
    QWidget* rootWidget() const { return m_rootWidget; }
    const QString& formPath() const { return m_formPath; }
    bool editingEnabled() const { return m_editingEnabled; }
    bool showingLayer() const { return m_showingLayer; }
    const AssetPtr<VersionAsset>& version() const { return m_version; }

    // AssetRequestor
    void settingsChanged(const AssetPtr<SettingsAsset>& asset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    void assetChanged(const BaseAssetPtr& asset) override;

    void enableEditing(bool enable);
    void setupRawControls(bool raw, bool plainMosaic);
    void setupToolTips();
    void rollUp(SettingsForm* form);

    bool eventFilter(QObject* object, QEvent* event) override;
    void dragEnterEventOutside(QDragEnterEvent* event, QWidget* widget);
    void dropEventOutside(QDropEvent* event, QWidget* widget);
    void removeFromParent();
    void createDecorations();
    void join(QWidget* widget);

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void settingsChanged(int owner, Settings* settings, QObjectList controls, int layer, ExifList* exif,
                         AssetPtr<SettingsAsset> asset);
    void updateHotnessVisibility();
    // Nothing connects these: forms are never rolled up, copied, saved,
    // loaded, reset or removed through them.
    virtual void slotClicked();
    virtual void slotRemove();
    virtual void slotReset();
    virtual void slotSave();
    virtual void slotLoad();
    virtual void slotCopy();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void construct(QWidget* parent);
    // The owner of the form's options: the root widget's plug-in group,
    // 0 for a built-in form, negative for a group no plug-in registered.
    int formOwner() const;
    void prepareLensCombos();
    void dropVersion();
    // Shows the settings with every option of layer `layer` present: the
    // layer's own values over the neutral (or, on the base layer, default)
    // ones, base-layer-only options from the base layer.
    void resetDisplay(const AssetPtr<SettingsAsset>& asset, const Settings& shown, int layer, ExifList* exif);
    void writeValue(QWidget* widget, const BaseOptionList& source, int id, int owner, const QString& name,
                    bool fromExif);
    ExifList* loadingExif() const;
    // True while the hot version that started a fill is still the one shown.
    bool stillShowing(quint64 generation) const { return generation == m_generation; }

    QWidget* m_rootWidget = nullptr;
    std::unique_ptr<SettingsReceiver> m_receiver;
    QString m_formPath;
    bool m_showingLayer = false;
    bool m_editingEnabled = true;
    AssetPtr<VersionAsset> m_version;
    bool m_loading = false;
    int m_shownLayer = -1;
    std::unique_ptr<OptionList> m_referenceOptions;
    // Counts hot changes, so a fill overtaken during its waits stops.
    quint64 m_generation = 0;
};

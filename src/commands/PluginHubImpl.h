// The host as plug-ins see it, one for the whole program, on the GUI thread:
// adds their pipe stages while the main pipe is built, registers their
// options while the option table is built, follows the hot version and tells
// the plug-ins about it and its settings changes, makes their undoable
// settings changes, starts their plug-in data, and hands the tools panel
// their tool forms.
//
// Plug-in code called from here (signals included) may throw: what it
// throws is caught and logged with the plug-in or signal named, and counted
// as a refusal, so that one faulty plug-in does not end the program.
#pragma once

#include "plugins/api/PluginHub_0.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class ImagePipeline;
class OptionList;
class PipeFilter;
class PluginDataAsset;
class PluginManager;
class QWidget;
class Settings;
class SettingsAsset;
class SettingsLayer;
class VersionAsset;

class PluginHubImpl : public PluginHub_0, public AssetRequestor
{
    Q_OBJECT
    Q_PROPERTY(uint tarvelMajorVersion READ tarvelMajorVersionProperty CONSTANT)
    Q_PROPERTY(uint tarvelMinorVersion READ tarvelMinorVersionProperty CONSTANT)
    Q_PROPERTY(uint tarvelSubVersion READ tarvelSubVersionProperty CONSTANT)
    Q_PROPERTY(QString tarvelRevision READ tarvelRevisionProperty CONSTANT)
    Q_PROPERTY(QString pluginStorageHome READ pluginStorageHomeProperty CONSTANT)

public:
    // Base priorities of the hot version's plug-in data and of a version's
    // that stops being hot.
    static constexpr int kHotDataPriority = 190000;
    static constexpr int kColdDataPriority = 120000;

    // The program's hub, made on first use (GUI thread).
    static PluginHubImpl* instance();

    // `manager` is the plug-in manager whose libraries the hub serves (the
    // program's when null); `userFolder` holds "PluginData" (the program's
    // user folder when empty).
    explicit PluginHubImpl(PluginManager* manager = nullptr, QString userFolder = QString());
    ~PluginHubImpl() override;

    // Follows the command hub's hot version from now on. Not done by the
    // constructor: the plug-ins get the hub while they load, before start-up
    // makes the command hub.
    void followHotVersion();

    // ---- the program's calls ----
    // The pipe the plug-ins may add stages to; only while the main pipe is
    // built, null otherwise.
    void setPipe(ImagePipeline* pipe) { m_pipe = pipe; }
    // Lets every cleanly loaded library register its options, in load order.
    void registerPluginOptions();
    QList<QWidget*> toolWidgets();
    QList<QWidget*> toolWidgets(QString const& identifier);
    QStringList toolFiles();
    QStringList toolFiles(QString const& identifier);
    // A settings form of a plug-in was made: the plug-in its root widget's
    // "TARVEL_PLUGIN_NAME" property names is told. The widget's own type is
    // only known to the caller, which hands it on as the object it is.
    template <class Widget>
    void settingWidgetCreated(Widget* widget)
    {
        settingFormCreated(widget, widget);
    }
    void settingFormCreated(QObject* form, QWidget* widget);
    void postControlChange(QString const& optionName, int groupId, AssetPtr<SettingsAsset> const& settings,
                           OptionList* changes);

    // ---- PluginHub_0 ----
    bool addFilter(PluginFilter_0* filter, PluginHub_0::Placement placement, QString const& step) override;
    bool addFilter(PluginLayerFilter_0* filter, PluginHub_0::Placement placement, QString const& step) override;
    int step(PluginFilter_0 const* filter) override;
    int step(PluginLayerFilter_0 const* filter) override;
    int step(QString const& name) override;
    bool addBoolOption(int id, QString const& name, QString const& displayName, QString const& description,
                       QString const& extra, bool value, bool zero, int flags) override;
    bool addIntOption(int id, QString const& name, QString const& displayName, QString const& description,
                      QString const& extra, int value, int zero, int flags) override;
    bool addStringOption(int id, QString const& name, QString const& displayName, QString const& description,
                         QString const& extra, QString const& value, QString const& zero, int flags) override;
    bool addDoubleOption(int id, QString const& name, QString const& displayName, QString const& description,
                         QString const& extra, double value, double zero, int flags) override;
    PluginOptionList_0* beginSettingsChange(QString const& name) override;
    void endSettingChange() override;
    bool startPluginData(QString const& name) override;

    // ---- AssetRequestor ----
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool quiet) override;

    // The version text's numbers and revision ("2.1.2.10": 2, 1, 2, "").
    static uint versionNumber(QString const& version, int index);
    static QString versionRevision(QString const& version);
    uint tarvelMajorVersionProperty() const;
    uint tarvelMinorVersionProperty() const;
    uint tarvelSubVersionProperty() const;
    QString tarvelRevisionProperty() const;
    QString pluginStorageHomeProperty() const;

    AssetPtr<VersionAsset> const& hotVersion() const { return m_hot; }
    // How many calls into plug-in code threw.
    int refusals() const { return m_refusals; }

public slots:
    void doHotnessChanged(AssetPtr<VersionAsset> version);
    int optionIdForName(QString const& optionName, int owner) override;
    int exifIdForName(QString const& optionName) override;
    QString filterNameForStep(int step);

private slots:
    void handlePluginDataCompeted(QString const& name);
    void handlePluginDataDeleted(QList<QString> const& names);

private:
    PluginManager* manager() const;
    ImagePipeline* numberedPipe() const;
    bool placeStage(PipeFilter* wrapper, PluginHub_0::Placement placement, QString step);
    template <typename Value>
    bool addOption(int id, QString const& name, QString const& displayName, QString const& description,
                   QString const& extra, Value value, Value zero, int flags);
    // Runs plug-in code; false, logged and counted when it threw.
    bool guarded(QString const& what, std::function<void()> const& call);
    // Emits one of the hot-version notifications with the flag set.
    void notify(QString const& what, std::function<void()> const& emitIt);
    void loadToolForms();
    AssetPtr<PluginDataAsset> dataOf(AssetPtr<VersionAsset> const& version) const;

    PluginManager* m_manager;
    QString m_userFolder;
    ImagePipeline* m_pipe = nullptr;
    int m_owner = 0;
    AssetPtr<VersionAsset> m_hot;
    QString m_pendingName;
    SettingsLayer* m_pendingLayer = nullptr;
    bool m_toolFormsLoaded = false;
    bool m_inNotification = false;
    QList<QWidget*> m_toolWidgets;
    QStringList m_toolFiles;
    QMap<QString, QList<QWidget*>> m_toolWidgetsById;
    QMap<QString, QList<QString>> m_toolFilesById;
    int m_refusals = 0;
};

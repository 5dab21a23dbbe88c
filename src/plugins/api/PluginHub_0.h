// The host as plug-ins see it: adding pipe stages, looking up steps,
// registering options, changing settings, starting plug-in data, and the
// notifications plug-ins connect to. Implemented by the host.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginData_0.h"
#include "plugins/api/PluginFilter_0.h"
#include "plugins/api/PluginImageSettings_0.h"
#include "plugins/api/PluginLayerFilter_0.h"
#include "plugins/api/PluginOptionList_0.h"

#include <QObject>
#include <QString>

// The names under which the notifications carry the views; plug-ins connect
// to the signals with these spellings.
typedef PluginImageSettings_0 PluginImageSettings;
typedef PluginOptionList_0 PluginOptionList;
typedef PluginData_0 PluginData;

class PluginHub_0 : public QObject
{
    Q_OBJECT

public:
    // Where addFilter puts a stage: the values of the pipe's own placements.
    enum Placement { eStart = 0, eEnd = 1, eBefore = 2, eAfter = 3 };

    ~PluginHub_0() override {}

    // True when the stage was placed; only while the main pipe is being built.
    virtual bool addFilter(PluginFilter_0* filter, PluginHub_0::Placement placement, QString const& step) = 0;
    virtual bool addFilter(PluginLayerFilter_0* filter, PluginHub_0::Placement placement, QString const& step) = 0;
    // Step numbers in the main pipe; -1 for a name it does not have.
    virtual int step(PluginFilter_0 const* filter) = 0;
    virtual int step(PluginLayerFilter_0 const* filter) = 0;
    virtual int step(QString const& name) = 0;
    // One option of the plug-in's group; only while its options are registered.
    virtual bool addBoolOption(int id, QString const& name, QString const& displayName, QString const& description,
                               QString const& extra, bool value, bool zero, int flags) = 0;
    virtual bool addIntOption(int id, QString const& name, QString const& displayName, QString const& description,
                              QString const& extra, int value, int zero, int flags) = 0;
    virtual bool addStringOption(int id, QString const& name, QString const& displayName, QString const& description,
                                 QString const& extra, QString const& value, QString const& zero, int flags) = 0;
    virtual bool addDoubleOption(int id, QString const& name, QString const& displayName, QString const& description,
                                 QString const& extra, double value, double zero, int flags) = 0;
    // One undoable settings change of the hot version.
    virtual PluginOptionList_0* beginSettingsChange(QString const& name) = 0;
    virtual void endSettingChange() = 0;
    virtual bool startPluginData(QString const& name) = 0;
    virtual int optionIdForName(QString const& optionName, int owner) = 0;
    virtual int exifIdForName(QString const& optionName) = 0;

signals:
    void hotnessChanged(PluginImageSettings const& options);
    void hotnessCleared();
    void settingsChanged(PluginImageSettings const& options, PluginImageSettings const& changed, int currentLayer);
    void controlChanged(QString const& optionName, int groupId, int layer, PluginImageSettings const& options,
                        PluginOptionList const& current, PluginOptionList& changes);
    void pluginDataComplete(QString const& dataName, PluginData const* data);
    void pluginDataInvalid(QString const& dataName);
};

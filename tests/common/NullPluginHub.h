// A plug-in hub that answers every request with "no": the base of the fake
// hubs of the pipe and plug-in host tests, which override what they record.
#pragma once

#include "plugins/api/PluginHub_0.h"

class NullPluginHub : public PluginHub_0
{
public:
    bool addFilter(PluginFilter_0*, Placement, QString const&) override { return false; }
    bool addFilter(PluginLayerFilter_0*, Placement, QString const&) override { return false; }
    int step(PluginFilter_0 const*) override { return -1; }
    int step(PluginLayerFilter_0 const*) override { return -1; }
    int step(QString const&) override { return -1; }
    bool addBoolOption(int, QString const&, QString const&, QString const&, QString const&, bool, bool, int) override
    {
        return false;
    }
    bool addIntOption(int, QString const&, QString const&, QString const&, QString const&, int, int, int) override
    {
        return false;
    }
    bool addStringOption(int, QString const&, QString const&, QString const&, QString const&, QString const&,
                         QString const&, int) override
    {
        return false;
    }
    bool addDoubleOption(int, QString const&, QString const&, QString const&, QString const&, double, double,
                         int) override
    {
        return false;
    }
    PluginOptionList_0* beginSettingsChange(QString const&) override { return nullptr; }
    void endSettingChange() override {}
    bool startPluginData(QString const&) override { return false; }
    int optionIdForName(QString const&, int) override { return -1; }
    int exifIdForName(QString const&) override { return -1; }
};

// The host's side of the plug-in view of a version's settings. Every
// Settings object owns one, which points back at it.
#pragma once

#include "plugins/api/PluginImageSettings_0.h"

class Settings;

class PluginImageSettingsImpl : public PluginImageSettings_0
{
public:
    explicit PluginImageSettingsImpl(const Settings* settings) : m_settings(settings) {}
    PluginImageSettingsImpl(const PluginImageSettingsImpl&) = delete;
    PluginImageSettingsImpl& operator=(const PluginImageSettingsImpl&) = delete;

    int count() const override;
    PluginOptionList_0* options(int position) const override;
    int currentLayer() const override;

private:
    const Settings* m_settings;
};

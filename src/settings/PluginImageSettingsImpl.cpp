#include "settings/PluginImageSettingsImpl.h"

#include "options/OptionList.h"
#include "settings/Settings.h"

int PluginImageSettingsImpl::count() const
{
    return m_settings->layers.size();
}

PluginOptionList_0* PluginImageSettingsImpl::options(int position) const
{
    const SettingsLayer* layer = m_settings->layersByPos.value(position, nullptr);
    return layer && layer->options ? layer->options->proxy() : nullptr;
}

int PluginImageSettingsImpl::currentLayer() const
{
    const SettingsLayer* layer = m_settings->layers.value(m_settings->curLayer, nullptr);
    return layer ? layer->layerPos : -1;
}

#include "commands/clipboard/PresetApply.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/undo/LoadedSettings.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"

#include <QDebug>

namespace {

// A preset applied to a version working on another layer than the base
// layer: what only the base layer can hold is left out, and the preset's
// main layer becomes the version's current layer.
void fitPresetToLayer(Settings& copy, const SettingsLayer* current)
{
    for (int position = 0; position < copy.layersByPos.size(); ++position) {
        SettingsLayer* layer = copy.layersByPos.value(position, nullptr);
        OptionList* options = layer ? layer->options : nullptr;
        const OptionTable* table = options ? options->constTable() : nullptr;
        for (int slot = 0; table && slot < table->count(); ++slot) {
            const OptionTable::BaseNode* node = table->node(slot);
            if (node && options->contains(slot) && !options->layered(node->id, node->owner))
                options->clear(node->id, node->owner);
        }
    }
    if (copy.layers.isEmpty())
        return;
    SettingsLayer* main = copy.takeLayerByID(copy.layers.firstKey());
    // A preset layer that already has the target id makes room.
    SettingsLayer* displaced = copy.takeLayerByID(current->layerId);
    main->layerId = current->layerId;
    main->layerPos = current->layerPos;
    main->name = current->name;
    copy.addLayer(main);
    if (displaced) {
        displaced->layerId = -1;
        copy.addLayer(displaced);
    }
    copy.reorderLayers(false);
    copy.curLayer = current->layerId;
}

} // namespace

BulkSettingsChangedCmd* presetapply::command(const Settings& preset, QList<DbID> versions, const QString& text)
{
    if (versions.isEmpty())
        return nullptr;
    Settings copy(preset);
    if (versions.size() == 1) {
        const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(versions.first(), ""));
        const AssetPtr<SettingsAsset> target = loadedSettingsOf(version);
        if (!target) {
            qDebug() << "presetapply::command - Error the version cannot be had";
            return nullptr;
        }
        SettingsLayer current;
        {
            SettingsDataLocker data(target.get());
            const SettingsLayer* layer = target->settings.layerByID(target->settings.curLayer);
            current.layerId = layer ? layer->layerId : Settings::kBaseLayerId;
            current.layerPos = layer ? layer->layerPos : 0;
            current.name = layer ? layer->name : BString();
        }
        copy.curLayer = current.layerId;
        if (current.layerId > 0)
            fitPresetToLayer(copy, &current);
    }
    return new BulkSettingsChangedCmd(versions, &copy, text, QString());
}

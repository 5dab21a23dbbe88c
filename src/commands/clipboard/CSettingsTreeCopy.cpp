// The settings selection turned into new settings: the checked options of
// the shown layer, completed where options only make sense together, and
// copies of adjustment layers.
#include "commands/clipboard/CSettingsTreeController.h"

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QCoreApplication>

namespace {

QString settingsCopyGroup(const char* group)
{
    return QCoreApplication::translate("QObject", group);
}

void settingsCopyValue(const OptionList* source, OptionList* target, int id, int owner)
{
    bool ok = false;
    switch (source->getType(id, owner, ok)) {
    case OptionTable::eInt:
        target->setInt(id, owner, source->getInt(id, owner, ok), false);
        break;
    case OptionTable::eDouble:
        target->setDouble(id, owner, source->getDouble(id, owner, ok), false);
        break;
    case OptionTable::eBool:
        target->setBool(id, owner, source->getBool(id, owner, ok), false);
        break;
    case OptionTable::eString:
        target->setString(id, owner, source->getString(id, owner, ok).toQString(), false);
        break;
    case OptionTable::eVariant:
        target->setVariant(id, owner, source->getVariant(id, owner, ok), false);
        break;
    default:
        break;
    }
}

bool settingsCopyIsMetadata(const OptionList* list, int id, int owner)
{
    const OptionTable* table = list->constTable();
    const int slot = table ? table->lookUp(id, owner) : -1;
    const OptionTable::BaseNode* node = slot >= 0 ? table->node(slot) : nullptr;
    return node && (node->flags & OptMetadata);
}

SettingsLayer* settingsCopyLayer(const SettingsLayer* layer, int id, int position)
{
    auto* copy = new SettingsLayer(layer);
    copy->layerId = id;
    copy->layerPos = position;
    return copy;
}

} // namespace

Settings* CSettingsTreeController::copyEnabledSettings()
{
    auto* result = new Settings(true);
    OptionList* target = result->layerByID(Settings::kBaseLayerId)->options;
    const OptionList* source = sourceOptions();
    CSettingsItem* root = getRootItem();
    if (!source || !root)
        return result;

    bool curves = false;
    bool metadataOnly = true;
    for (const CSettingsItem* group : qAsConst(root->children)) {
        for (const CSettingsItem* option : qAsConst(group->children)) {
            if (option->isEnabled() == Qt::Unchecked)
                continue;
            if (option->info.id == kMergedCurvesId && option->info.owner == 0) {
                curves = true;
                continue;
            }
            settingsCopyValue(source, target, option->info.id, option->info.owner);
            metadataOnly = metadataOnly && settingsCopyIsMetadata(source, option->info.id, option->info.owner);
        }
    }
    if (curves) {
        for (int id : {FactoryOption::curves_m_cn, FactoryOption::curves_m_cx, FactoryOption::curves_m_cy})
            target->copyOption(source, id, 0);
        // Curves change the image: the merged node stands for develop options.
        metadataOnly = false;
    }
    if (target->groupPresent(settingsCopyGroup("White Balance"), 0)) {
        // A balance is its preset, gains and temperature together, hidden
        // bookkeeping values included: one alone would paste another colour.
        for (int id : {FactoryOption::whitetype, FactoryOption::whitered, FactoryOption::whiteblue,
                       FactoryOption::whitegreen, FactoryOption::lmb, FactoryOption::lmr, FactoryOption::kelvin,
                       FactoryOption::tint, FactoryOption::lkelvin, FactoryOption::ltint, FactoryOption::ckelvin,
                       FactoryOption::ctint})
            target->copyOption(source, id, 0);
    }
    if (target->groupPresent(settingsCopyGroup("Crop"), 0)) {
        bool anyCrop = false;
        for (int id : {FactoryOption::cropleft, FactoryOption::croptop, FactoryOption::cropwidth,
                       FactoryOption::cropheight, FactoryOption::cropstyle, FactoryOption::cropmenuitem})
            anyCrop = anyCrop || target->contains(id, 0);
        if (anyCrop) {
            // A crop rectangle is only meaningful whole.
            bool ok = false;
            const int style = source->getInt(FactoryOption::cropstyle, 0, ok);
            if (style == 0)
                target->setDouble(FactoryOption::cropdpi, 0, -1.0, false);
            for (int id : {FactoryOption::cropleft, FactoryOption::croptop, FactoryOption::cropwidth,
                           FactoryOption::cropheight, FactoryOption::croppercent, FactoryOption::cropstyle}) {
                if (!target->contains(id, 0))
                    target->copyOption(source, id, 0);
            }
        }
    }
    if (!metadataOnly)
        target->setBool(FactoryOption::hasSettings, 0, true, false);
    return result;
}

void CSettingsTreeController::copyAllLayers(Settings* target)
{
    if (!m_settings || !target)
        return;
    const QList<SettingsLayer*> byPosition = m_settings->layersByPos.values();
    for (int i = 1; i < byPosition.size(); ++i) {
        if (const SettingsLayer* layer = byPosition.at(i))
            target->addLayer(settingsCopyLayer(layer, layer->layerId, layer->layerPos));
    }
}

void CSettingsTreeController::copyEnabledLayers(Settings* target)
{
    if (!m_settings || !target || m_layerChoice)
        return;
    const QList<SettingsLayer*> byPosition = m_settings->layersByPos.values();
    int counter = 1;
    for (auto it = m_layerStates.cbegin(); it != m_layerStates.cend(); ++it) {
        const int position = it.key() + 1;
        if (it.value() != Qt::Checked || position < 1 || position >= byPosition.size() || !byPosition.at(position))
            continue;
        const SettingsLayer* layer = byPosition.at(position);
        const int id = layer->layerId == Settings::kHealCloneLayerId ? Settings::kHealCloneLayerId : counter;
        target->addLayer(settingsCopyLayer(layer, id, counter));
        ++counter;
    }
}

void CSettingsTreeController::copyEnabledLayers(CopyLayers choice, Settings* target)
{
    if (!m_settings || !target || !m_layerChoice)
        return;
    switch (choice) {
    case CopyLayerChoice::HealCloneLayer:
        if (const SettingsLayer* heal = m_settings->layers.value(Settings::kHealCloneLayerId))
            target->addLayer(settingsCopyLayer(heal, Settings::kHealCloneLayerId, 1));
        break;
    case CopyLayerChoice::CurrentLayer:
        if (m_settings->curLayer != Settings::kBaseLayerId) {
            if (const SettingsLayer* current = m_settings->layers.value(m_settings->curLayer))
                target->addLayer(settingsCopyLayer(current, 1, 1));
        }
        break;
    case CopyLayerChoice::AllLayers:
        copyAllLayers(target);
        break;
    default:
        break;
    }
}

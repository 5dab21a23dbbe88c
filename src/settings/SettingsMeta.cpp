// What a version's settings contribute to the metadata browser.
#include "settings/Settings.h"

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"

namespace {

// Enters every ancestor of a path, longest first, as an ancestor entry.
void insertAncestors(QMap<QString, MetaChildItem>& map, const MetaChildItem& item, QString path)
{
    for (int cut = path.lastIndexOf(QLatin1Char(';')); cut > 0;
         cut = path.lastIndexOf(QLatin1Char(';'))) {
        path.truncate(cut);
        MetaChildItem ancestor = item;
        ancestor.name = BString(path);
        ancestor.ancestor = true;
        map.insert(path, ancestor);
    }
}

bool isDateOption(int id, int owner)
{
    return owner == 0 && (id == FactoryOption::Date || id == FactoryOption::DigitizedDateTime);
}

} // namespace

void Settings::metaPaths(QMap<QString, MetaChildItem>& map, bool withAncestors, bool) const
{
    for (const SettingsLayer* layer : layersByPos) {
        const OptionList* list = layer->options;
        if (!list)
            continue;
        const OptionTable* table = list->constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            int id = 0;
            int owner = 0;
            const OptionTable::BaseNode* node = table->node(slot);
            if (!list->contains(slot) || !table->getIdGroup(slot, id, owner)
                || !(node->flags & OptBrowsable))
                continue;
            const MetaChildItem item = OptionListMeta::getMetaItem(*list, id, owner);
            const QString path = item.name.toQString();
            if (path.isEmpty())
                continue;
            if (!(node->flags & OptMultiValue) && !isDateOption(id, owner)) {
                map.insert(path, item);
                if (withAncestors)
                    insertAncestors(map, item, path);
                continue;
            }
            // Values are not entries, but every level above them is: a date
            // by year, month, day and hour, a list by each element's levels.
            bool ok = false;
            QString text = list->getString(id, owner, ok).toQString();
            if (isDateOption(id, owner)) {
                text.truncate(13);
                text.replace(QLatin1Char('-'), QLatin1Char(';'));
                if (text.size() > 10)
                    text[10] = QLatin1Char(';');
            }
            if (!ok || text.isEmpty())
                continue;
            map.insert(path, item);
            const QStringList elements = text.split(QLatin1Char(','));
            for (const QString& element : elements)
                insertAncestors(map, item, path + QLatin1Char(';') + element);
        }
    }
}

QString Settings::multiMetaTypes() const
{
    QStringList kinds;
    for (const SettingsLayer* layer : layersByPos) {
        const OptionList* list = layer->options;
        if (!list)
            continue;
        const OptionTable* table = list->constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            int id = 0;
            int owner = 0;
            if (list->contains(slot) && (table->node(slot)->flags & OptMultiValue)
                && table->getIdGroup(slot, id, owner))
                kinds.append(QLatin1Char('\'') + OptionListMeta::getMetaType(*list, id, owner)
                             + QLatin1Char('\''));
        }
    }
    return kinds.join(QLatin1Char(','));
}

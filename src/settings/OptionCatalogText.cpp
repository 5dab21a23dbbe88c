#include "settings/OptionCatalogText.h"

#include "options/BaseOptionList.h"
#include "options/OptionListXmp.h"
#include "options/OptionNumberText.h"
#include "options/VariantToString.h"

#include <QDebug>

namespace {

QString groupNameOf(int owner)
{
    const PluginGroupNames* groups = PluginGroupNames::installed();
    return groups ? groups->groupName(owner) : QString();
}

int groupIdOf(const QString& group)
{
    const PluginGroupNames* groups = PluginGroupNames::installed();
    return groups ? groups->groupId(group) : -1;
}

const OptionTable::BaseNode* nodeOf(const BaseOptionList& list, int id, int owner)
{
    const OptionTable* table = list.constTable();
    return table ? table->node(table->lookUp(id, owner)) : nullptr;
}

bool readBool(const QString& text)
{
    if (text.toLower() == QLatin1String("true"))
        return true;
    bool ok = false;
    return text.toInt(&ok, 10) == 1 && ok;
}

void setVariantFromText(BaseOptionList& list, int id, int owner, const QString& text)
{
    bool found = false;
    const QVariant fallback = list.constTable()->constDefaultList()->getVariant(id, owner, found);
    if (!found) {
        qDebug("importing, variant not in default list");
        return;
    }
    const int kind = fallback.userType();
    if (kind == qMetaTypeId<int2Array>()) {
        int2Array array;
        bool ok = true;
        array.setString(text, ok);
        if (!ok) {
            qDebug("int2Array::setString FAILED in importXMP for int2Array::s_vtype value %s",
                   text.toLocal8Bit().constData());
            return;
        }
        list.setVariant(id, owner, QVariant::fromValue(array), false);
    } else if (kind == qMetaTypeId<float2Array>()) {
        float2Array array;
        bool ok = true;
        array.setString(text, ok);
        if (!ok) {
            qDebug("float2Array::setString FAILED for value %s", text.toLocal8Bit().constData());
            return;
        }
        list.setVariant(id, owner, QVariant::fromValue(array), false);
    } else {
        // No other variant kind has a text form: the option takes its default.
        list.setVariant(id, owner, fallback, false);
    }
}

} // namespace

QString OptionCatalogText::rowName(const BaseOptionList& list, int slot)
{
    const OptionTable* table = list.constTable();
    const OptionTable::BaseNode* node = table ? table->node(slot) : nullptr;
    if (!node)
        return QString();
    if (node->owner == 0)
        return node->name;
    const QString group = groupNameOf(node->owner);
    if (group.isEmpty())
        return QString();
    return group + QLatin1Char('.') + node->name;
}

bool OptionCatalogText::resolve(const BaseOptionList& list, const QString& rowName, int& id,
                                int& owner)
{
    const int dot = rowName.indexOf(QLatin1Char('.'));
    owner = dot < 0 ? 0 : groupIdOf(rowName.left(dot));
    if (owner < 0)
        return false;
    id = list.idFromName(dot < 0 ? rowName : rowName.mid(dot + 1), owner);
    return id >= 0;
}

QString OptionCatalogText::valueText(const BaseOptionList& list, int id, int owner)
{
    const OptionTable::BaseNode* node = nodeOf(list, id, owner);
    if (!node)
        return QString();
    bool ok = false;
    switch (node->type) {
    case OptionTable::eInt:
        return QString::number(list.getInt(id, owner, ok));
    case OptionTable::eDouble:
        return QString::number(list.getDouble(id, owner, ok), 'g', 6);
    case OptionTable::eBool:
        return list.getBool(id, owner, ok) ? QStringLiteral("1") : QStringLiteral("0");
    case OptionTable::eString:
        return list.getString(id, owner, ok).toQString();
    case OptionTable::eVariant:
        return variantToString(list.getVariant(id, owner, ok));
    default:
        return QString();
    }
}

bool OptionCatalogText::sameValue(const BaseOptionList& a, const BaseOptionList& b, int id,
                                  int owner)
{
    const OptionTable::BaseNode* node = nodeOf(a, id, owner);
    if (!node)
        return true;
    bool ok = false;
    switch (node->type) {
    case OptionTable::eInt:
        return a.getInt(id, owner, ok) == b.getInt(id, owner, ok);
    case OptionTable::eDouble:
        return a.getDouble(id, owner, ok) == b.getDouble(id, owner, ok);
    case OptionTable::eBool:
        return a.getBool(id, owner, ok) == b.getBool(id, owner, ok);
    default:
        return valueText(a, id, owner) == valueText(b, id, owner);
    }
}

bool OptionCatalogText::setOption(BaseOptionList& list, const QString& name, const QString& text)
{
    int id = -1;
    int owner = 0;
    if (!resolve(list, name, id, owner))
        return false;
    const OptionTable::BaseNode* node = nodeOf(list, id, owner);
    if (!node)
        return true;
    switch (node->type) {
    case OptionTable::eInt: {
        int number = 0;
        if (OptionNumberText::readInt(text, number) == OptionNumberText::Reading::Refused)
            OptionNumberText::logRefused("OptionCatalogText::setOption", name, text);
        else
            list.setInt(id, owner, number, false);
        break;
    }
    case OptionTable::eDouble: {
        double number = 0.0;
        if (OptionNumberText::readDouble(text, number) == OptionNumberText::Reading::Refused)
            OptionNumberText::logRefused("OptionCatalogText::setOption", name, text);
        else
            list.setDouble(id, owner, number, false);
        break;
    }
    case OptionTable::eBool:
        list.setBool(id, owner, readBool(text), false);
        break;
    case OptionTable::eString:
        list.setString(id, owner, text, false); // stores up to a NUL character
        break;
    case OptionTable::eVariant:
        setVariantFromText(list, id, owner, text);
        break;
    default:
        break;
    }
    return true;
}

bool OptionCatalogText::fromSettingsItems(BaseOptionList& list, const QList<NewSettingsItem>& rows,
                                          bool useNewValues, bool skipEmptyElements)
{
    for (const NewSettingsItem& row : rows) {
        if (row.name.startsWith(QLatin1Char('-')))
            continue;
        int id = -1;
        int owner = 0;
        if (!resolve(list, row.name, id, owner))
            continue;
        const QString& text = useNewValues ? row.value : row.oldValue;
        const OptionTable::BaseNode* node = nodeOf(list, id, owner);
        if (node && (node->flags & OptMultiValue)) {
            bool ok = false;
            QString joined = list.getString(id, owner, ok).toQString().trimmed();
            if (!skipEmptyElements || !text.isEmpty()) {
                if (!joined.isEmpty())
                    joined += QLatin1Char(',');
                joined += text;
            }
            setOption(list, row.name, joined);
        } else {
            setOption(list, row.name, text);
        }
    }
    return true;
}

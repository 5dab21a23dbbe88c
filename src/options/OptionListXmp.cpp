#include "options/OptionListXmp.h"

#include "options/BaseOptionList.h"
#include "options/OptionList.h"
#include "options/OptionNumberText.h"
#include "options/StandardMetadata.h"
#include "options/VariantToString.h"
#include "options/XmpForms.h"

#include <QCoreApplication>
#include <QDebug>

#include <atomic>

namespace {

std::atomic<const PluginGroupNames*> g_pluginGroups{nullptr};

QString pluginGroupName(int owner)
{
    const PluginGroupNames* groups = g_pluginGroups.load();
    return groups ? groups->groupName(owner) : QString();
}

int pluginGroupId(const QString& group)
{
    const PluginGroupNames* groups = g_pluginGroups.load();
    return groups ? groups->groupId(group) : -1;
}

QString translatedGroup(const char* group)
{
    return QCoreApplication::translate("QObject", group);
}

// Crop values no crop can have: a stored crop like this would cut the image
// to nothing or outside itself.
bool isBadCropValue(const QString& option, const QString& value)
{
    const double v = value.toDouble();
    if (option == QLatin1String("cropleft") || option == QLatin1String("croptop"))
        return v < 0 && v != -1;
    if (option == QLatin1String("cropheight") || option == QLatin1String("cropwidth"))
        return v < 1e-14;
    if (option == QLatin1String("cropdpi"))
        return v != -1 && (v < 0 || v > 50000000);
    if (option == QLatin1String("croppercent"))
        return v < 0 || v > 1;
    return false;
}

// Cleared together when a crop value is impossible; the sticky values stay.
const int kCropIds[] = {97, 99, 104, 102, 103, 100, 101, 105, 98, 106};

constexpr int kIptcDateId = 126;
constexpr int kLastLegacyVersion = 65;

// Stores the text of one option property by the option's type, present.
void storeText(BaseOptionList& list, int id, int owner, const QString& value)
{
    bool ok = false;
    switch (list.getType(id, owner, ok)) {
    case OptionTable::eInt: {
        int number = 0;
        if (OptionNumberText::readInt(value, number) == OptionNumberText::Reading::Refused)
            OptionNumberText::logRefused("BaseOptionList::importXMP", list.getName(id, owner), value);
        else
            list.setInt(id, owner, number, false);
        break;
    }
    case OptionTable::eDouble: {
        double number = 0.0;
        if (OptionNumberText::readDouble(value, number) == OptionNumberText::Reading::Refused)
            OptionNumberText::logRefused("BaseOptionList::importXMP", list.getName(id, owner), value);
        else
            list.setDouble(id, owner, number, false);
        break;
    }
    case OptionTable::eBool:
        list.setBool(id, owner, value.toLower() == QLatin1String("true") || value.toInt() == 1, false);
        break;
    case OptionTable::eString:
        list.setString(id, owner, value, false);
        break;
    case OptionTable::eVariant: {
        const QVariant fallback = list.constTable()->constDefaultList()->getVariant(id, owner, ok);
        if (!ok) {
            qDebug() << "importing, variant not in default list";
            break;
        }
        const int type = fallback.userType();
        if (type == qMetaTypeId<int2Array>()) {
            int2Array array;
            bool parsed = true;
            array.setString(value, parsed);
            if (parsed)
                list.setVariant(id, owner, QVariant::fromValue(array), false);
            else
                qDebug("int2Array::setString FAILED in importXMP for int2Array::s_vtype value %s",
                       value.toLocal8Bit().constData());
        } else if (type == qMetaTypeId<float2Array>()) {
            float2Array array;
            bool parsed = true;
            array.setString(value, parsed);
            if (parsed)
                list.setVariant(id, owner, QVariant::fromValue(array), false);
            else
                qDebug() << "float2Array::setString FAILED in importXMP for value" << value;
        } else {
            // No other variant kind is written by this program: the option
            // is present at its default.
            list.setVariant(id, owner, fallback, false);
        }
        break;
    }
    default:
        break;
    }
}

// True when `pathPrefix` names a struct ("…/") that is missing or has no
// fields; false when it has some or cannot be told.
bool isEmptyStruct(const TXMPMeta<XQString>& meta, const QByteArray& ns, const QString& pathPrefix)
{
    if (!pathPrefix.endsWith(QLatin1Char('/')))
        return false;
    const QByteArray path = pathPrefix.left(pathPrefix.size() - 1).toUtf8();
    try {
        TXMPIterator<XQString> fields(meta, ns.constData(), path.constData(),
                                      kXMP_IterJustChildren | kXMP_IterJustLeafName);
        return !fields.Next();
    } catch (const XMP_Error&) {
        return false;
    }
}

} // namespace

void PluginGroupNames::install(const PluginGroupNames* names)
{
    g_pluginGroups.store(names);
}

const PluginGroupNames* PluginGroupNames::installed()
{
    return g_pluginGroups.load();
}

QVector<XmpOptionField> BaseOptionList::xmpFields(const PreservedXmpOptions* preserved)
{
    QVector<XmpOptionField> fields;
    const OptionTable* options = constTable();
    const int slotCount = options ? options->count() : 0;
    fields.reserve(slotCount);
    const QString prefix = QStringLiteral("jopt:");
    for (int slot = 0; slot < slotCount; ++slot) {
        const OptionTable::BaseNode* node = options->node(slot);
        if (!node || !contains(slot))
            continue;
        QString xmpName = node->name;
        if (node->owner > 0) {
            const QString group = pluginGroupName(node->owner);
            if (!group.isEmpty())
                xmpName = group + QLatin1Char('.') + node->name;
        }
        if (xmpName.isEmpty()) {
            qDebug("Invalid settings name in XMP export ignored. id: %d", node->id);
            continue;
        }

        bool ok = false;
        QString text;
        switch (node->type) {
        case OptionTable::eInt:
            text = QString::number(getInt(node->id, node->owner, ok));
            break;
        case OptionTable::eDouble:
            text = QVariant(getDouble(node->id, node->owner, ok)).toString();
            break;
        case OptionTable::eBool:
            text = getBool(node->id, node->owner, ok) ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case OptionTable::eString:
            text = getString(node->id, node->owner, ok).toQString();
            break;
        case OptionTable::eVariant:
            text = variantToString(getVariant(node->id, node->owner, ok));
            break;
        default:
            continue;
        }
        fields.append({prefix + xmpName, text, false});
    }

    if (preserved) {
        const int count = qMin(preserved->names.size(), preserved->values.size());
        for (int k = 0; k < count; ++k)
            fields.append({preserved->names.at(k), preserved->values.at(k), true});
    }
    return fields;
}

bool BaseOptionList::exportXMP(TXMPMeta<XQString>& meta, const QString& pathPrefix,
                               const QString& namespaceName, const PreservedXmpOptions* preserved)
{
    const QByteArray ns = namespaceName.toUtf8();
    // Writing into an empty struct, no option can be there already: the
    // look-up before each write (half the cost of the export) is then skipped.
    const bool emptyStruct = isEmptyStruct(meta, ns, pathPrefix);
    const QByteArray prefix = pathPrefix.toUtf8();
    for (const XmpOptionField& field : xmpFields(preserved)) {
        const QByteArray path = prefix + field.name.toUtf8();
        if (field.kept) {
            meta.SetProperty(ns.constData(), path.constData(), XQString(field.value), 0);
            continue;
        }
        try {
            if (!emptyStruct && meta.DoesPropertyExist(ns.constData(), path.constData()))
                meta.DeleteProperty(ns.constData(), path.constData());
            meta.SetProperty(ns.constData(), path.constData(), XQString(field.value), 0);
        } catch (const XMP_Error& error) {
            qDebug("exportXMP -  XMP Error %d, %s", int(error.GetID()), error.GetErrMsg());
        }
    }
    return true;
}

bool BaseOptionList::importXMP(TXMPMeta<XQString>& meta, const QString& structPath,
                               const QString& namespaceName, int settingsVersion, bool merge,
                               PreservedXmpOptions* preserved)
{
    // Emptied before the struct is read, as a failing read leaves it.
    if (!merge)
        clearAll();
    const QByteArray ns = namespaceName.toUtf8();
    const QByteArray path = structPath.toUtf8();
    QVector<XmpOptionField> fields;
    TXMPIterator<XQString> children(meta, ns.constData(), path.constData(),
                                    kXMP_IterJustChildren | kXMP_IterJustLeafName);
    XQString leaf;
    XQString text;
    XMP_OptionBits bits = 0;
    while (children.Next(nullptr, &leaf, &text, &bits))
        fields.append({leaf, text, false});
    return importXMPFields(fields, settingsVersion, true, preserved);
}

bool BaseOptionList::importXMPFields(const QVector<XmpOptionField>& fields, int settingsVersion, bool merge,
                                     PreservedXmpOptions* preserved)
{
    if (!merge)
        clearAll();
    if (preserved) {
        preserved->names.clear();
        preserved->values.clear();
    }

    // Repairs of texts written by older versions apply to version settings only.
    const bool repair = dynamic_cast<const OptionList*>(this) != nullptr;
    const QString iptcGroup = translatedGroup("IPTC");
    const QString cropGroup = translatedGroup("Crop");
    QString legacyDate;
    QString legacyTime;
    bool badCrop = false;

    for (const XmpOptionField& field : fields) {
        const QString& leaf = field.name;
        const QString& value = field.value;
        const QString xmpName = leaf.mid(leaf.indexOf(QLatin1Char(':')) + 1);
        const int dot = xmpName.indexOf(QLatin1Char('.'));
        const QString group = dot < 0 ? QString() : xmpName.left(dot);
        const QString option = dot < 0 ? xmpName : xmpName.mid(dot + 1);

        const int owner = group.isEmpty() ? 0 : pluginGroupId(group);
        if (owner == -1 && preserved) {
            preserved->names.append(leaf);
            preserved->values.append(value);
        }
        int id = idFromName(option, owner);

        if (owner == 0 && repair) {
            const QString optionGroup = groupName(option, 0);
            if (settingsVersion <= kLastLegacyVersion
                && (optionGroup == iptcGroup || option == QLatin1String("Time"))) {
                // Old IPTC texts are kept as they were written; the date
                // and time came as two properties.
                id = -1;
                if (!value.trimmed().isEmpty()) {
                    if (option == QLatin1String("Date"))
                        legacyDate = value;
                    else if (option == QLatin1String("Time"))
                        legacyTime = value;
                    else
                        setString(option, 0, value);
                }
            }
            if (id > 0) {
                QString repaired = value;
                if (!repaired.isEmpty() && isLanguageAlternativeOption(option)
                    && splitLanguageText(repaired).isNull())
                    repaired.prepend(QLatin1String("x-default|"));
                if (!repaired.isEmpty() && option == QLatin1String("keywordlist"))
                    repaired = trimKeywordList(repaired.replace(QLatin1String("; "), QLatin1String(";")));
                if (optionGroup == cropGroup && isBadCropValue(option, repaired))
                    badCrop = true;
                // An empty date never replaces a date.
                if (optionGroup == iptcGroup
                    && (option == QLatin1String("Date") || option == QLatin1String("DigitizedDateTime"))
                    && repaired.trimmed().isEmpty())
                    id = -1;
                if (id > 0)
                    storeText(*this, id, 0, repaired);
                continue;
            }
        }
        if (id >= 0)
            storeText(*this, id, owner, value);
    }

    if (!legacyDate.isEmpty() && !legacyTime.isEmpty())
        setString(kIptcDateId, 0, legacyDate + QLatin1Char(' ') + legacyTime, false);
    if (badCrop) {
        qDebug() << "bad crop values in xmp. clearing crop values";
        for (int cropId : kCropIds)
            clear(cropId, 0);
    }
    return true;
}

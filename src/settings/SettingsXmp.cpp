// The settings as the program's own XMP: the settings struct with its array
// of layer structs, each holding its options and its array of region
// structs. Writers put the prefixes "jset:", "jlay:" and "jreg:" literally
// into their paths; readers ask the toolkit which prefixes are registered.

#include "options/OptionList.h"
#include "options/OptionListXmp.h"
#include "options/XmpNamespaces.h"
#include "settings/CShapeRegion.h"
#include "settings/ICloneRegion.h"
#include "settings/PositionIndex.h"
#include "settings/RegionFactory.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "settings/SettingsText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <mutex>
#include <cstring>

namespace {

constexpr XMP_OptionBits kOrderedArray = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// A property's path as the toolkit takes it: the UTF-8 path of its struct
// item (ending in '/') and the field's qualified name. Paths are built as
// bytes once per item; a settings text holds hundreds of them.
QByteArray fieldPath(const QByteArray& item, const QByteArray& prefix, const char* name)
{
    const int length = int(std::strlen(name));
    QByteArray path;
    path.reserve(item.size() + prefix.size() + length);
    path.append(item).append(prefix).append(name, length);
    return path;
}

// The prefix registered for a namespace, with its colon; empty when none. A
// namespace keeps its prefix for the life of the process, so a found prefix
// is remembered.
QString registeredPrefix(const char* namespaceName)
{
    static QMutex mutex;
    static QHash<QByteArray, QString> known;
    const QByteArray key(namespaceName);
    {
        QMutexLocker lock(&mutex);
        const auto found = known.constFind(key);
        if (found != known.cend())
            return found.value();
    }
    XQString prefix;
    if (!TXMPMeta<XQString>::GetNamespacePrefix(namespaceName, &prefix))
        return QString();
    QMutexLocker lock(&mutex);
    known.insert(key, prefix);
    return prefix;
}

void setText(TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path, const QString& value)
{
    meta.SetProperty(ns.constData(), path.constData(), XQString(value));
}

void setInt(TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path, int value)
{
    meta.SetProperty_Int(ns.constData(), path.constData(), value);
}

void setBool(TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path, bool value)
{
    meta.SetProperty_Bool(ns.constData(), path.constData(), value);
}

// Creates the ordered array at `path`, emptying one that was there, and
// fills it with `count` empty struct items.
void makeStructArray(TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& array, int count)
{
    meta.SetProperty(ns.constData(), array.constData(), nullptr, kOrderedArray);
    for (int k = 0; k < count; ++k)
        meta.AppendArrayItem(ns.constData(), array.constData(), kOrderedArray, nullptr, kXMP_PropValueIsStruct);
}

QByteArray itemPath(const QByteArray& array, int k)
{
    QByteArray path = array;
    path.append('[').append(QByteArray::number(k)).append("]/");
    return path;
}

bool getText(const TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path, QString& value)
{
    XQString text;
    if (!meta.GetProperty(ns.constData(), path.constData(), &text, nullptr))
        return false;
    value = text;
    return true;
}

bool getInt(const TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path, int& value)
{
    XMP_Int32 number = 0;
    if (!meta.GetProperty_Int(ns.constData(), path.constData(), &number, nullptr))
        return false;
    value = number;
    return true;
}

bool getBool(const TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path, bool& value)
{
    bool flag = false;
    if (!meta.GetProperty_Bool(ns.constData(), path.constData(), &flag, nullptr))
        return false;
    value = flag;
    return true;
}

bool exists(const TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path)
{
    return meta.DoesPropertyExist(ns.constData(), path.constData());
}

int countItems(const TXMPMeta<XQString>& meta, const QByteArray& ns, const QByteArray& path)
{
    return meta.CountArrayItems(ns.constData(), path.constData());
}

void logXmpError(const char* where, const XMP_Error& error)
{
    qDebug().noquote() << QStringLiteral("%1:  XMP Error: %2, %3")
                              .arg(QLatin1String(where))
                              .arg(error.GetID())
                              .arg(QString::fromUtf8(error.GetErrMsg()));
}

// Runs body, catching the toolkit's errors: they are logged with `where`
// (any other exception with `unknown`) and give false.
template <class Body>
bool guarded(const char* where, const char* unknown, Body body)
{
    try {
        return body();
    } catch (const XMP_Error& error) {
        logXmpError(where, error);
    } catch (...) {
        qDebug("%s", unknown);
    }
    return false;
}

bool supportedVersion(int version)
{
    return version >= 65 && version <= 67;
}

} // namespace

// ---- regions ----

bool SettingsRegion::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    const QByteArray ns = utf8(namespaceName);
    const QByteArray item = utf8(path);
    const QByteArray g("jreg:");
    return guarded("SettingsRegion::saveXMP", "SettingsRegion::saveXMP:  Unknown XMP Error.", [&] {
        QVector<XmpOptionField> own;
        appendXmpFields(own);
        if (OptionSlots* carried = OptionSlots::active()) {
            QVector<XmpOptionField> fields = {
                {QStringLiteral("jreg:regionVersion"), QString::number(xmpVersion())},
                {QStringLiteral("jreg:type"), QString::fromLatin1(regionText())},
                {QStringLiteral("jreg:regionid"), QString::number(regionid)},
                {QStringLiteral("jreg:regionpos"), QString::number(regionpos)},
                {QStringLiteral("jreg:name"), name().toQString()},
                {QStringLiteral("jreg:enabled"), enabled() ? QStringLiteral("True") : QStringLiteral("False")},
                {QStringLiteral("jreg:blendMode"), QString::number(int(blendMode()))},
            };
            // A field set twice keeps its first place, as in the toolkit's
            // packet.
            for (const XmpOptionField& field : qAsConst(own)) {
                auto same = std::find_if(fields.begin(), fields.end(),
                                         [&](const XmpOptionField& f) { return f.name == field.name; });
                if (same != fields.end())
                    same->value = field.value;
                else
                    fields.append(field);
            }
            if (carried->storeRegion(fields, meta, ns, path))
                return true;
        }
        setText(meta, ns, fieldPath(item, g, "regionVersion"), QString::number(xmpVersion()));
        setText(meta, ns, fieldPath(item, g, "type"), QString::fromLatin1(regionText()));
        setInt(meta, ns, fieldPath(item, g, "regionid"), regionid);
        setInt(meta, ns, fieldPath(item, g, "regionpos"), regionpos);
        setText(meta, ns, fieldPath(item, g, "name"), name().toQString());
        setBool(meta, ns, fieldPath(item, g, "enabled"), enabled());
        setInt(meta, ns, fieldPath(item, g, "blendMode"), int(blendMode()));
        for (const XmpOptionField& field : qAsConst(own)) {
            const QByteArray fieldName = utf8(field.name);
            const QByteArray full = item + fieldName;
            // An older packet's array form of a field gives way to the text.
            XMP_OptionBits bits = 0;
            XQString old;
            if (meta.GetProperty(ns.constData(), full.constData(), &old, &bits) && (bits & kXMP_PropValueIsArray))
                meta.DeleteProperty(ns.constData(), full.constData());
            setText(meta, ns, full, field.value);
        }
        return true;
    });
}

bool SettingsRegion::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    const QByteArray ns = utf8(namespaceName);
    const QByteArray item = utf8(path);
    const QByteArray g = utf8(registeredPrefix(kXmpNsJreg));
    return guarded("SettingsRegion::loadXMP", "SettingsRegion::loadXMP:  Unknown XMP Error.", [&] {
        QString text;
        if (getText(meta, ns, fieldPath(item, g, "regionVersion"), text))
            m_revision = text.toInt();
        const bool hasId = getText(meta, ns, fieldPath(item, g, "regionid"), text);
        if (hasId)
            regionid = text.toInt();
        const bool hasPos = getText(meta, ns, fieldPath(item, g, "regionpos"), text);
        if (hasPos)
            regionpos = text.toInt();
        if (getText(meta, ns, fieldPath(item, g, "name"), text))
            setName(BString(text));
        else
            setName(BString(genericName().toQString() + QLatin1Char(' ') + QString::number(regionpos)));
        bool flag = true;
        if (getBool(meta, ns, fieldPath(item, g, "enabled"), flag))
            setEnabled(flag);
        int mode = 0;
        if (!getInt(meta, ns, fieldPath(item, g, "blendMode"), mode))
            mode = 0;
        if (dynamic_cast<const ICloneRegion*>(this))
            mode = 0;
        setBlendMode(eBlendMode(mode));
        return hasId && hasPos;
    });
}

// ---- shapes ----

bool CShapeRegion::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    std::lock_guard<std::mutex> lock(shapeMutex());
    return SettingsRegion::saveXMP(meta, path, namespaceName);
}

namespace {

// A whole decimal number, or false.
bool wholeNumber(const QString& text, qlonglong& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

bool CShapeRegion::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    bool result = SettingsRegion::loadXMP(meta, path, namespaceName);
    const QByteArray ns = utf8(namespaceName);
    const QByteArray item = utf8(path);
    const QByteArray g = utf8(registeredPrefix(kXmpNsJreg));
    // Sidecars and catalog rows are outside input: a field that is not a
    // whole number in range fails the load instead of becoming a huge or
    // degenerate mask.
    const bool loaded = guarded("CShapeRegion::loadXMP", "CShapeRegion::loadXMP:  Unknown XMP Error.", [&] {
        QString text;
        qlonglong number = 0;
        int version = 0;
        if (getText(meta, ns, fieldPath(item, g, "regionVersion"), text)) {
            if (!wholeNumber(text, number))
                return false;
            version = int(std::max<qlonglong>(std::min<qlonglong>(number, 2), -1));
        }
        if (getText(meta, ns, fieldPath(item, g, "location"), text)) {
            QList<QPoint> location;
            if (!pointListFromString(text, location) || location.size() != 1 || text.contains(QLatin1Char(';'))) {
                qDebug("CShapeRegion::loadXMP: bad location");
                return false;
            }
            m_pos = location.first();
        } else {
            result = false;
        }
        if (getText(meta, ns, fieldPath(item, g, "feather"), text)) {
            if (!wholeNumber(text, number)) {
                qDebug("CShapeRegion::loadXMP: bad feather radius");
                return false;
            }
            m_featherRadius = int(std::min<qlonglong>(std::max<qlonglong>(number, 2), kMaxFeather));
        } else {
            result = false;
        }
        m_points.clear();
        const QByteArray list = fieldPath(item, g, "point_list");
        if (version == 0) {
            for (int k = 1; getText(meta, ns, itemPath(list, k).chopped(1), text); ++k) {
                QList<QPoint> one;
                if (k > kMaxPoints || !pointListFromString(text, one) || one.size() != 1) {
                    qDebug("CShapeRegion::loadXMP: bad point list");
                    m_points.clear();
                    return false;
                }
                m_points.append(one.first());
            }
        } else if (version <= 1) {
            if (getText(meta, ns, list, text) && !pointListFromString(text, m_points)) {
                qDebug("CShapeRegion::loadXMP: bad point list");
                return false;
            }
        } else {
            return false;
        }
        return !m_points.isEmpty();
    });
    if (!loaded)
        return false;
    m_dirty.store(true);
    setChanged(true);
    setInputMode(eEditing);
    return result;
}

// ---- layers ----

bool SettingsLayer::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName,
                            const PreservedXmpOptions* writePreserved)
{
    const QByteArray ns = utf8(namespaceName);
    const QByteArray item = utf8(path);
    const QByteArray y("jlay:");
    return guarded("SettingsLayer::saveXMP", "SettingsLayer::saveXMP:  Unknown XMP Error.", [&] {
        // The options struct comes first in the item and is filled last.
        meta.SetProperty(ns.constData(), fieldPath(item, y, "options").constData(), nullptr, kXMP_PropValueIsStruct);
        setInt(meta, ns, fieldPath(item, y, "layerId"), layerId);
        setInt(meta, ns, fieldPath(item, y, "layerPos"), layerPos);
        setText(meta, ns, fieldPath(item, y, "name"), name.toQString());
        setBool(meta, ns, fieldPath(item, y, "enabled"), enabled());
        if (!regionsByPos.isEmpty()) {
            const QByteArray array = fieldPath(item, y, "regions");
            makeStructArray(meta, ns, array, regionsByPos.size());
            int k = 0;
            for (SettingsRegion* region : qAsConst(regionsByPos))
                region->saveXMP(meta, QString::fromUtf8(itemPath(array, ++k)), namespaceName);
        }
        if (options) {
            const QString optionsPath = path + QStringLiteral("jlay:options/");
            OptionSlots* carried = OptionSlots::active();
            if (!carried || !carried->store(*options, writePreserved, meta, ns, optionsPath))
                options->exportXMP(meta, optionsPath, namespaceName, writePreserved);
        }
        return true;
    });
}

bool SettingsLayer::loadXMP(TXMPMeta<XQString> meta, const QString& path, bool first, const QString& namespaceName,
                            int settingsVersion, PreservedXmpOptions* preserveUnknown)
{
    const QString y = registeredPrefix(kXmpNsJlay);
    const QString g = registeredPrefix(kXmpNsJreg);
    if (y.isEmpty() || g.isEmpty())
        return false;
    const QByteArray ns = utf8(namespaceName);
    const QByteArray item = utf8(path);
    const QByteArray yBytes = utf8(y);
    return guarded("SettingsLayer::loadXMP", "SettingsLayer::loadXMP:  Unknown XMP Error.", [&] {
        const QString optionsPath = path + y + QStringLiteral("options");
        if (exists(meta, ns, fieldPath(item, yBytes, "options"))) {
            if (!options)
                options = new OptionList(!first);
            // Read without merging, the list is emptied first: metadata
            // included.
            const OptionSlots* carried = OptionSlots::active();
            const QVector<XmpOptionField>* fields =
                carried ? carried->fieldsOf(meta, ns, optionsPath + QLatin1Char('/')) : nullptr;
            if (fields)
                options->importXMPFields(*fields, settingsVersion, false, preserveUnknown);
            else
                options->importXMP(meta, optionsPath, namespaceName, settingsVersion, false, preserveUnknown);
            // Options that act on the whole image live on the first layer only.
            if (!first)
                dropWholeImageOptions();
        }
        const bool invert = invertsRegions();
        getInt(meta, ns, fieldPath(item, yBytes, "layerId"), layerId);
        getInt(meta, ns, fieldPath(item, yBytes, "layerPos"), layerPos);
        QString text;
        if (getText(meta, ns, fieldPath(item, yBytes, "name"), text))
            name = BString(text);
        else
            name = BString(QCoreApplication::translate("QObject", "Layer") + QLatin1Char(' ')
                           + QString::number(layerPos));
        bool flag = true;
        if (getBool(meta, ns, fieldPath(item, yBytes, "enabled"), flag))
            setEnabled(flag);

        const QByteArray gBytes = utf8(g);
        // Items are read up to the first index that holds none: the toolkit
        // can only count an array by probing it, a dozen look-ups.
        const QByteArray array = fieldPath(item, yBytes, "regions");
        for (int k = 1;; ++k) {
            const QByteArray regionItem = itemPath(array, k);
            if (k > kMaxStoredRegions) {
                if (exists(meta, ns, regionItem.chopped(1)))
                    qDebug("SettingsLayer::loadXMP: more than %d regions, the rest are skipped", kMaxStoredRegions);
                break;
            }
            if (!getText(meta, ns, fieldPath(regionItem, gBytes, "type"), text)) {
                if (!exists(meta, ns, regionItem.chopped(1)))
                    break;
                continue;
            }
            const QString type = text.toLower();
            if (SettingsRegion::typeFromText(type, Qt::CaseInsensitive) == 0) {
                qDebug("Don't know how to create region of type : %s", qPrintable(type));
                continue;
            }
            SettingsRegion* region = RegionFactory::createRegion(type, Qt::CaseInsensitive);
            if (!region)
                continue;
            if (region->loadXMP(meta, QString::fromUtf8(regionItem), namespaceName)) {
                region->setInvertsAlpha(invert);
                addRegion(region);
            } else {
                delete region;
            }
        }
        return true;
    });
}

// ---- settings ----

bool Settings::exportXMP(TXMPMeta<XQString>& meta, const QString& prefix, const QString& namespaceName,
                         const PreservedXmpOptions* writePreserved) const
{
    const QByteArray ns = utf8(namespaceName);
    const QByteArray base = utf8(prefix);
    const QByteArray s("jset:");
    setText(meta, ns, fieldPath(base, s, "settingsVersion"), QString::number(kSettingsVersion));
    setBool(meta, ns, fieldPath(base, s, "respectsTransform"), respectsTransform);
    setInt(meta, ns, fieldPath(base, s, "curLayer"), curLayer);
    if (!layers.isEmpty()) {
        const QByteArray array = fieldPath(base, s, "layers");
        makeStructArray(meta, ns, array, layers.size());
        int k = 0;
        for (SettingsLayer* layer : layers) {
            ++k;
            layer->saveXMP(meta, QString::fromUtf8(itemPath(array, k)), namespaceName,
                           k == 1 ? writePreserved : nullptr);
        }
    }
    // Ids of a change's deleted layers that name no layer here have no struct
    // to write and are left out.
    QList<SettingsLayer*> deleted;
    for (int id : delLayers) {
        if (SettingsLayer* layer = layers.value(id, nullptr))
            deleted.append(layer);
    }
    if (!deleted.isEmpty()) {
        const QByteArray array = fieldPath(base, s, "delLayers");
        makeStructArray(meta, ns, array, deleted.size());
        for (int k = 1; k <= deleted.size(); ++k)
            deleted[k - 1]->saveXMP(meta, QString::fromUtf8(itemPath(array, k)), namespaceName, nullptr);
    }
    return true;
}

bool Settings::importXMP(TXMPMeta<XQString>& meta, const QString& prefix, const QString& namespaceName,
                         PreservedXmpOptions* preserveUnknown)
{
    const QString s = registeredPrefix(kXmpNsJset);
    if (s.isEmpty())
        return false;
    const QByteArray ns = utf8(namespaceName);
    const QByteArray base = utf8(prefix);
    const QByteArray sBytes = utf8(s);
    const bool read = guarded("Settings::importXMP", "Settings::importXMP: unhandled exception", [&] {
        int version = 0;
        if (!getInt(meta, ns, fieldPath(base, sBytes, "settingsVersion"), version))
            version = 0;
        settingsVersion = version;
        bool respects = false;
        if (!getBool(meta, ns, fieldPath(base, sBytes, "respectsTransform"), respects))
            respects = false;
        respectsTransform = respects;

        if (!supportedVersion(version)) {
            qDebug("Error - Unable to load setting created with a later version of Tarvel.");
            addLayer(newDefaultBaseLayer());
            curLayer = kBaseLayerId;
            return true;
        }

        getInt(meta, ns, fieldPath(base, sBytes, "curLayer"), curLayer);

        const QByteArray array = fieldPath(base, sBytes, "layers");
        const int count = exists(meta, ns, array) ? countItems(meta, ns, array) : 0;
        for (int i = 1; i <= count; ++i) {
            auto* layer = new SettingsLayer();
            layer->loadXMP(meta, QString::fromUtf8(itemPath(array, i)), i == 1, namespaceName, version,
                           i == 1 ? preserveUnknown : nullptr);
            if (layer->layerPos == -1 || layersByPos.contains(layer->layerPos)) {
                layer->layerPos = layers.size();
                // A damaged packet may hold that place too: then on top.
                if (layersByPos.contains(layer->layerPos))
                    layer->layerPos = PositionIndex::above(layersByPos);
            }
            // A missing or repeated id would file the layer under -1 or
            // replace (and lose) another: it gets the next free id instead.
            if (layer->layerId < 0 || layers.contains(layer->layerId))
                layer->layerId = nextLayerID();
            // The first item keeps whole-image options as the base layer
            // does; when it is another layer they cannot act there and the
            // next read would drop them, so they go now.
            if (i == 1 && layer->layerId != kBaseLayerId && layer->dropWholeImageOptions())
                qDebug("Settings::importXMP: whole-image options of layer %d, which is not the base layer, were "
                       "dropped",
                       layer->layerId);
            layers.insert(layer->layerId, layer);
            layersByPos.insert(layer->layerPos, layer);
        }

        if (curLayer != -1 && !layers.contains(curLayer) && !layers.isEmpty()) {
            auto it = layers.lowerBound(0);
            curLayer = it == layers.end() ? layers.firstKey() : it.key();
        }
        return true;
    });
    // Settings without a layer list read like settings of an unknown
    // version: as the default base layer.
    if (read && layers.isEmpty()) {
        qDebug("Settings::importXMP: the settings hold no layers; the default base layer is used");
        addLayer(newDefaultBaseLayer());
        curLayer = kBaseLayerId;
    }
    if (!layers.isEmpty())
        normalizeRead();
    return read;
}

bool Settings::writeToString(XQString& text) const
{
    return SettingsText::write(*this, text);
}

bool Settings::readFromString(XQString& text)
{
    clearLayers();
    return SettingsText::read(*this, text);
}

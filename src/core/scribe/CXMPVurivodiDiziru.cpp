#include "core/scribe/CXMPVurivodiDiziru.h"

#include "core/scribe/MetaPropertyKinds.h"
#include "core/base/Namespaces.h"
#include "core/scribe/PropertyText.h"

#include <QDebug>
#include <QMetaProperty>

namespace {

using Meta = TXMPMeta<XQString>;

void reportXmpError(const char* where, const XMP_Error& error)
{
    qDebug() << where << error.GetID() << ", " << error.GetErrMsg();
}

} // namespace

CXMPVurivodiDiziru::CXMPVurivodiDiziru(const QString& namespaceName, const QString& prefix)
    : m_namespaceUri(QString::fromLatin1(kNamespaceBase) + namespaceName + QStringLiteral("/1.0/"))
    , m_namespaceName(namespaceName)
    , m_prefix(prefix.isEmpty() ? namespaceName : prefix)
{
    XQString registered;
    Meta::RegisterNamespace(m_namespaceUri.toUtf8().constData(), m_prefix.toUtf8().constData(), &registered);
    QString actual = registered;
    if (actual.endsWith(QLatin1Char(':')))
        actual.chop(1);
    if (!actual.isEmpty() && actual != m_prefix)
        m_prefix = actual;
}

bool CXMPVurivodiDiziru::walkProperties(QObject* object, const char* operation,
                                        const std::function<bool(const QMetaProperty&)>& onList,
                                        const std::function<bool(const QMetaProperty&, const QVariant&)>& onText)
{
    if (!object)
        return false;
    const QMetaObject* metaObject = object->metaObject();
    bool result = true;
    try {
        for (int i = 0; i < metaObject->propertyCount(); ++i) {
            const QMetaProperty property = metaObject->property(i);
            if (!property.isStored(object))
                continue;
            const QVariant value = object->property(property.name());
            if (!value.isValid()) {
                qDebug() << "XMPVurivodiDiziru" << operation << "Error:  Property '" << property.name()
                         << "' is not valid.";
                result = false;
            } else if (isStringListProperty(property)) {
                if (!onList(property))
                    result = false;
            } else if (PropertyText::hasTextForm(property)) {
                if (!onText(property, value))
                    result = false;
            } else {
                qDebug() << "XMPVurivodiDiziru Error:  Type not supported: " << property.typeName()
                         << " for property '" << property.name() << "'";
                result = false;
            }
        }
    } catch (const XMP_Error& error) {
        qDebug() << QByteArray("CXMPVurivodiDiziru::") + operation + ":  XMP Error: " << error.GetID() << ", "
                 << error.GetErrMsg();
        return false;
    } catch (...) {
        qDebug() << QByteArray("CXMPVurivodiDiziru::") + operation + ":  Unknown XMP Error.";
        return false;
    }
    return result;
}

bool CXMPVurivodiDiziru::exportXMP(QObject* object, Meta& meta)
{
    const QByteArray ns = m_namespaceUri.toUtf8();
    return walkProperties(
        object, "exportXMP",
        [&](const QMetaProperty& property) {
            return exportStringList(object, meta, property, object->property(property.name()).toStringList());
        },
        [&](const QMetaProperty& property, const QVariant& value) {
            meta.SetProperty(ns.constData(), property.name(), PropertyText::toText(property, value).toUtf8().constData());
            return true;
        });
}

bool CXMPVurivodiDiziru::exportStringList(QObject*, Meta& meta, const QMetaProperty& property,
                                          const QStringList& list)
{
    const QByteArray ns = m_namespaceUri.toUtf8();
    try {
        for (const QString& item : list)
            meta.AppendArrayItem(ns.constData(), property.name(), kXMP_PropArrayIsUnordered, item.toUtf8().constData());
    } catch (const XMP_Error& error) {
        reportXmpError("XMPVurivodiDiziru exportStringList Error:  XMP Error: ", error);
        return false;
    }
    return true;
}

bool CXMPVurivodiDiziru::importXMP(QObject* object, Meta& meta)
{
    const QByteArray ns = m_namespaceUri.toUtf8();
    return walkProperties(
        object, "importXMP", [&](const QMetaProperty& property) { return importStringList(object, meta, property); },
        [&](const QMetaProperty& property, const QVariant&) {
            XQString text;
            if (!meta.GetProperty(ns.constData(), property.name(), &text, nullptr)) {
                qDebug() << "XMPVurivodiDiziru importXMP Error:  Error getting property '" << property.name() << "'";
                return false;
            }
            const QVariant value = PropertyText::fromText(property, text);
            if (!value.isValid() || !object->setProperty(property.name(), value)) {
                qDebug() << "XMPVurivodiDiziru importXMP Error:  Could not set property '" << property.name() << "'";
                return false;
            }
            return true;
        });
}

bool CXMPVurivodiDiziru::importStringList(QObject* object, Meta& meta, const QMetaProperty& property)
{
    const QByteArray ns = m_namespaceUri.toUtf8();
    QStringList list;
    try {
        XQString item;
        for (XMP_Index index = 1; meta.GetArrayItem(ns.constData(), property.name(), index, &item, nullptr); ++index)
            list.append(item);
    } catch (const XMP_Error& error) {
        reportXmpError("XMPVurivodiDiziru importStringList Error:  XMP Error: ", error);
        return false;
    }
    if (!object->setProperty(property.name(), list)) {
        qDebug() << "XMPVurivodiDiziru importStringList Error:  Could not set property '" << property.name() << "'";
        return false;
    }
    return true;
}

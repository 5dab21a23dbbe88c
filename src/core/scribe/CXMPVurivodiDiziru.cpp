#include "core/scribe/CXMPVurivodiDiziru.h"

#include "core/base/Namespaces.h"
#include "core/scribe/PropertyText.h"

#include <QDebug>
#include <QMetaProperty>

namespace {

using Meta = TXMPMeta<XQString>;

bool isStringList(const QMetaProperty& property)
{
    return property.userType() == QMetaType::QStringList;
}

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

bool CXMPVurivodiDiziru::exportXMP(QObject* object, Meta& meta)
{
    if (!object)
        return false;
    const QByteArray ns = m_namespaceUri.toUtf8();
    const QMetaObject* metaObject = object->metaObject();
    bool result = true;
    try {
        for (int i = 0; i < metaObject->propertyCount(); ++i) {
            const QMetaProperty property = metaObject->property(i);
            if (!property.isStored(object))
                continue;
            const QVariant value = object->property(property.name());
            if (!value.isValid()) {
                qDebug() << "XMPVurivodiDiziru exportXMP Error:  Property '" << property.name() << "' is not valid.";
                result = false;
            } else if (isStringList(property)) {
                if (!exportStringList(object, meta, property, value.toStringList()))
                    result = false;
            } else if (PropertyText::hasTextForm(property)) {
                meta.SetProperty(ns.constData(), property.name(),
                                 PropertyText::toText(property, value).toUtf8().constData());
            } else {
                qDebug() << "XMPVurivodiDiziru Error:  Type not supported: " << property.typeName()
                         << " for property '" << property.name() << "'";
                result = false;
            }
        }
    } catch (const XMP_Error& error) {
        reportXmpError("CXMPVurivodiDiziru::exportXMP:  XMP Error: ", error);
        return false;
    } catch (...) {
        qDebug() << "CXMPVurivodiDiziru::exportXMP:  Unknown XMP Error.";
        return false;
    }
    return result;
}

bool CXMPVurivodiDiziru::exportStringList(QObject*, Meta& meta, const QMetaProperty& property,
                                          const QStringList& list)
{
    const QByteArray ns = m_namespaceUri.toUtf8();
    try {
        for (const QString& item : list)
            meta.AppendArrayItem(ns.constData(), property.name(), kXMP_PropArrayIsOrdered, item.toUtf8().constData());
    } catch (const XMP_Error& error) {
        reportXmpError("XMPVurivodiDiziru exportStringList Error:  XMP Error: ", error);
        return false;
    }
    return true;
}

bool CXMPVurivodiDiziru::importXMP(QObject* object, Meta& meta)
{
    if (!object)
        return false;
    const QByteArray ns = m_namespaceUri.toUtf8();
    const QMetaObject* metaObject = object->metaObject();
    bool result = true;
    try {
        for (int i = 0; i < metaObject->propertyCount(); ++i) {
            const QMetaProperty property = metaObject->property(i);
            if (!property.isStored(object))
                continue;
            const QVariant current = object->property(property.name());
            if (!current.isValid()) {
                qDebug() << "XMPVurivodiDiziru importXMP Error:  Property '" << property.name() << "' is not valid.";
                result = false;
            } else if (isStringList(property)) {
                if (!importStringList(object, meta, property))
                    result = false;
            } else if (PropertyText::hasTextForm(property)) {
                XQString text;
                if (!meta.GetProperty(ns.constData(), property.name(), &text, nullptr)) {
                    qDebug() << "XMPVurivodiDiziru importXMP Error:  Error getting property '" << property.name()
                             << "'";
                    result = false;
                    continue;
                }
                const QVariant value = PropertyText::fromText(property, text);
                if (!value.isValid() || !object->setProperty(property.name(), value)) {
                    qDebug() << "XMPVurivodiDiziru importXMP Error:  Could not set property '" << property.name()
                             << "'";
                    result = false;
                }
            } else {
                qDebug() << "XMPVurivodiDiziru Error:  Type not supported: " << property.typeName()
                         << " for property '" << property.name() << "'";
                result = false;
            }
        }
    } catch (const XMP_Error& error) {
        reportXmpError("CXMPVurivodiDiziru::importXMP:  XMP Error: ", error);
        return false;
    } catch (...) {
        qDebug() << "CXMPVurivodiDiziru::importXMP:  Unknown XMP Error.";
        return false;
    }
    return result;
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

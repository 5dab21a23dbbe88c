// The XMP twin of the XML property scribe: writes every stored Qt property
// of one object as a property of one namespace of an XMP packet, and reads
// them back (the slideshow keeps its settings in "slideshow.xmp" this way).
// Unlike the XML document, "objectName" is included. String lists are
// unordered arrays (bags) whose items keep the list's order; other values
// are simple properties in their text form.
// No toolkit error leaves an operation: each ends in false with a message.
#pragma once

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QMetaProperty;

class CXMPVurivodiDiziru : public QObject
{
    Q_OBJECT

public:
    // Registers the namespace base + name + "/1.0/" under the prefix (the
    // name when the prefix is empty); the prefix the toolkit really gave is
    // kept.
    CXMPVurivodiDiziru(const QString& namespaceName, const QString& prefix);

    bool exportXMP(QObject* object, TXMPMeta<XQString>& meta);
    bool importXMP(QObject* object, TXMPMeta<XQString>& meta);
    // Appends the items to the bag named like the property; items
    // already there stay in front, so the scribe is meant for fresh packets.
    bool exportStringList(QObject* object, TXMPMeta<XQString>& meta, const QMetaProperty& property,
                          const QStringList& list);
    // An absent array clears the list; a property that is no array fails
    // and leaves the list as it was.
    bool importStringList(QObject* object, TXMPMeta<XQString>& meta, const QMetaProperty& property);

    QString namespaceUri() const { return m_namespaceUri; }
    QString prefix() const { return m_prefix; }

private:
    // Calls onList or onText for each stored property, reports invalid values
    // and types without a text form, and turns toolkit errors into false.
    bool walkProperties(QObject* object, const char* operation,
                        const std::function<bool(const QMetaProperty&)>& onList,
                        const std::function<bool(const QMetaProperty&, const QVariant&)>& onText);

    QString m_namespaceUri;
    QString m_namespaceName;
    QString m_prefix;
};

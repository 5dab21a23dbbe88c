#include "core/scribe/CXMLVurivodiDiziru.h"

#include "core/files/BoundedRead.h"
#include "core/scribe/MetaPropertyKinds.h"
#include "core/base/Namespaces.h"
#include "core/scribe/CTreeObjectFactory.h"
#include "core/scribe/ITreeObject.h"
#include "core/scribe/PropertyText.h"

#include <QDebug>
#include <QDomImplementation>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSaveFile>
#include <QString>
#include <QStringRef>
#include <QVector>
#include <QXmlStreamWriter>

#include <cstring>

namespace {

const QString kDocumentType = QStringLiteral("VurivodiDiziru");
const char* const kObjectName = "objectName";

// The bounds every document read is held to before a DOM is built.
bounded::XmlLimits scribeDocumentLimits()
{
    bounded::XmlLimits limits;
    // The root, the deepest object allowed, a string list and its items:
    // anything deeper is refused before a tree is built, so the object-level
    // limit still reports documents just past it.
    limits.maxDepth = CXMLVurivodiDiziru::kMaxImportDepth + 8;
    return limits;
}

// One object as exportObject makes its element: the stored properties as
// attributes, then each non-empty string list, then the tree children.
bool writeObject(QXmlStreamWriter& writer, const QObject* object)
{
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    writer.writeStartElement(QString::fromLatin1(meta->className()));
    bool result = true;
    QVector<QPair<const char*, QStringList>> lists;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored(object) || std::strcmp(property.name(), kObjectName) == 0)
            continue;
        const QVariant value = object->property(property.name());
        if (!value.isValid()) {
            qDebug() << "XMLVurivodiDiziru exportXML Error:  Property '" << property.name() << "' is not valid.";
            result = false;
        } else if (isStringListProperty(property)) {
            const QStringList list = value.toStringList();
            if (!list.isEmpty())
                lists.append({property.name(), list});
        } else if (!PropertyText::hasTextForm(property)) {
            qDebug() << "XMLVurivodiDiziru Error:  Type not supported: " << property.typeName() << " for property '"
                     << property.name() << "'";
            result = false;
        } else {
            writer.writeAttribute(QString::fromLatin1(property.name()), PropertyText::toText(property, value));
        }
    }
    for (const auto& list : qAsConst(lists)) {
        writer.writeStartElement(QStringLiteral("StringList"));
        writer.writeAttribute(QStringLiteral("name"), QString::fromLatin1(list.first));
        for (const QString& item : list.second)
            writer.writeTextElement(QStringLiteral("li"), item);
        writer.writeEndElement();
    }
    if (const auto* node = qobject_cast<const ITreeObject*>(object)) {
        for (int i = 0; i < node->childCount(); ++i) {
            if (!writeObject(writer, node->child(i)))
                result = false;
        }
    }
    writer.writeEndElement();
    return result;
}

} // namespace

CXMLVurivodiDiziru::CXMLVurivodiDiziru(QDomDocument* document)
    : m_document(document), m_ownsDocument(document == nullptr)
{
    if (!m_document) {
        QDomImplementation implementation;
        m_document = new QDomDocument(implementation.createDocumentType(kDocumentType, QString(), QString()));
    }
}

CXMLVurivodiDiziru::~CXMLVurivodiDiziru()
{
    if (m_ownsDocument)
        delete m_document;
}

QString CXMLVurivodiDiziru::namespaceUri()
{
    // The base ends in a slash already: two slashes stand before the word,
    // as every document written so far has them.
    return QStringLiteral(ZANDREL_NAMESPACE_BASE "/VurivodiDiziru/");
}

QDomDocument* CXMLVurivodiDiziru::domDocument()
{
    return m_document;
}

QDomElement CXMLVurivodiDiziru::beginExport()
{
    QDomElement root = m_document->createElementNS(namespaceUri(), kDocumentType);
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1"));
    m_document->appendChild(root);
    return root;
}

bool CXMLVurivodiDiziru::beginImport(QDomElement& root)
{
    root = m_document->documentElement();
    if (m_document->doctype().name() != kDocumentType)
        return false;
    bool ok = false;
    const int version = root.attribute(QStringLiteral("version")).toInt(&ok, 10);
    return ok && version == 1;
}

bool CXMLVurivodiDiziru::exportXML(const QObject* object)
{
    QDomElement root = beginExport();
    return exportObject(object, root);
}

bool CXMLVurivodiDiziru::exportXML(const QList<QObject*>& objects)
{
    QDomElement root = beginExport();
    for (const QObject* object : objects) {
        if (!exportObject(object, root))
            return false;
    }
    return true;
}

bool CXMLVurivodiDiziru::importXML(QObject* object)
{
    if (!object)
        return false;
    QDomElement root;
    if (!beginImport(root))
        return false;
    QDomElement element = root.firstChildElement();
    if (element.isNull() || element.tagName() != QLatin1String(object->metaObject()->className()))
        return false;
    return importObject(object, element);
}

bool CXMLVurivodiDiziru::importXML(QList<QObject*>& objects, QObject* (*factory)())
{
    QDomElement root;
    if (!beginImport(root))
        return false;
    for (QDomElement element = root.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        QObject* object = factory ? factory() : nullptr;
        if (!object)
            continue;
        if (element.tagName() != QLatin1String(object->metaObject()->className())) {
            delete object;
            continue;
        }
        if (!importObject(object, element)) {
            delete object;
            return false;
        }
        objects.append(object);
    }
    return true;
}

bool CXMLVurivodiDiziru::exportObject(const QObject* object, QDomElement& parent)
{
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    QDomElement element = m_document->createElement(QString::fromLatin1(meta->className()));
    parent.appendChild(element);

    bool result = true;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored(object) || std::strcmp(property.name(), kObjectName) == 0)
            continue;
        const QVariant value = object->property(property.name());
        if (!value.isValid()) {
            qDebug() << "XMLVurivodiDiziru exportXML Error:  Property '" << property.name() << "' is not valid.";
            result = false;
        } else if (isStringListProperty(property)) {
            exportStringList(element, property, value.toStringList());
        } else if (!PropertyText::hasTextForm(property)) {
            qDebug() << "XMLVurivodiDiziru Error:  Type not supported: " << property.typeName() << " for property '"
                     << property.name() << "'";
            result = false;
        } else {
            element.setAttribute(QString::fromLatin1(property.name()), PropertyText::toText(property, value));
        }
    }

    if (const auto* node = qobject_cast<const ITreeObject*>(object)) {
        for (int i = 0; i < node->childCount(); ++i) {
            if (!exportObject(node->child(i), element))
                result = false;
        }
    }
    return result;
}

bool CXMLVurivodiDiziru::exportStringList(QDomElement& element, const QMetaProperty& property,
                                          const QStringList& list)
{
    if (list.isEmpty())
        return true;
    QDomElement listElement = m_document->createElement(QStringLiteral("StringList"));
    listElement.setAttribute(QStringLiteral("name"), QString::fromLatin1(property.name()));
    for (const QString& item : list) {
        QDomElement li = m_document->createElement(QStringLiteral("li"));
        li.appendChild(m_document->createTextNode(item));
        listElement.appendChild(li);
    }
    element.appendChild(listElement);
    return true;
}

bool CXMLVurivodiDiziru::importObject(QObject* object, QDomElement& element)
{
    return importObjectAt(object, element, 0);
}

bool CXMLVurivodiDiziru::importObjectAt(QObject* object, QDomElement& element, int depth)
{
    if (!object)
        return false;
    if (depth >= kMaxImportDepth) {
        qDebug() << "XMLVurivodiDiziru importXML Error:  Nested deeper than" << kMaxImportDepth << "levels";
        return false;
    }
    const QMetaObject* meta = object->metaObject();
    bool result = true;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored(object) || !property.isWritable() || std::strcmp(property.name(), kObjectName) == 0)
            continue;
        const QVariant current = object->property(property.name());
        if (!current.isValid()) {
            qDebug() << "XMLVurivodiDiziru importXML Error:  Property '" << property.name() << "' is not valid.";
            result = false;
        } else if (isStringListProperty(property)) {
            if (!importStringList(object, element, property))
                result = false;
        } else if (PropertyText::hasTextForm(property)) {
            const QString name = QString::fromLatin1(property.name());
            if (!element.hasAttribute(name)) {
                qDebug() << "XMLVurivodiDiziru importXML Warning:  Missing property '" << property.name() << "'";
                continue;
            }
            const QVariant value = PropertyText::fromText(property, element.attribute(name));
            if (!value.isValid() || !object->setProperty(property.name(), value)) {
                qDebug() << "XMLVurivodiDiziru importXML Error:  Could not set property '" << property.name() << "'";
                result = false;
            }
        } else {
            qDebug() << "XMLVurivodiDiziru Error:  Type not supported: " << property.typeName() << " for property '"
                     << property.name() << "'";
            result = false;
        }
    }

    auto* node = qobject_cast<ITreeObject*>(object);
    if (!node || !element.hasChildNodes() || !result)
        return result;
    const QString className = QString::fromLatin1(meta->className());
    for (QDomElement childElement = element.firstChildElement(className); !childElement.isNull();
         childElement = childElement.nextSiblingElement(className)) {
        ITreeObject* child = CTreeObjectFactory::create(node);
        if (!child)
            return false;
        if (!importObjectAt(child, childElement, depth + 1)) {
            delete child;
            return false;
        }
        node->addChild(child, -1);
    }
    return true;
}

bool CXMLVurivodiDiziru::importStringList(QObject* object, QDomElement& element, const QMetaProperty& property)
{
    const QString name = QString::fromLatin1(property.name());
    QStringList list;
    for (QDomElement listElement = element.firstChildElement(QStringLiteral("StringList")); !listElement.isNull();
         listElement = listElement.nextSiblingElement(QStringLiteral("StringList"))) {
        if (listElement.attribute(QStringLiteral("name")) != name)
            continue;
        for (QDomElement li = listElement.firstChildElement(QStringLiteral("li")); !li.isNull();
             li = li.nextSiblingElement(QStringLiteral("li"))) {
            const QString item = li.text();
            if (!item.isEmpty())
                list.append(item);
        }
        break;
    }
    if (!object->setProperty(property.name(), list)) {
        qDebug() << "CXMLVurivodiDiziru importStringList Error:  Could not set property '" << property.name() << "'";
        return false;
    }
    return true;
}

bool CXMLVurivodiDiziru::saveDocument(const QString& path)
{
    // The document's text in UTF-8, which holds every character: written
    // whole, without a per-character check of an encoder.
    return saveText(path, m_document->toByteArray(4));
}

bool CXMLVurivodiDiziru::documentText(const QList<const QObject*>& objects, QByteArray* text)
{
    // Written as text and made UTF-8 at once: a writer on bytes encodes each
    // chunk through a text codec.
    QString written;
    QXmlStreamWriter writer(&written);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeDTD(QStringLiteral("<!DOCTYPE ") + kDocumentType + QLatin1Char('>'));
    writer.writeStartElement(kDocumentType);
    writer.writeDefaultNamespace(namespaceUri());
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    bool result = true;
    for (const QObject* object : objects) {
        // exportXML stops at the first object that fails.
        if (!writeObject(writer, object)) {
            result = false;
            break;
        }
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer sets the type apart from nothing before it with a line
    // break that the DOM's text does not have.
    const int start = written.startsWith(QLatin1Char('\n')) ? 1 : 0;
    *text = QStringRef(&written, start, written.size() - start).toUtf8();
    return result && !writer.hasError();
}

bool CXMLVurivodiDiziru::saveText(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool CXMLVurivodiDiziru::parse(const QByteArray& bytes, const QString& context)
{
    QString error;
    QDomDocument parsed;
    if (!bounded::parseXml(bytes, scribeDocumentLimits(), &parsed, &error, true)) {
        qDebug().noquote() << context << error;
        return false;
    }
    *m_document = parsed;
    return true;
}

bool CXMLVurivodiDiziru::loadDocument(QIODevice* device)
{
    if (!device || !device->open(QIODevice::ReadOnly))
        return false;
    const QString context = QStringLiteral("CXMLVurivodiDiziru::loadDocument - Error reading:");
    QByteArray bytes;
    QString error;
    const bool read = bounded::readDevice(device, scribeDocumentLimits().maxBytes, &bytes, &error);
    device->close();
    if (!read) {
        qDebug().noquote() << context << error;
        return false;
    }
    return parse(bytes, context);
}

bool CXMLVurivodiDiziru::loadDocument(const QString& path)
{
    // A file that is not there (a first run) is no error to report.
    if (!QFileInfo::exists(path))
        return false;
    const QString context = QStringLiteral("CXMLVurivodiDiziru::loadDocument - Error reading:");
    QByteArray bytes;
    QString error;
    bool ok = bounded::readRegularFile(path, scribeDocumentLimits().maxBytes, &bytes, &error);
    if (!ok)
        qDebug().noquote() << context << error;
    else
        ok = parse(bytes, context);
    if (!ok)
        qDebug() << "  " << path;
    return ok;
}

QByteArray CXMLVurivodiDiziru::toByteArray(int indent)
{
    return m_document->toByteArray(indent);
}

bool CXMLVurivodiDiziru::fromByteArray(const QByteArray& bytes)
{
    return parse(bytes, QStringLiteral("CXMLVurivodiDiziru::fromByteArray - Error reading byte array:"));
}

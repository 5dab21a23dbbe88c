#include "app/base/XMLArchive.h"

#include <QtGlobal>

SerializationException::SerializationException(QString const& message)
    : std::runtime_error(message.toLocal8Bit().toStdString())
{
}

XMLArchive::XMLArchive(QDomDocument const& document, QDomElement const& parent)
    : m_document(document), m_parent(parent)
{
    reset();
}

bool XMLArchive::isValid() const
{
    return !m_current.isNull() && !m_document.isNull();
}

void XMLArchive::reset()
{
    if (m_parent.isNull())
        m_current = m_document;
    else
        m_current = m_parent;
}

QDomElement XMLArchive::createElement(QString const& name, QString const& namespaceURI)
{
    return namespaceURI.isNull() ? m_document.createElement(name) : m_document.createElementNS(namespaceURI, name);
}

QDomText XMLArchive::createText(QString const& text)
{
    return m_document.createTextNode(text);
}

QDomElement XMLArchive::childElement(QString const& name) const
{
    return m_current.isNull() ? QDomElement() : m_current.firstChildElement(name);
}

void XMLArchive::writeValue(QDomElement& element, int value)
{
    element.appendChild(createText(QString::number(value)));
}

void XMLArchive::readValue(QDomElement const& element, int& value) const
{
    bool ok = false;
    const int read = element.isNull() ? 0 : element.text().toInt(&ok, 10);
    value = ok ? read : 0;
}

bounded::XmlLimits XMLArchiveLocator::defaultLimits()
{
    bounded::XmlLimits limits;
    limits.maxBytes = 1024 * 1024;
    limits.maxDepth = 32;
    limits.maxElements = 16384;
    return limits;
}

XMLArchiveLocator::XMLArchiveLocator(bounded::XmlLimits const& limits) : m_limits(limits) {}

XMLArchiveLocator::~XMLArchiveLocator() = default;

QDomDocument XMLArchiveLocator::loadDocument(QString const& path)
{
    QDomDocument document;
    QString reason;
    if (!bounded::parseXmlFile(path, m_limits, &document, &reason)) {
        qWarning("XMLArchiveLocator::loadDocument: %s refused: %s", qUtf8Printable(path), qUtf8Printable(reason));
        return QDomDocument();
    }
    return document;
}

QDomElement XMLArchiveLocator::locateBy(QDomDocument const& /*document*/)
{
    return QDomElement();
}

XMLArchive XMLArchiveLocator::locate(QString const& path)
{
    const QDomDocument document = loadDocument(path);
    return XMLArchive(document, locateBy(document));
}

XMLArchiveBuilder::~XMLArchiveBuilder() = default;

QDomDocument XMLArchiveBuilder::buildDocument()
{
    return QDomDocument();
}

QDomElement XMLArchiveBuilder::buildArchiveParentNode(QDomDocument& /*document*/)
{
    return QDomElement();
}

XMLArchive XMLArchiveBuilder::build()
{
    QDomDocument document = buildDocument();
    const QDomElement parent = buildArchiveParentNode(document);
    return XMLArchive(document, parent);
}

// A small XML archive: named values become child elements of the current
// node. Records serialise themselves through their own << (read) and >>
// (write) operators over the archive, each field through a DataContract, so
// nesting a record nests its elements.
#pragma once

#include "app/base/DataContract.h"

#include "core/files/BoundedRead.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>

#include <stdexcept>
#include <type_traits>

class SerializationException : public std::runtime_error
{
public:
    explicit SerializationException(QString const& message);
};

class XMLArchive
{
public:
    // The current node starts at `parent`, or at the document when `parent`
    // is null. Copies share the DOM.
    XMLArchive(QDomDocument const& document, QDomElement const& parent);

    bool isValid() const;
    void reset();

    QDomElement createElement(QString const& name, QString const& namespaceURI);
    QDomText createText(QString const& text);

    QDomDocument const& document() const { return m_document; }
    QDomNode const& currentNode() const { return m_current; }

    // Writes one value as a new child element of the current node.
    template <typename T>
    XMLArchive& operator<<(DataContract<DataContractConstants::Default, T> const& contract)
    {
        if (!isValid())
            throw std::logic_error("invalid XML archive");
        DataContractAttributes const& attributes = contract.attributes();
        QDomElement element = createElement(attributes.m_name, attributes.m_namespace);
        m_current.appendChild(element);
        writeValue(element, contract.value());
        return *this;
    }

    // Reads one value from the first child element of that name; a missing
    // optional int reads 0, a missing optional record reads all its fields
    // from nothing (0).
    template <typename T>
    XMLArchive& operator>>(DataContract<DataContractConstants::Default, T&> const& contract)
    {
        DataContractAttributes const& attributes = contract.attributes();
        const QDomElement element = childElement(attributes.m_name);
        if (element.isNull() && attributes.isRequired())
            throw SerializationException(attributes.m_name + QStringLiteral(": is required when deserializing"));
        readValue(element, contract.value());
        return *this;
    }

private:
    QDomElement childElement(QString const& name) const;

    void writeValue(QDomElement& element, int value);
    void readValue(QDomElement const& element, int& value) const;

    template <typename Record, typename = std::enable_if_t<std::is_class<Record>::value>>
    void writeValue(QDomElement& element, Record const& record)
    {
        const QDomNode previous = m_current;
        m_current = element;
        record >> *this;
        m_current = previous;
    }

    template <typename Record, typename = std::enable_if_t<std::is_class<Record>::value>>
    void readValue(QDomElement const& element, Record& record)
    {
        const QDomNode previous = m_current;
        m_current = element;
        record << *this;
        m_current = previous;
    }

    QDomDocument m_document;
    QDomElement m_parent;
    QDomNode m_current;
};

// Finds the archive inside an existing file.
class XMLArchiveLocator
{
public:
    // Archives are small records: a file beyond these bounds is no archive
    // this program wrote.
    static bounded::XmlLimits defaultLimits();

    explicit XMLArchiveLocator(bounded::XmlLimits const& limits = defaultLimits());
    virtual ~XMLArchiveLocator();

    // The file's document, read within the locator's limits. Empty when the
    // file cannot be opened, is no regular file, is not well-formed XML or
    // exceeds a limit; the reason is logged.
    virtual QDomDocument loadDocument(QString const& path);
    virtual QDomElement locateBy(QDomDocument const& document);

    XMLArchive locate(QString const& path);

    bounded::XmlLimits const& limits() const { return m_limits; }

private:
    bounded::XmlLimits m_limits;
};

// Creates the document and parent element of a new archive.
class XMLArchiveBuilder
{
public:
    virtual ~XMLArchiveBuilder();

    virtual QDomDocument buildDocument();
    virtual QDomElement buildArchiveParentNode(QDomDocument& document);

    XMLArchive build();
};

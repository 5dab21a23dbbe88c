// A parsed XML document as text that does not depend on attribute order, for
// tests comparing documents that different writers made: the document type,
// then each element with its namespace, its attributes sorted, and its text
// and child elements in order. "unparsed" for bytes that do not parse.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QString>
#include <QStringList>

namespace xmlcanonical {

inline QString nodeText(const QDomNode& node)
{
    if (node.isText())
        return QStringLiteral("\"") + node.nodeValue() + QLatin1Char('"');
    const QDomElement element = node.toElement();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes.append(map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue());
    attributes.sort();
    QString text = element.namespaceURI() + QLatin1Char('|') + element.tagName() + QLatin1Char('[')
                   + attributes.join(QLatin1Char(',')) + QLatin1Char(']');
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        text += QLatin1Char('(') + nodeText(child) + QLatin1Char(')');
    return text;
}

inline QString text(const QByteArray& bytes)
{
    QDomDocument parsed;
    if (!parsed.setContent(bytes, true))
        return QStringLiteral("unparsed");
    return parsed.doctype().name() + QLatin1Char('/') + nodeText(parsed.documentElement());
}

} // namespace xmlcanonical

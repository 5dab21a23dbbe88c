#include "core/files/BoundedXmp.h"

#include "core/files/BoundedRead.h"

#include <QDebug>
#include <QFileInfo>
#include <QVector>
#include <QXmlStreamReader>

namespace boundedxmp {

namespace {

thread_local RefusalScope* t_boundedXmpScope = nullptr;

bool isRdfContainer(const QXmlStreamReader& reader)
{
    static const QString rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    if (reader.namespaceUri() != rdf)
        return false;
    const QStringRef name = reader.name();
    return name == QLatin1String("Bag") || name == QLatin1String("Seq") || name == QLatin1String("Alt");
}

} // namespace

const Limits& defaultLimits()
{
    static const Limits limits;
    return limits;
}

bool check(const QByteArray& packet, const Limits& limits, QString* reason)
{
    if (packet.size() > limits.maxBytes) {
        *reason = QStringLiteral("%1 bytes, more than %2").arg(packet.size()).arg(limits.maxBytes);
        return false;
    }
    QXmlStreamReader reader(packet);
    // Item counts of the open elements; -1 for elements that are no array.
    QVector<int> items;
    qint64 elements = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!bounded::admitsToken(reader, reason))
            return false;
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            if (!items.isEmpty() && items.last() >= 0 && ++items.last() > limits.maxArrayItems) {
                *reason = QStringLiteral("an array of more than %1 items").arg(limits.maxArrayItems);
                return false;
            }
            if (items.size() + 1 > limits.maxDepth) {
                *reason = QStringLiteral("nested deeper than %1 elements").arg(limits.maxDepth);
                return false;
            }
            if (++elements > limits.maxElements) {
                *reason = QStringLiteral("more than %1 elements").arg(limits.maxElements);
                return false;
            }
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.value().size() * 2 > limits.maxValueBytes) {
                    *reason = QStringLiteral("a value longer than %1 bytes").arg(limits.maxValueBytes);
                    return false;
                }
            }
            items.append(isRdfContainer(reader) ? 0 : -1);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!items.isEmpty())
                items.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // UTF-16 units: at most twice the bytes they came from.
            if (reader.text().size() * 2 > limits.maxValueBytes) {
                *reason = QStringLiteral("a value longer than %1 bytes").arg(limits.maxValueBytes);
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

bool readSidecar(const QString& path, const Limits& limits, QByteArray* bytes, QString* reason, bool* refused)
{
    *refused = false;
    QString error;
    if (!bounded::readRegularFile(path, limits.maxBytes, bytes, &error)) {
        *refused = error.startsWith(QLatin1String("larger than")) || error == QLatin1String("not a regular file");
        *reason = error;
        return false;
    }
    if (!check(*bytes, limits, reason)) {
        bytes->clear();
        *refused = true;
        return false;
    }
    return true;
}

void noteRefused(const char* operation, const QString& source, const QString& reason)
{
    RefusalScope* scope = t_boundedXmpScope;
    if (scope) {
        // One line per source, however often the file's steps read it: by
        // name, since an import reads a sidecar on the card and again beside
        // the image's copy.
        const QString name = QFileInfo(source).fileName();
        for (const RefusalScope::Refusal& known : scope->m_refusals) {
            if (QFileInfo(known.source).fileName() == name)
                return;
        }
        scope->m_refusals.append({source, reason});
    }
    qWarning().noquote() << QLatin1String(operation) + QStringLiteral(" - the metadata of \"") + source
            + QStringLiteral("\" is skipped: ") + reason;
}

RefusalScope::RefusalScope() : m_outer(t_boundedXmpScope)
{
    t_boundedXmpScope = this;
}

RefusalScope::~RefusalScope()
{
    t_boundedXmpScope = m_outer;
}

} // namespace boundedxmp

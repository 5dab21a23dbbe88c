#include "core/files/BoundedRead.h"

#include <QDomDocument>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <cerrno>
#include <limits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bounded {

namespace {
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString tooLarge(qint64 maxBytes)
{
    return QStringLiteral("larger than %1 bytes").arg(maxBytes);
}
} // namespace

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error)
{
    bytes->clear();
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        *error = errnoText();
        return false;
    }
    struct stat info;
    bool ok = false;
    if (::fstat(descriptor, &info) != 0)
        *error = errnoText();
    else if (!S_ISREG(info.st_mode))
        *error = QStringLiteral("not a regular file");
    else if (info.st_size > maxBytes)
        *error = tooLarge(maxBytes);
    else
        ok = true;
    if (ok) {
        // The file may grow after fstat: read up to one byte past the cap to
        // tell a file that did.
        const qint64 cap = qMin<qint64>(maxBytes + 1, std::numeric_limits<int>::max());
        bytes->resize(static_cast<int>(qMin<qint64>(info.st_size + 1, cap)));
        qint64 filled = 0;
        for (;;) {
            if (filled == bytes->size()) {
                if (filled >= cap)
                    break;
                bytes->resize(static_cast<int>(qMin<qint64>(filled * 2 + 1, cap)));
            }
            const ssize_t got = ::read(descriptor, bytes->data() + filled, static_cast<size_t>(bytes->size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = false;
                *error = errnoText();
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        if (ok && filled > maxBytes) {
            ok = false;
            *error = tooLarge(maxBytes);
        }
        bytes->resize(ok ? static_cast<int>(filled) : 0);
    }
    ::close(descriptor);
    return ok;
}

bool readDevice(QIODevice* device, qint64 maxBytes, QByteArray* bytes, QString* error)
{
    bytes->clear();
    if (!device || !device->isReadable()) {
        *error = QStringLiteral("not readable");
        return false;
    }
    *bytes = device->read(maxBytes + 1);
    if (bytes->size() > maxBytes) {
        bytes->clear();
        *error = tooLarge(maxBytes);
        return false;
    }
    return true;
}

bool admitsToken(const QXmlStreamReader& reader, QString* error)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::DTD:
        if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()
            || reader.text().contains(QLatin1Char('['))) {
            *error = QStringLiteral("a document type with declarations");
            return false;
        }
        return true;
    case QXmlStreamReader::EntityReference:
        *error = QStringLiteral("an entity reference");
        return false;
    default:
        return true;
    }
}

bool checkXml(const QByteArray& bytes, const XmlLimits& limits, QString* error)
{
    if (bytes.size() > limits.maxBytes) {
        *error = tooLarge(limits.maxBytes);
        return false;
    }
    QXmlStreamReader reader(bytes);
    // Entities are never expanded for a document that passed: any DTD with
    // declarations is refused below, and undeclared entity references are an
    // error of the reader itself.
    int depth = 0;
    qint64 elements = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!admitsToken(reader, error))
            return false;
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limits.maxDepth) {
                *error = QStringLiteral("nested deeper than %1 elements").arg(limits.maxDepth);
                return false;
            }
            if (++elements > limits.maxElements) {
                *error = QStringLiteral("more than %1 elements").arg(limits.maxElements);
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("line %1, column %2: %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return false;
    }
    return true;
}

bool parseXml(const QByteArray& bytes, const XmlLimits& limits, QDomDocument* document, QString* error,
    bool namespaceProcessing)
{
    if (!checkXml(bytes, limits, error))
        return false;
    QString message;
    int line = 0;
    int column = 0;
    QDomDocument parsed;
    if (!parsed.setContent(bytes, namespaceProcessing, &message, &line, &column)) {
        *error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
        return false;
    }
    *document = parsed;
    return true;
}

bool parseXmlFile(const QString& path, const XmlLimits& limits, QDomDocument* document, QString* error,
    bool namespaceProcessing)
{
    QByteArray bytes;
    if (!readRegularFile(path, limits.maxBytes, &bytes, error))
        return false;
    return parseXml(bytes, limits, document, error, namespaceProcessing);
}

} // namespace bounded

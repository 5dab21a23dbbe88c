// Reading what users exchange (presets, keyword lists, manifests, archives)
// within bounds fixed before a byte is parsed.
//
// A file is opened once, non-blocking, so that a FIFO or device under the
// name never stalls the caller, and only a regular file of at most the given
// size is read. XML is first walked by a streaming reader that keeps no tree:
// a document type declaration (and so any entity), too deep a nesting or too
// many elements refuse the document before a DOM parser, which recurses once
// per nesting level, ever sees it.
#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;
class QIODevice;
class QXmlStreamReader;

namespace bounded {

// Reads the regular file at `path` through one open; false with the reason
// in `error` when it cannot be opened, is not a regular file or holds more
// than `maxBytes` bytes.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error);

// Reads at most `maxBytes` from an open device; false with the reason when
// it holds more or the read fails.
bool readDevice(QIODevice* device, qint64 maxBytes, QByteArray* bytes, QString* error);

struct XmlLimits
{
    qint64 maxBytes = 16 * 1024 * 1024;
    int maxDepth = 64;
    qint64 maxElements = 1000000;
};

// The rule every bounded XML reader applies to the token `reader` just
// read: false with the reason for a document type with declarations or an
// entity reference, which could make a small document expand.
bool admitsToken(const QXmlStreamReader& reader, QString* error);

// True when `bytes` is well-formed XML within `limits` and holds no document
// type declaration with content (a bare "<!DOCTYPE name>" is allowed: the
// program's own files carry one); otherwise false with the reason.
bool checkXml(const QByteArray& bytes, const XmlLimits& limits, QString* error);

// checkXml, then the DOM of the document (namespace processing as asked).
bool parseXml(const QByteArray& bytes, const XmlLimits& limits, QDomDocument* document, QString* error,
    bool namespaceProcessing = false);

// readRegularFile with limits.maxBytes, then parseXml.
bool parseXmlFile(const QString& path, const XmlLimits& limits, QDomDocument* document, QString* error,
    bool namespaceProcessing = false);

} // namespace bounded

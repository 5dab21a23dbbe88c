// The XML property scribe: writes objects of the Qt object model into a
// "VurivodiDiziru" document and reads them back, by their stored Qt
// properties and, for tree nodes, their children. One format serves the
// keyword tree, keyword and metadata sets, drag-and-drop payloads, plug-in
// manifests and the soft-proofing profile list.
//
// Each export call appends one root element, so a scribe that is to hold one
// document serves one export call. GUI thread; a scribe is short-lived.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QIODevice;
class QMetaProperty;

class CXMLVurivodiDiziru : public QObject
{
    Q_OBJECT

public:
    // Documents from other programs arrive as drops too: deeper nesting than
    // this is refused instead of walked.
    static constexpr int kMaxImportDepth = 64;

    // Works on `document` without owning it, or makes and owns a document
    // whose type is "VurivodiDiziru".
    explicit CXMLVurivodiDiziru(QDomDocument* document = nullptr);
    ~CXMLVurivodiDiziru() override;

    virtual QDomDocument* domDocument();
    virtual bool exportXML(const QObject* object);
    virtual bool importXML(QObject* object);
    virtual bool exportXML(const QList<QObject*>& objects);
    // Makes one object per element under the root through the factory and
    // appends those read to `objects` (they are the caller's, also after a
    // failure).
    virtual bool importXML(QList<QObject*>& objects, QObject* (*factory)());
    // Replaces the file only when the whole document was written.
    virtual bool saveDocument(const QString& path);
    virtual bool loadDocument(const QString& path);
    virtual bool loadDocument(QIODevice* device);
    virtual QByteArray toByteArray(int indent);
    virtual bool fromByteArray(const QByteArray& bytes);
    virtual QDomElement beginExport();
    virtual bool beginImport(QDomElement& root);
    virtual bool exportObject(const QObject* object, QDomElement& parent);
    virtual bool importObject(QObject* object, QDomElement& element);
    virtual bool exportStringList(QDomElement& element, const QMetaProperty& property, const QStringList& list);
    virtual bool importStringList(QObject* object, QDomElement& element, const QMetaProperty& property);

    // The namespace of the root element.
    static QString namespaceUri();

    // The document that exportXML(objects) and then toByteArray(4) make,
    // written straight from the objects: the files the keyword and set
    // controllers keep are large, and a DOM built only to be written costs
    // more than the writing. False, with the same log, where exportXML would
    // be false.
    static bool documentText(const QList<const QObject*>& objects, QByteArray* text);
    // Replaces the file with `text` only when all of it was written.
    static bool saveText(const QString& path, const QByteArray& text);

private:
    bool importObjectAt(QObject* object, QDomElement& element, int depth);
    bool parse(const QByteArray& bytes, const QString& context);

    QDomDocument* m_document;
    bool m_ownsDocument;
};

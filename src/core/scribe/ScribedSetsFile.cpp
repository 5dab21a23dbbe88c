#include "core/scribe/ScribedSetsFile.h"

#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/scribe/KeptAside.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

bool ScribedSetsFile::load(const QString& file, QList<QObject*>& objects, QObject* (*factory)())
{
    CXMLVurivodiDiziru scribe;
    const bool loaded = scribe.loadDocument(file);
    QList<QObject*> read;
    if (!loaded || !scribe.importXML(read, factory)) {
        qDeleteAll(read);
        m_savedText = QByteArray();
        m_unreadable = QFileInfo::exists(file);
        if (m_unreadable)
            qDebug().noquote() << m_owner + QStringLiteral("::loadSets - Error loading sets");
        return false;
    }
    m_unreadable = false;
    objects = read;
    return true;
}

namespace {

QList<const QObject*> constObjects(const QList<QObject*>& objects)
{
    QList<const QObject*> result;
    result.reserve(objects.size());
    for (const QObject* object : objects)
        result.append(object);
    return result;
}

} // namespace

void ScribedSetsFile::remember(const QList<QObject*>& objects)
{
    if (!CXMLVurivodiDiziru::documentText(constObjects(objects), &m_savedText))
        m_savedText = QByteArray();
}

bool ScribedSetsFile::save(const QString& file, const QList<QObject*>& objects)
{
    const QString failure = m_owner + QStringLiteral("::saveSets - Error saving sets");
    QByteArray text;
    // A failed export replaces nothing: the file keeps every set.
    if (!CXMLVurivodiDiziru::documentText(constObjects(objects), &text)) {
        qDebug().noquote() << failure;
        return false;
    }
    if (!m_unreadable && !m_savedText.isNull() && text == m_savedText && QFileInfo::exists(file))
        return true;
    if (m_unreadable) {
        if (!KeptAside::keepUnreadableFile(file, m_owner + QStringLiteral("::saveSets"))) {
            qDebug().noquote() << failure;
            return false;
        }
        m_unreadable = false;
    }
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !CXMLVurivodiDiziru::saveText(file, text)) {
        qDebug().noquote() << failure;
        return false;
    }
    m_savedText = text;
    return true;
}

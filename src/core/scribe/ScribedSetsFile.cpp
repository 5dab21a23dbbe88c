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

void ScribedSetsFile::remember(const QList<QObject*>& objects)
{
    CXMLVurivodiDiziru scribe;
    m_savedText = scribe.exportXML(objects) ? scribe.toByteArray(4) : QByteArray();
}

bool ScribedSetsFile::save(const QString& file, const QList<QObject*>& objects)
{
    const QString failure = m_owner + QStringLiteral("::saveSets - Error saving sets");
    CXMLVurivodiDiziru scribe;
    // A failed export replaces nothing: the file keeps every set.
    if (!scribe.exportXML(objects)) {
        qDebug().noquote() << failure;
        return false;
    }
    const QByteArray text = scribe.toByteArray(4);
    if (!m_unreadable && !m_savedText.isNull() && text == m_savedText && QFileInfo::exists(file))
        return true;
    if (m_unreadable) {
        if (!KeptAside::keepUnreadableFile(file, m_owner + QStringLiteral("::saveSets"))) {
            qDebug().noquote() << failure;
            return false;
        }
        m_unreadable = false;
    }
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !scribe.saveDocument(file)) {
        qDebug().noquote() << failure;
        return false;
    }
    m_savedText = text;
    return true;
}

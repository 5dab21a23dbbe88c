// The string type the XMP templates are instantiated on: a QString that can
// fill itself from UTF-8 bytes and hand out its text as UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

class XQString : public QString
{
public:
    XQString() = default;
    XQString(const QString& text) : QString(text) {}
    XQString(const char* utf8) : QString(QString::fromUtf8(utf8)) {}

    XQString& operator=(const QString& text)
    {
        QString::operator=(text);
        return *this;
    }

    // Replaces the text with the UTF-8 decoding of the first length bytes.
    void assign(const char* bytes, size_t length)
    {
        QString::operator=(QString::fromUtf8(bytes, static_cast<int>(length)));
    }

    // The text as zero-terminated UTF-8; valid until the next c_str() call on
    // this object or its destruction.
    const char* c_str() const
    {
        m_utf8 = toUtf8();
        return m_utf8.constData();
    }

private:
    mutable QByteArray m_utf8;
};

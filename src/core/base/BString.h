// The program's string for paths, keys and messages that cross threads and
// reach interfaces taking null-terminated byte strings. Copies never share
// character storage with their source, and the 8-bit forms are converted once
// per change of the text, however often they are read.
#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

class BString
{
public:
    BString();
    BString(const BString& other);
    BString(const QString& text);
    BString(QString& text);
    BString(const char* ascii);
    ~BString();

    BString& operator=(const BString& other);

    // Cached conversions; the pointer stays valid until the text changes or
    // the string is destroyed. An empty text gives "", never null.
    const char* latin1() const;
    const char* local8Bit() const;

    BString upper() const;
    BString lower() const;
    BString mid(int position, int count = -1) const;

    bool contains(BString& other) const;
    bool operator<(const BString& other) const;

    int length() const;
    bool isEmpty() const;
    QString toQString() const;

    // Guards cache refreshes and reads of the text shared between threads.
    static std::mutex s_lock;

private:
    void refresh() const;

    QString* m_text;
    mutable QByteArray m_local8Bit;
    mutable QByteArray m_latin1;
    mutable bool m_stale;
};

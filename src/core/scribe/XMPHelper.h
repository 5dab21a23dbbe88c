// An XMP packet bound to one namespace, with typed reads and one write (the
// import settings travel in the program's private namespace this way).
// Every read tells whether the property exists and leaves the out value
// alone when it does not. Toolkit errors reach the caller.
#pragma once

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"

#include <QString>
#include <QVariant>

class XMPHelper : public TXMPMeta<XQString>
{
public:
    // The namespace every read and write uses; set before use.
    const char* m_namespace = nullptr;

    // Sets the simple property to the value's text form.
    void write(const QString& name, const QVariant& value);

    bool read(const QString& name, QString& value) const;
    // True when the stored text contains "true" in any letter case.
    bool read(const QString& name, bool& value) const;
    // 0 when the stored text is not a number.
    bool read(const QString& name, int& value) const;
    bool read(const QString& name, unsigned long long& value) const;
    bool read(const QString& name, float& value) const;

private:
    bool readText(const QString& name, QString& text) const;
};

#include "core/scribe/XMPHelper.h"

#include "core/scribe/PropertyText.h"

void XMPHelper::write(const QString& name, const QVariant& value)
{
    SetProperty(m_namespace, name.toLocal8Bit().constData(), PropertyText::valueText(value).toUtf8().constData());
}

bool XMPHelper::readText(const QString& name, QString& text) const
{
    XQString value;
    if (!GetProperty(m_namespace, name.toLocal8Bit().constData(), &value, nullptr))
        return false;
    text = value;
    return true;
}

bool XMPHelper::read(const QString& name, QString& value) const
{
    return readText(name, value);
}

bool XMPHelper::read(const QString& name, bool& value) const
{
    QString text;
    if (!readText(name, text))
        return false;
    value = text.contains(QLatin1String("true"), Qt::CaseInsensitive);
    return true;
}

bool XMPHelper::read(const QString& name, int& value) const
{
    QString text;
    if (!readText(name, text))
        return false;
    value = text.toInt();
    return true;
}

bool XMPHelper::read(const QString& name, unsigned long long& value) const
{
    QString text;
    if (!readText(name, text))
        return false;
    value = text.toULongLong();
    return true;
}

bool XMPHelper::read(const QString& name, float& value) const
{
    QString text;
    if (!readText(name, text))
        return false;
    value = text.toFloat();
    return true;
}

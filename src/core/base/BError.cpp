#include "core/base/BError.h"

#include <QtGlobal>

BError::BError(QString message, eType type, QString file, int line)
    : m_message(std::move(message)), m_type(type), m_file(std::move(file)), m_line(line)
{
}

BError::~BError() = default;

QString BError::errorMessage() const
{
    // Substituted one after another, each into the lowest marker still
    // present: a message holding its own marker takes a later value.
    return QStringLiteral("BError: type = %1, \"%2\" in file %3:%4")
        .arg(static_cast<int>(m_type))
        .arg(m_message)
        .arg(m_file)
        .arg(m_line);
}

void BError::printMessage() const
{
    qDebug("%s", errorMessage().toLocal8Bit().constData());
}

QString BError::message() const
{
    return m_message;
}

QString BError::file() const
{
    return m_file;
}

int BError::line() const
{
    return m_line;
}

BError::eType BError::type() const
{
    return m_type;
}

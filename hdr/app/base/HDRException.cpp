#include "app/base/HDRException.h"

HDRException::HDRException() = default;

HDRException::HDRException(QString const& message) : m_message(message), m_what(message.toLatin1()) {}

HDRException::HDRException(HDRException const& other) = default;

HDRException& HDRException::operator=(HDRException const& other) = default;

HDRException::~HDRException() = default;

const char* HDRException::what() const noexcept
{
    return m_what.constData();
}

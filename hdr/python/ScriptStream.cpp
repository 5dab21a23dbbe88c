#include "python/ScriptStream.h"

#include <QtGlobal>

void VScriptStream::outdent()
{
    Q_ASSERT(m_iIndentationLevel > 0);
    if (m_iIndentationLevel > 0)
        --m_iIndentationLevel;
}

ScriptStream::ScriptStream(std::basic_streambuf<wchar_t>* buffer, std::wstring indentation, std::wstring lineEnd)
    : m_indentation(std::move(indentation))
    , m_lineEnd(std::move(lineEnd))
    , m_buffer(buffer)
{
    Q_ASSERT(m_buffer);
}

bool ScriptStream::writeString(const std::wstring& text)
{
    const std::streamsize length = static_cast<std::streamsize>(text.size());
    if (m_buffer->sputn(text.data(), length) < length) {
        m_failed = true;
        return false;
    }
    m_column += static_cast<int>(length);
    return true;
}

bool ScriptStream::startNewLine()
{
    const bool written = writeString(m_lineEnd);
    m_column = 0;
    return written;
}

bool ScriptStream::checkLineLength(int& remaining)
{
    remaining = kMaxLineLength - m_column;
    return true;
}

bool ScriptStream::writeIndention()
{
    bool written = true;
    for (int level = 0; level < m_iIndentationLevel; ++level)
        written = writeString(m_indentation) && written;
    return written;
}

bool ScriptStream::writeDeeperIndention()
{
    indent();
    const bool written = writeIndention();
    outdent();
    return written;
}

bool ScriptStream::writeValue(const std::wstring& text)
{
    if (text.empty())
        return true;
    int remaining = 0;
    checkLineLength(remaining);
    if (remaining > 1) {
        const bool passesEnd = m_column + static_cast<int>(text.size()) > kMaxLineLength;
        const bool written = writeString(text);
        if (passesEnd) {
            startNewLine();
            writeDeeperIndention();
        }
        return written;
    }
    startNewLine();
    writeDeeperIndention();
    return writeString(text);
}

#include "python/PresetGenerator.h"

#include "python/PythonParameterValue.h"
#include "python/ScriptStream.h"

#include <QtGlobal>

#include <cstdio>
#include <exception>

PresetGenerator::PresetGenerator(std::wstring functionName, std::wstring indentation, std::wstring lineEnd)
    : m_functionName(std::move(functionName))
    , m_indentation(std::move(indentation))
    , m_lineEnd(std::move(lineEnd))
{
}

void PresetGenerator::property(const std::wstring& key, const std::wstring& text)
{
    m_properties.emplace_back(key, text);
}

bool PresetGenerator::generatePresetScript(PythonParameterRepository* root, std::basic_streambuf<wchar_t>* buffer)
{
    m_pParams = root;
    const bool written = generateToStream(buffer);
    m_pParams = nullptr;
    return written;
}

bool PresetGenerator::generateToStream(std::basic_streambuf<wchar_t>* buffer)
{
    Q_ASSERT(buffer);
    if (!buffer)
        return false;
    ScriptStream stream(buffer, m_indentation, m_lineEnd);
    m_stream = &stream;
    const bool generated = generateScript();
    Q_ASSERT(stream.indentationLevel() == 0);
    m_stream = nullptr;
    // Every piece is written even after a short write, but a file with a
    // missing piece is no preset: the caller must not keep it.
    return generated && !stream.failed();
}

bool PresetGenerator::generateScript()
{
    // Numbers are formatted by our own code, never through the C locale, so
    // no process-wide locale switch is needed while pool threads run.
    try {
        generatePrologue();
        generateScriptProperties();
        generateBody();
        generateEpilogue();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PresetGenerator::generatePrologue()
{
    bool written = m_stream->writeString(L"from ZDPApp import *");
    written = m_stream->startNewLine() && written;
    return m_stream->startNewLine() && written;
}

std::wstring PresetGenerator::escaped(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'\'') {
            result += L'\\';
            result += c;
        } else if (c == L'\n') {
            result += L"\\n";
        } else if (c == L'\r') {
            result += L"\\r";
        } else if (c == L'\t') {
            result += L"\\t";
        } else if (c >= 0 && c < 32) {
            wchar_t hex[8];
            std::swprintf(hex, 8, L"\\x%02x", static_cast<unsigned>(c));
            result += hex;
        } else {
            result += c;
        }
    }
    return result;
}

bool PresetGenerator::generateScriptProperties()
{
    bool written = m_stream->writeString(L"def ScriptProperties():");
    written = m_stream->startNewLine() && written;
    m_stream->indent();
    written = m_stream->writeIndention() && written;
    written = m_stream->writeString(L"return {") && written;
    written = m_stream->startNewLine() && written;
    m_stream->indent();
    bool first = true;
    for (const auto& property : m_properties) {
        if (!first) {
            written = m_stream->writeString(L",") && written;
            written = m_stream->startNewLine() && written;
        }
        first = false;
        written = m_stream->writeIndention() && written;
        written = m_stream->writeString(L"'" + property.first + L"': ") && written;
        written = m_stream->writeValue(L"u'" + escaped(property.second) + L"'") && written;
    }
    written = m_stream->startNewLine() && written;
    written = m_stream->writeIndention() && written;
    written = m_stream->writeString(L"}") && written;
    written = m_stream->startNewLine() && written;
    written = m_stream->startNewLine() && written;
    m_stream->outdent();
    m_stream->outdent();
    return written;
}

bool PresetGenerator::generateBody()
{
    try {
        return writepresetMethod();
    } catch (const std::exception&) {
        return false;
    }
}

bool PresetGenerator::writepresetMethod()
{
    bool written = m_stream->writeString(L"def " + m_functionName + L"():");
    written = m_stream->startNewLine() && written;
    m_stream->indent();
    written = m_stream->writeIndention() && written;
    written = m_stream->writeString(L"return ") && written;
    written = issueCommandParameters() && written;
    m_stream->outdent();
    written = m_stream->startNewLine() && written;
    return m_stream->startNewLine() && written;
}

bool PresetGenerator::issueCommandParameters()
{
    Q_ASSERT(m_pParams);
    if (!m_pParams)
        return false;
    try {
        return m_pParams->scriptWithValue(m_stream);
    } catch (const std::exception&) {
        return false;
    }
}

bool PresetGenerator::generateEpilogue()
{
    return true;
}

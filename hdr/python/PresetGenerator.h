// Writes one preset script: the module import, a properties function that
// returns the preset's texts, and the preset function that returns the
// parameter tree as a dictionary literal.
#pragma once

#include <streambuf>
#include <string>
#include <utility>
#include <vector>

class PythonParameterRepository;
class ScriptStream;

class PresetGenerator
{
public:
    PresetGenerator(std::wstring functionName, std::wstring indentation, std::wstring lineEnd);
    virtual ~PresetGenerator() = default;

    virtual void property(const std::wstring& key, const std::wstring& text);
    // False when the buffer did not take every character.
    virtual bool generatePresetScript(PythonParameterRepository* root, std::basic_streambuf<wchar_t>* buffer);
    virtual bool generateToStream(std::basic_streambuf<wchar_t>* buffer);
    virtual bool generateScript();
    virtual bool generatePrologue();
    virtual bool generateScriptProperties();
    virtual bool generateBody();
    virtual bool writepresetMethod();
    virtual bool issueCommandParameters();
    virtual bool generateEpilogue();

    // The body of a Python string literal for `text`.
    static std::wstring escaped(const std::wstring& text);

protected:
    std::wstring m_functionName;
    std::wstring m_indentation;
    std::wstring m_lineEnd;
    std::vector<std::pair<std::wstring, std::wstring>> m_properties;
    PythonParameterRepository* m_pParams = nullptr;
    ScriptStream* m_stream = nullptr;
};

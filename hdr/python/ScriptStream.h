// The output of the preset writer: a wide-character text stream that knows
// its indentation level and wraps long values onto a deeper-indented line.
#pragma once

#include <streambuf>
#include <string>

class VScriptStream
{
public:
    virtual ~VScriptStream() = default;
    // Writes `text`, wrapping as the line length asks; empty text writes nothing.
    virtual bool writeValue(const std::wstring& text) = 0;
    virtual bool writeString(const std::wstring& text) = 0;
    virtual bool startNewLine() = 0;
    virtual bool checkLineLength(int& remaining) = 0;
    virtual bool writeIndention() = 0;

    int indentationLevel() const { return m_iIndentationLevel; }
    void indent() { ++m_iIndentationLevel; }
    void outdent();

protected:
    int m_iIndentationLevel = 0;
};

class ScriptStream : public VScriptStream
{
public:
    static constexpr int kMaxLineLength = 105;

    // `buffer` is not owned and must outlive the stream.
    explicit ScriptStream(std::basic_streambuf<wchar_t>* buffer, std::wstring indentation = L"    ",
                          std::wstring lineEnd = L"\n");

    bool writeValue(const std::wstring& text) override;
    bool writeString(const std::wstring& text) override;
    bool startNewLine() override;
    bool checkLineLength(int& remaining) override;
    bool writeIndention() override;

    int column() const { return m_column; }
    // True once any write took fewer characters than offered: the text in
    // the buffer is then incomplete, whatever the later writes returned.
    bool failed() const { return m_failed; }

private:
    bool writeDeeperIndention();

    int m_column = 0;
    std::wstring m_indentation;
    std::wstring m_lineEnd;
    std::basic_streambuf<wchar_t>* m_buffer;
    bool m_failed = false;
};

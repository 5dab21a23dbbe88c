#include "engine/base/StringUtils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <unistd.h>
#include <vector>

namespace StringUtils {

std::string uni2utf(std::wstring const& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        unsigned long v = static_cast<unsigned long>(static_cast<unsigned int>(ch));
        int continuation;
        unsigned char lead;
        if (v < 0x80) {
            out.push_back(static_cast<char>(v));
            continue;
        } else if (v < 0x800) {
            continuation = 1;
            lead = 0xC0;
        } else if (v < 0x10000) {
            continuation = 2;
            lead = 0xE0;
        } else if (v < 0x200000) {
            continuation = 3;
            lead = 0xF0;
        } else if (v < 0x4000000) {
            continuation = 4;
            lead = 0xF8;
        } else {
            continuation = 5;
            lead = 0xFC;
        }
        out.push_back(static_cast<char>(lead | (v >> (6 * continuation))));
        for (int i = continuation - 1; i >= 0; --i)
            out.push_back(static_cast<char>(0x80 | ((v >> (6 * i)) & 0x3F)));
    }
    return out;
}

namespace {
// The user's environment locale for the calling thread only, restored when
// the conversion ends: a process-wide setlocale would change the number
// formats of every other thread in the middle of their work.
class ThreadLocale
{
public:
    ThreadLocale()
    {
        m_locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        if (m_locale == static_cast<locale_t>(0))
            m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (m_locale != static_cast<locale_t>(0))
            m_previous = uselocale(m_locale);
    }
    ~ThreadLocale()
    {
        if (m_locale != static_cast<locale_t>(0)) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    ThreadLocale(ThreadLocale const&) = delete;
    ThreadLocale& operator=(ThreadLocale const&) = delete;

private:
    locale_t m_locale = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};
} // namespace

std::string w2c(std::wstring const& text)
{
    ThreadLocale scope;
    std::vector<char> buffer(2 * text.size() + 1, '\0');
    std::mbstate_t state{};
    wchar_t const* source = text.c_str();
    size_t written = wcsrtombs(buffer.data(), &source, buffer.size() - 1, &state);
    if (written == static_cast<size_t>(-1))
        written = std::strlen(buffer.data());
    return std::string(buffer.data(), written);
}

std::wstring c2w(std::string const& text)
{
    ThreadLocale scope;
    std::vector<wchar_t> buffer(text.size() + 1, L'\0');
    std::mbstate_t state{};
    char const* source = text.c_str();
    size_t written = mbsrtowcs(buffer.data(), &source, buffer.size() - 1, &state);
    if (written == static_cast<size_t>(-1))
        written = std::wcslen(buffer.data());
    return std::wstring(buffer.data(), written);
}

std::wstring ltow(long value)
{
    wchar_t buffer[11];
    int n = std::swprintf(buffer, 11, L"%ld", value);
    if (n < 0)
        buffer[10] = L'\0';
    return std::wstring(buffer);
}

} // namespace StringUtils

namespace FileUtils {

FILE* wfopen(std::wstring const& path, std::wstring const& mode)
{
    return std::fopen(StringUtils::uni2utf(path).c_str(), StringUtils::uni2utf(mode).c_str());
}

int waccess(std::wstring const& path, int mode)
{
    return ::access(StringUtils::uni2utf(path).c_str(), mode);
}

} // namespace FileUtils

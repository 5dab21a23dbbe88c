// Conversions between wide strings (wchar_t, 32-bit code points) and 8-bit
// strings, and C file access by a wide path. File names travel as wide
// strings wherever they reach C file functions.
#pragma once

#include <cstdio>
#include <string>

namespace StringUtils {
// UTF-8 in the original six-byte scheme: every value is encoded, nothing is
// validated or rejected.
std::string uni2utf(std::wstring const& text);
// Locale-encoded text under the user's environment locale. The conversion
// uses a locale of its own for the calling thread only, so pool threads may
// convert side by side. At most 2n bytes for n wide characters (longer
// results are cut); unconvertible text gives what was converted before it.
std::string w2c(std::wstring const& text);
// At most n wide characters for n bytes.
std::wstring c2w(std::string const& text);
// "%ld" into 11 wide characters: text longer than 10 characters is cut.
std::wstring ltow(long value);
} // namespace StringUtils

namespace FileUtils {
// fopen/access on the UTF-8 form of the path: null / -1 when they fail.
FILE* wfopen(std::wstring const& path, std::wstring const& mode);
int waccess(std::wstring const& path, int mode);
} // namespace FileUtils

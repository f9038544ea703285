// Text helpers shared by the helper: UTF-8 checks, Windows command-line quoting and, on Windows, UTF-16 conversion.
#pragma once

#include <string>
#include <string_view>

namespace korvel::helper {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// The text with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

// One argument quoted by the Windows command-line rules: unchanged unless it is empty or holds a space, tab, line
// feed, vertical tab or double quote; then enclosed in double quotes, inner quotes escaped and the backslashes
// before them (and before the closing quote) doubled.
std::string quoteWindowsArgument(std::string_view argument);

#ifdef _WIN32
std::wstring widen(std::string_view utf8);
// Characters that cannot be converted (unpaired surrogates) become U+FFFD.
std::string narrow(std::wstring_view utf16);
#endif

} // namespace korvel::helper

// Text rules shared by every reader of outside text. Texts are byte strings
// in the system code page and are never converted here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// Removes every byte of value 0x20 or below from both ends. Bytes above 0x7F
// (multi-byte characters, a full-width blank) stay.
std::string Trim(std::string_view text);

// Maps only 'a'..'z' onto 'A'..'Z'; every other byte stays as it is.
std::string UpperAscii(std::string_view text);
char UpperAscii(char c);

// The text after the first '=', trimmed; the whole text trimmed when it holds no '='.
std::string ValueAfterEquals(std::string_view text);

// Text to a signed 32-bit integer: leading 0x20 blanks skipped, then an
// optional sign with decimal digits, or one of "$", "x", "X", "0x", "0X" with
// at most 32 bits of hex digits taken as a two's-complement pattern. Nothing
// may follow. Throws ConvertError with the text on anything else.
std::int32_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, std::int32_t& value);

// Replaces each "%s" in order with the next argument, the bytes unchanged.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

// Case-insensitive comparison of ASCII letters, other bytes exact.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

bool StartsWith(std::string_view text, std::string_view prefix);

} // namespace platform

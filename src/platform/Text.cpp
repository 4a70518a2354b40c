/*
 * Implements the byte-level text helpers: trimming, ASCII upper-casing, the value after '=',
 * integer parsing, "%s" formatting and prefix and case-blind comparisons. Nothing here looks past
 * ASCII, so multi-byte characters pass through untouched.
 */
#include "platform/Text.h"

#include "platform/Errors.h"

namespace platform {

namespace {
// Control bytes count as blanks too, not only the space.
bool IsTrimmed(unsigned char c) { return c <= 0x20; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmed(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsTrimmed(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result) c = UpperAscii(c);
    return result;
}

std::string ValueAfterEquals(std::string_view text)
{
    const size_t eq = text.find('=');
    // Only the first '=' splits the text, so "a=b=c" gives "b=c".
    return Trim(eq == std::string_view::npos ? text : text.substr(eq + 1));
}

bool TryStrToInt(std::string_view text, std::int32_t& value)
{
    // Only the space is skipped before the number; a leading tab makes the text invalid.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string_view rest = text.substr(i);
    if (rest.empty()) return false;

    size_t hexStart = 0;
    // A hex prefix allows no sign, so "-$1" fails on the '$' as a non-digit.
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        hexStart = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hexStart = 2;
    }
    if (hexStart != 0) {
        std::string_view digits = rest.substr(hexStart);
        if (digits.empty()) return false;
        std::uint64_t bits = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) return false;
            bits = bits * 16 + static_cast<unsigned>(d);
            // The limit is checked per digit, so leading zeros are allowed: "$00000000FF" is 255
            // and "$FFFFFFFF" is -1.
            if (bits > 0xFFFFFFFFull) return false;
        }
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        return true;
    }

    bool negative = false;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return false;
    std::int64_t magnitude = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        // One past INT32_MAX is let through so that "-2147483648" parses; the positive case is
        // refused below.
        if (magnitude > 2147483648LL) return false;
    }
    if (!negative && magnitude > 2147483647LL) return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value = 0;
    // ConvertError carries the text as given, untrimmed.
    if (!TryStrToInt(text, value)) throw ConvertError(std::string(text));
    return value;
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string result;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A "%s" with no argument left, and a lone trailing '%', are copied as they are.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
            result.append(*arg++);
            ++i;
        } else {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// substr clamps to the text's length, so a prefix longer than the text compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

} // namespace platform

// Text rules: integer conversion, trimming, upper-casing, the value after
// "=", the string list's index error and the error report's full stop.
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/StringList.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

// One table row: the input, whether conversion succeeds, and the value expected when it does.
struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

class IntegerConversion : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerConversion, FollowsTheConversionRules)
{
    const IntCase& c = GetParam();
    // The preset is overwritten on success; on failure the value is not checked.
    std::int32_t value = 12345;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
        // StrToInt has to throw ConvertError quoting the input, never return a value.
        try {
            StrToInt(c.text);
            FAIL() << "no error for " << c.text;
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + c.text + "' は整数ではありません");
        }
    }
}

// Decimals take a sign and leading spaces but no trailing or tab blanks and fail past 32 bits; hex
// ($, x, X, 0x) wraps instead, so $FFFFFFFF is -1, and fails only above 32 bits, while leading
// zeros such as in $000000001 are allowed.
INSTANTIATE_TEST_SUITE_P(Table, IntegerConversion,
    ::testing::Values(
        IntCase{"0", true, 0}, IntCase{"5", true, 5}, IntCase{"05", true, 5}, IntCase{"+7", true, 7},
        IntCase{"-1", true, -1}, IntCase{"   42", true, 42}, IntCase{"2147483647", true, 2147483647},
        IntCase{"-2147483648", true, INT32_MIN}, IntCase{"2147483648", false, 0},
        IntCase{"-2147483649", false, 0}, IntCase{"99999999999999999999", false, 0},
        IntCase{"$A", true, 10}, IntCase{"$3E8", true, 1000}, IntCase{"x10", true, 16}, IntCase{"X1f", true, 31},
        IntCase{"0x10", true, 16}, IntCase{"0XfF", true, 255}, IntCase{"$FFFFFFFF", true, -1},
        IntCase{"0x80000000", true, INT32_MIN}, IntCase{"$100000000", false, 0},
        IntCase{"$000000001", true, 1},
        IntCase{"", false, 0}, IntCase{" ", false, 0}, IntCase{"5 ", false, 0}, IntCase{"\t5", false, 0},
        IntCase{"1.5", false, 0}, IntCase{"12abc", false, 0}, IntCase{"-$A", false, 0}, IntCase{"+0x1", false, 0},
        IntCase{"$", false, 0}, IntCase{"0x", false, 0}, IntCase{"-", false, 0}, IntCase{"+", false, 0},
        IntCase{"True", false, 0}, IntCase{"$G", false, 0}, IntCase{"１", false, 0}));

// Every byte up to space counts as blank, controls 0x01 and 0x1F included, while the bytes of
// U+3000 and the Shift-JIS blank stay.
TEST(Trim, RemovesBlanksAndControlsButNotFullWidthBlanks)
{
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f "), "a b");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xe3\x80\x80x\xe3\x80\x80"), "\xe3\x80\x80x\xe3\x80\x80"); // U+3000 stays
    EXPECT_EQ(Trim("\x81\x40x"), "\x81\x40x");                                 // Shift-JIS blank stays
}

// Only a to z are changed, byte by byte, so multi-byte letters pass through untouched.
TEST(UpperAscii, ChangesOnlyLatinLetters)
{
    EXPECT_EQ(UpperAscii("/d=abc xyz"), "/D=ABC XYZ");
    EXPECT_EQ(UpperAscii("\xc3\xa4\xef\xbd\x81"), "\xc3\xa4\xef\xbd\x81"); // ä and full-width a stay
    EXPECT_EQ(UpperAscii('q'), 'Q');
    EXPECT_EQ(UpperAscii('\x03'), '\x03');
}

// Only the first '=' splits, so "a=b.jpg" survives; without '=' the whole trimmed text is
// returned.
TEST(ValueAfterEquals, TakesTextAfterFirstEqualsTrimmed)
{
    EXPECT_EQ(ValueAfterEquals("    FileName = /p/a=b.jpg  "), "/p/a=b.jpg");
    EXPECT_EQ(ValueAfterEquals("/D=/tmp/my list.dat"), "/tmp/my list.dat");
    EXPECT_EQ(ValueAfterEquals("  AutoPlay  "), "AutoPlay");
    EXPECT_EQ(ValueAfterEquals("Title = "), "");
    EXPECT_EQ(ValueAfterEquals("="), "");
}

// Duplicates and empty strings are kept as entries, and each bad index, negative or past the end,
// is named in the error.
TEST(StringList, RefusesIndexOutsideWithTheNumberAsked)
{
    StringList list;
    list.Append("a");
    list.Append("");
    list.Append("a");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(1), "");
    for (long long bad : {-1LL, 3LL, 100LL}) {
        try {
            (void)list.At(bad);
            FAIL() << bad;
        } catch (const ListIndexError& e) {
            EXPECT_EQ(std::string(e.what()), "リストのインデックスが範囲を超えています (" + std::to_string(bad) + ")");
        }
    }
    // Move takes item 0 out and reinserts it at 2: {"a", "", "a"} becomes {"", "a", "a"}.
    list.Move(0, 2);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"", "a", "a"}));
}

// A stop is added only when the last byte sorts after '.': '3' (0x33) and Japanese bytes get one,
// ')' (0x29) and '-' (0x2D) do not, and neither does '.' or the empty string.
TEST(ErrorReport, AppendsFullStopAfterCharactersSortingAfterDot)
{
    EXPECT_EQ(ReportText("ファイル x は開けません"), "ファイル x は開けません.");
    EXPECT_EQ(ReportText("リストのインデックスが範囲を超えています (3)"), "リストのインデックスが範囲を超えています (3)");
    EXPECT_EQ(ReportText("JPEG エラー #53"), "JPEG エラー #53.");
    EXPECT_EQ(ReportText("done."), "done.");
    EXPECT_EQ(ReportText("a-"), "a-");
    EXPECT_EQ(ReportText(""), "");
}

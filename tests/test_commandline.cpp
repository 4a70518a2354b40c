// The command line: splitting a command-line string, the arguments of argv,
// the kinds of argument, and what start-up with arguments shows.
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "core/CommandLine.h"
#include "platform/Errors.h"
#include "ui/Main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using core::ArgumentKind;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------- splitting

struct SplitCase {
    const char* name;
    std::string line;
    Strings items;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

// Compares the whole item list, so both extra and missing items fail.
TEST_P(SplitCases, GiveTheItems) { EXPECT_EQ(core::SplitCommandLine(GetParam().line), GetParam().items); }

// Each case's name field becomes the test name, so the names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SplitCases,
    ::testing::Values(
        SplitCase{"Plain", "vistrel a.bmp /A+", {"vistrel", "a.bmp", "/A+"}},
        SplitCase{"RunsOfBlanksAtBothEnds", "   vistrel    a   b   ", {"vistrel", "a", "b"}},
        SplitCase{"EveryByteFromOneTo32Separates", "p\ta\x01" "b\x1f" "c\r\nd\x0b" "e", {"p", "a", "b", "c", "d", "e"}},
        SplitCase{"DelIsNoSeparator", "p a\x7f" "b", {"p", "a\x7f" "b"}},
        SplitCase{"QuotedWhole", "\"C:\\Program Files\\v.exe\" \"/D=C:\\My Lists\\a.lst\"",
                  {"C:\\Program Files\\v.exe", "/D=C:\\My Lists\\a.lst"}},
        SplitCase{"QuotedOnlyTheValue", "v /D=\"C:\\My Lists\\a b.lst\" /A+", {"v", "/D=C:\\My Lists\\a b.lst", "/A+"}},
        SplitCase{"QuotesMidItem", "v ab\"c d\"ef\" \"g h", {"v", "abc def g", "h"}},
        SplitCase{"TabsKeptInsideQuotes", "v \"a\tb\"\tc", {"v", "a\tb", "c"}},
        SplitCase{"UnterminatedQuoteRunsToTheEnd", "v \"/D=my lists/a.lst  /A+", {"v", "/D=my lists/a.lst  /A+"}},
        SplitCase{"EmptyPairAloneSkipped", "v \"\" a \"\"", {"v", "a"}},
        SplitCase{"TwoEmptyPairsSkipped", "v \"\"\"\" a", {"v", "a"}},
        SplitCase{"EmptyPairInsideAnItemDropped", "v a\"\"b \"\"c d\"\"", {"v", "ab", "c", "d"}},
        SplitCase{"QuotedBlankIsAnItem", "v \" \" x", {"v", " ", "x"}},
        SplitCase{"LoneQuoteAtTheEnd", "v a \"", {"v", "a"}},
        SplitCase{"HighBytesNeverSeparate",
                  "v \xe7\x94\xbb \xe5\x83\x8f.jpg \x81\x40x \xa0y\xff",
                  {"v", "\xe7\x94\xbb", "\xe5\x83\x8f.jpg", "\x81\x40x", "\xa0y\xff"}},
        SplitCase{"NothingAtAll", "", {}},
        SplitCase{"BlanksOnly", " \t ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// argv[0] and empty strings are dropped, but a two-character quote pair is kept as it stands,
// since no splitting happens here.
TEST(Arguments, FromArgvSkipTheProgramAndEmptyItems)
{
    const char* const argv[] = {"vistrel", "", "/D=a b.lst", "", "-x", "\"\""};
    EXPECT_EQ(core::ArgumentsFromArgv(6, argv), (Strings{"/D=a b.lst", "-x", "\"\""}));
    EXPECT_TRUE(core::ArgumentsFromArgv(1, argv).empty());
    const char* const onlyEmpty[] = {"vistrel", ""};
    EXPECT_TRUE(core::ArgumentsFromArgv(2, onlyEmpty).empty());
}

struct ClassifyCase {
    std::string argument;
    ArgumentKind kind;
};

// The letter after the slash matches in either case. /A+ and /A- need only their three characters,
// the other switches need = as the third, and every other argument, the empty one included, is a
// picture.
TEST(Arguments, ClassifiedByTheirFirstThreeCharacters)
{
    const ClassifyCase cases[] = {
        {"/D=a.lst", ArgumentKind::ListFile},
        {"/d=", ArgumentKind::ListFile},
        {"/A+", ArgumentKind::AutoPlayOn},
        {"/a+anything", ArgumentKind::AutoPlayOn},
        {"/A-", ArgumentKind::AutoPlayOff},
        {"/a-=1", ArgumentKind::AutoPlayOff},
        {"/I=1000", ArgumentKind::Interval},
        {"/i=", ArgumentKind::Interval},
        {"/L=5", ArgumentKind::Left},
        {"/l=-5", ArgumentKind::Left},
        {"/T=5", ArgumentKind::Top},
        {"/t=5", ArgumentKind::Top},
        // Everything else is a picture file.
        {"/home/user/a.bmp", ArgumentKind::Picture},
        {"/D", ArgumentKind::Picture},
        {"/Dx=a", ArgumentKind::Picture},
        {"/D:a", ArgumentKind::Picture},
        {"/A", ArgumentKind::Picture},
        {"/A=1", ArgumentKind::Picture},
        {"/X=1", ArgumentKind::Picture},
        {"-D=a.lst", ArgumentKind::Picture},
        {"--help", ArgumentKind::Picture},
        {"D=a.lst", ArgumentKind::Picture},
        {" /D=a", ArgumentKind::Picture},
        {"\\D=a", ArgumentKind::Picture},
        {"/\xc4=", ArgumentKind::Picture},
        {"a", ArgumentKind::Picture},
        {"", ArgumentKind::Picture},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(core::ClassifyArgument(c.argument), c.kind);
    }
}

// ---------------------------------------------------------------- start-up

namespace {

// Stored settings: left 300, top 200, auto-play on, 9 seconds.
const std::string kStoredSettings = "[Misc]\r\nTimer=9\r\nAutoPlay=1\r\n[Position]\r\nLeft=300\r\nTop=200\r\n";

// Builds a list file. Unlike the settings, its Timer is in milliseconds, and each entry becomes an
// ImageN object with a file name and a title.
std::string ListText(int left, int top, bool autoPlay, int timer, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string text = "object ListData\r\n  Title = L\r\n  Left = " + std::to_string(left) + "\r\n  Top = " +
                       std::to_string(top) + "\r\n  AutoPlay = " + (autoPlay ? "True" : "False") +
                       "\r\n  Timer = " + std::to_string(timer) + "\r\n";
    for (size_t i = 0; i < entries.size(); ++i)
        text += "  object Image" + std::to_string(i + 1) + "\r\n    FileName = " + entries[i].first +
                "\r\n    Title = " + entries[i].second + "\r\n  end\r\n";
    return text + "end\r\n";
}

class StartupTest : public ::testing::Test {
protected:
    // Declaration order makes the form go first on teardown, then the fake prompts are
    // uninstalled, and then the folder is removed.
    TempDir dir;
    FakePrompts fake;
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        WriteBytes(dir.Path("vistrel.ini"), kStoredSettings);
        WriteBytes(dir.Path("on.lst"), ListText(11, 22, true, 3000, {}));
        WriteBytes(dir.Path("off.lst"), ListText(33, 44, false, 4000, {}));
        WriteBytes(dir.Path("two.lst"), ListText(55, 66, true, 5000, {{"/pics/one.bmp", "One"}, {"/pics/two.bmp", "Two"}}));
        WriteBytes(dir.Path("a=b.lst"), ListText(77, 88, false, 6000, {{"/pics/eq.bmp", "Eq"}}));
        std::filesystem::create_directory(dir.Path("my lists"));
        WriteBytes(dir.Path("my lists/holiday list.lst"), ListText(1, 2, true, 7000, {{"/pics/h.bmp", "H"}}));
        WriteBytes(dir.Path("pic.bmp"), Encoded(PatternImage(40, 30), "bmp"));
        // Left = abc follows the first entry, so one picture is already listed when its bad value
        // stops start-up.
        WriteBytes(dir.Path("bad.lst"), "object ListData\r\n  object Image1\r\n    FileName = /pics/before.bmp\r\n"
                                        "  end\r\n  Left = abc\r\n  object Image2\r\n    FileName = /pics/after.bmp\r\n"
                                        "  end\r\nend\r\n");
    }

    // "@" in an argument stands for the temporary folder and a slash.
    std::string Resolve(std::string text) const
    {
        // Each @ becomes the folder path followed by a slash, so @my lists turns into that path
        // followed by my lists.
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
            text.replace(at, 1, dir.Path() + "/");
        return text;
    }
    TForm1& Start(const Strings& arguments)
    {
        Strings resolved;
        for (const std::string& argument : arguments) resolved.push_back(Resolve(argument));
        // The new form is built before the assignment releases any earlier one, so two forms
        // briefly coexist when a test starts twice.
        form = std::make_unique<TForm1>(std::move(resolved), dir.Path("vistrel.ini"));
        return *form;
    }
    // Starts with the arguments of a command line (its first item is the program).
    TForm1& StartWithLine(const std::string& line)
    {
        // Splitting happens after resolving, so quotes around @ paths with blanks still apply. The
        // first item is dropped, as ArgumentsFromArgv drops argv[0].
        Strings items = core::SplitCommandLine(Resolve(line));
        EXPECT_FALSE(items.empty());
        if (!items.empty()) items.erase(items.begin());
        return Start(items);
    }
    const Strings& Files() const { return form->State().FileList.Items(); }
    const Strings& Titles() const { return form->State().TitleList.Items(); }
};

struct SwitchCase {
    const char* name;
    Strings arguments;
    int left;
    int top;
    std::uint32_t intervalMs;
    bool autoPlay;
};

class SwitchCases : public StartupTest, public ::testing::WithParamInterface<SwitchCase> {};

} // namespace

// Switches alone leave the list empty and the window at the small 160 by 100 size.
TEST_P(SwitchCases, SetTheWindowTimerAndAutoPlay)
{
    const SwitchCase& c = GetParam();
    TForm1& f = Start(c.arguments);
    EXPECT_EQ(f.Left(), c.left);
    EXPECT_EQ(f.Top(), c.top);
    EXPECT_EQ(f.IntervalMs(), c.intervalMs);
    EXPECT_EQ(f.State().AutoPlay, c.autoPlay);
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(f.width(), 160);
    EXPECT_EQ(f.height(), 100);
}

// The stored defaults are 300, 200, 9000 ms and on. In HexValues, $3E8 gives 1000, 0x10 gives 16
// and X20 gives 32. ValuesTrimmed shows that blanks, tabs and a leading + are accepted.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SwitchCases,
    ::testing::Values(
        // Stored: left 300, top 200, 9000 ms, auto-play on.
        SwitchCase{"UpperCase", {"/L=100", "/T=50", "/I=2500", "/A-"}, 100, 50, 2500, false},
        SwitchCase{"LowerCase", {"/l=100", "/t=50", "/i=2500", "/a-"}, 100, 50, 2500, false},
        SwitchCase{"StoredValuesStayUnlessGiven", {"/L=5"}, 5, 200, 9000, true},
        SwitchCase{"HexValues", {"/I=$3E8", "/L=0x10", "/T=X20"}, 16, 32, 1000, true},
        SwitchCase{"NegativePositions", {"/L=-40", "/t=-20"}, -40, -20, 9000, true},
        SwitchCase{"ZeroInterval", {"/I=0"}, 300, 200, 0, true},
        SwitchCase{"LaterSwitchWins", {"/L=1", "/L=2", "/A-", "/A+", "/I=5", "/I=6"}, 2, 200, 6, true},
        SwitchCase{"RestOfAutoPlayIgnored", {"/a-anything"}, 300, 200, 9000, false},
        SwitchCase{"ValuesTrimmed", {"/L= 12 ", "/T=\t+13\t"}, 12, 13, 9000, true}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
using OrderCase = SwitchCase;
class OrderCases : public StartupTest, public ::testing::WithParamInterface<OrderCase> {};
} // namespace

// A list file sets all four values and overwrites switches given before it, while switches after
// it win.
TEST_P(OrderCases, EachArgumentAppliesInTurn)
{
    const OrderCase& c = GetParam();
    TForm1& f = Start(c.arguments);
    EXPECT_EQ(f.Left(), c.left);
    EXPECT_EQ(f.Top(), c.top);
    EXPECT_EQ(f.IntervalMs(), c.intervalMs);
    EXPECT_EQ(f.State().AutoPlay, c.autoPlay);
    EXPECT_TRUE(fake.boxes.empty());
}

// IntervalBeforeList ends with the list's 3000 ms while IntervalAfterList keeps 500: each value
// comes from the last argument that sets it.
INSTANTIATE_TEST_SUITE_P(
    WithListFiles, OrderCases,
    ::testing::Values(
        // on.lst: 11, 22, 3000 ms, on. off.lst: 33, 44, 4000 ms, off.
        OrderCase{"IntervalBeforeList", {"/I=500", "/D=@on.lst"}, 11, 22, 3000, true},
        OrderCase{"IntervalAfterList", {"/D=@on.lst", "/I=500"}, 11, 22, 500, true},
        OrderCase{"PositionBeforeList", {"/L=7", "/T=8", "/D=@on.lst"}, 11, 22, 3000, true},
        OrderCase{"PositionAfterList", {"/D=@on.lst", "/L=7", "/T=8"}, 7, 8, 3000, true},
        OrderCase{"AutoPlayOnBeforeList", {"/A+", "/D=@off.lst"}, 33, 44, 4000, false},
        OrderCase{"AutoPlayOnAfterList", {"/D=@off.lst", "/A+"}, 33, 44, 4000, true},
        OrderCase{"AutoPlayOffBeforeList", {"/A-", "/D=@on.lst"}, 11, 22, 3000, true},
        OrderCase{"AutoPlayOffAfterList", {"/D=@on.lst", "/a-"}, 11, 22, 3000, false},
        OrderCase{"LaterListWins", {"/D=@on.lst", "/D=@off.lst"}, 33, 44, 4000, false},
        OrderCase{"LowerCaseListSwitch", {"/d=@off.lst", "/l=9"}, 9, 44, 4000, false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
struct ListArgumentCase {
    const char* name;
    Strings arguments;
    Strings files;
    Strings titles;
    Strings plain;
};
class ListArgumentCases : public StartupTest, public ::testing::WithParamInterface<ListArgumentCase> {};
} // namespace

// The expected names are resolved like the arguments. The plain boxes hold any missing-list report
// first and then a report on the first listed picture only.
TEST_P(ListArgumentCases, BuildTheList)
{
    const ListArgumentCase& c = GetParam();
    Start(c.arguments);
    Strings files;
    for (const std::string& file : c.files) files.push_back(Resolve(file));
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Titles(), c.titles);
    Strings plain;
    for (const std::string& text : c.plain) plain.push_back(Resolve(text));
    EXPECT_EQ(fake.Plain(), plain);
    EXPECT_TRUE(fake.Errors().empty());
}

// A /D list replaces the pictures named before it, and later pictures are appended, duplicates
// included. Reading two.lst twice still leaves one copy of its entries, and a list name is trimmed
// but keeps its case.
INSTANTIATE_TEST_SUITE_P(
    PicturesAndLists, ListArgumentCases,
    ::testing::Values(
        ListArgumentCase{"PicturesBeforeAListDroppedAfterItAppended",
                         {"x.bmp", "/D=@two.lst", "y.bmp", "y.bmp"},
                         {"/pics/one.bmp", "/pics/two.bmp", "y.bmp", "y.bmp"},
                         {"One", "Two", "", ""},
                         {"/pics/one.bmpが存在しません"}},
        ListArgumentCase{"AMissingListKeepsThePictures",
                         {"x.bmp", "/D=@missing.lst", "y.bmp"},
                         {"x.bmp", "y.bmp"},
                         {"", ""},
                         {"@missing.lstが見つかりません", "x.bmpが存在しません"}},
        ListArgumentCase{"EmptyListName", {"/D="}, {}, {}, {"が見つかりません"}},
        ListArgumentCase{"FolderAsListName", {"/D=@my lists"}, {}, {}, {"@my listsが見つかりません"}},
        ListArgumentCase{"ListNameKeepsItsCase", {"/D=@TWO.lst"}, {}, {}, {"@TWO.lstが見つかりません"}},
        ListArgumentCase{"ListNameTrimmed", {"/D=  @two.lst\t"}, {"/pics/one.bmp", "/pics/two.bmp"}, {"One", "Two"},
                         {"/pics/one.bmpが存在しません"}},
        ListArgumentCase{"EqualsInListName", {"/D=@a=b.lst"}, {"/pics/eq.bmp"}, {"Eq"}, {"/pics/eq.bmpが存在しません"}},
        ListArgumentCase{"SameListTwiceReadOnce", {"/D=@two.lst", "/D=@two.lst"}, {"/pics/one.bmp", "/pics/two.bmp"},
                         {"One", "Two"}, {"/pics/one.bmpが存在しません"}},
        ListArgumentCase{"AnythingElseIsAPictureUnchanged",
                         {"/home/user/a b.bmp", "-r", "--help", "/Dx", "/A", "D=@two.lst", " x ", "/X=1"},
                         {"/home/user/a b.bmp", "-r", "--help", "/Dx", "/A", "D=@two.lst", " x ", "/X=1"},
                         {"", "", "", "", "", "", "", ""},
                         {"/home/user/a b.bmpが存在しません"}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
struct BadCase {
    const char* name;
    Strings arguments;
    std::string error;
    Strings files;
};
class BadArgumentCases : public StartupTest, public ::testing::WithParamInterface<BadCase> {};
} // namespace

// Any bad value stops start-up with a single error box; Left and Top stay at the stored 300 and
// 200 even where /L=5 follows.
TEST_P(BadArgumentCases, EndStartUpWithTheReport)
{
    const BadCase& c = GetParam();
    TForm1& f = Start(c.arguments);
    EXPECT_EQ(fake.Errors(), Strings{c.error});
    // Later arguments are not processed and the first picture is not shown.
    EXPECT_TRUE(fake.Plain().empty());
    Strings files;
    for (const std::string& file : c.files) files.push_back(Resolve(file));
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(f.Left(), 300);
    EXPECT_EQ(f.Top(), 200);
    // The width is neither the 40 of pic.bmp nor the small window's 160, so the window was sized
    // neither to the first picture nor as for an empty list.
    EXPECT_NE(f.width(), 40);
    EXPECT_NE(f.width(), 160);
}

// 2147483648 is one above the largest int, and $100000000 has nine hex digits. A sign before $ is
// refused, and a negative interval gets its own range report. In ErrorInsideAList the list drops
// pic.bmp, and its entry before the bad value stays.
INSTANTIATE_TEST_SUITE_P(
    Values, BadArgumentCases,
    ::testing::Values(
        BadCase{"Fraction", {"/I=1.5", "/L=1"}, "'1.5' は整数ではありません.", {}},
        BadCase{"Empty", {"/L=", "/T=1"}, "'' は整数ではありません.", {}},
        BadCase{"TrailingLetters", {"/t=10abc"}, "'10abc' は整数ではありません.", {}},
        BadCase{"TooLarge", {"/L=2147483648"}, "'2147483648' は整数ではありません.", {}},
        BadCase{"HexTooLong", {"/L=$100000000"}, "'$100000000' は整数ではありません.", {}},
        BadCase{"SignedHex", {"/L=-$10"}, "'-$10' は整数ではありません.", {}},
        BadCase{"ValueKeepsItsCase", {"/i=Ten"}, "'Ten' は整数ではありません.", {}},
        BadCase{"NegativeInterval", {"/I=-5"},
                "'-5' は間隔に使えません (0 ～ 2147483647 ミリ秒 の範囲で指定してください)", {}},
        BadCase{"PicturesBeforeTheErrorStay",
                {"@pic.bmp", "/T=x", "b.bmp", "/L=5"}, "'x' は整数ではありません.", {"@pic.bmp"}},
        BadCase{"ErrorInsideAList", {"@pic.bmp", "/D=@bad.lst", "/L=5", "c.bmp"}, "'abc' は整数ではありません.",
                {"/pics/before.bmp"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, AnAbsolutePathIsAPictureShownAtOnce)
{
    const std::string bmp = dir.Path("pic.bmp");
    // A real picture named on the command line is shown at once, and the window takes its 40 by 30
    // size.
    TForm1& f = Start({bmp});
    EXPECT_EQ(Files(), Strings{bmp});
    EXPECT_EQ(Titles(), Strings{""});
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(f.width(), 40);
    EXPECT_EQ(f.height(), 30);
}

TEST_F(StartupTest, OnlySwitchesGiveAnEmptyListAndTheSmallWindow)
{
    // The stored list names a real picture; any argument means it is not read.
    WriteBytes(dir.Path("vistrel.ini"), kStoredSettings + "[List]\r\nNumber=1\r\n1=" + dir.Path("pic.bmp") + "\r\n");
    TForm1& f = Start({"/A+"});
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(Titles().empty());
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(f.width(), 160);
    EXPECT_EQ(f.height(), 100);

    // Without arguments the stored list is read and its picture shown.
    TForm1& g = Start({});
    EXPECT_EQ(Files(), Strings{dir.Path("pic.bmp")});
    EXPECT_EQ(g.width(), 40);
    EXPECT_EQ(g.height(), 30);
}

TEST_F(StartupTest, ApplyingArgumentsStartsFromAnEmptyListAndStopsAtABadValue)
{
    WriteBytes(dir.Path("vistrel.ini"), kStoredSettings + "[List]\r\nNumber=2\r\n1=/s/1.bmp\r\n2=/s/2.bmp\r\n"
                                                          "[Comment]\r\n1=S1\r\n2=S2\r\n");
    TForm1& f = Start({});
    ASSERT_EQ(Files(), (Strings{"/s/1.bmp", "/s/2.bmp"}));

    // Applied to a running slideshow, the arguments first empty the list: the two stored pictures
    // go, and only z.bmp remains.
    core::ApplyArguments({"/A-", "z.bmp"}, f.Slideshow());
    EXPECT_EQ(Files(), Strings{"z.bmp"});
    EXPECT_EQ(Titles(), Strings{""});
    EXPECT_FALSE(f.State().AutoPlay);

    std::string error;
    // A bad value throws platform::Error, but the effects of earlier arguments stay, so a.bmp is
    // listed; /T=1 comes later and is never applied, which leaves Top at 200.
    try {
        core::ApplyArguments({"a.bmp", "/L=x", "b.bmp", "/T=1"}, f.Slideshow());
    } catch (const platform::Error& e) {
        error = e.what();
    }
    // The exception text has no closing full stop; the start-up error box adds one.
    EXPECT_EQ(error, "'x' は整数ではありません");
    EXPECT_EQ(Files(), Strings{"a.bmp"});
    EXPECT_EQ(f.Top(), 200);
}

TEST_F(StartupTest, QuotedListNamesWithBlanks)
{
    // All five spellings reach the same list: the whole item quoted, only the value quoted, quotes
    // around parts, an unterminated quote, and tab separators with empty pairs and a quoted
    // program path.
    const std::string lines[] = {
        "vistrel \"/D=@my lists/holiday list.lst\"",
        "vistrel /D=\"@my lists/holiday list.lst\"",
        "vistrel /D=@\"my lists\"/holiday\" \"list.lst",
        "vistrel \"\" /d=\"@my lists/holiday list.lst",
        "\"/opt/my apps/vistrel\"\t\"\"\t\"/D=@my lists/holiday list.lst\"\t\"\"",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // The fake prompts outlive each start, so boxes from the previous line are cleared first.
        fake.boxes.clear();
        TForm1& f = StartWithLine(line);
        EXPECT_EQ(Files(), Strings{"/pics/h.bmp"});
        EXPECT_EQ(Titles(), Strings{"H"});
        EXPECT_EQ(f.IntervalMs(), 7000u);
        EXPECT_EQ(fake.Plain(), Strings{"/pics/h.bmpが存在しません"});
    }
}

TEST_F(StartupTest, QuotedPictureWithBlanksAndMultiByteName)
{
    const std::string name = dir.Path("my lists/\xe7\x94\xbb\xe5\x83\x8f a.bmp");
    WriteBytes(name, Encoded(PatternImage(24, 18), "bmp"));
    // The empty pair is skipped, /L=3 still applies after the picture, and the picture's multibyte
    // name with a blank arrives whole.
    TForm1& f = StartWithLine("vistrel \"@my lists/\xe7\x94\xbb\xe5\x83\x8f a.bmp\" \"\" /L=3");
    EXPECT_EQ(Files(), Strings{name});
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(f.Left(), 3);
    EXPECT_EQ(f.width(), 24);
    EXPECT_EQ(f.height(), 18);
}

// List files: the bytes the writer puts on disk, and what reading a list
// file through "/D=" does to the running slideshow (its lists, its window,
// the messages shown).
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "platform/Errors.h"
#include "storage/ListFile.h"
#include "ui/Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::string_literals;
using storage::ListEntry;
using storage::ListFileData;

namespace {

// Joins lines, each followed by CR LF.
std::string Crlf(std::initializer_list<std::string_view> lines)
{
    // Every line, the last one included, gets its own CR LF, so Crlf({"a", "b"}) gives
    // "a\r\nb\r\n" and an empty list gives an empty string.
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

// Lists only the direct entries of the folder, by file name alone. The tests use it to prove that
// a save leaves no extra file beside the target.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // directory_iterator yields entries in no fixed order, so sorting lets the result be compared
    // with a literal vector.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the text of the platform::Error that SaveListFile throws, or an empty string when the save
// succeeds. Any other exception type passes through and fails the test.
std::string SaveError(const std::string& path, const ListFileData& data)
{
    try {
        storage::SaveListFile(path, data);
    } catch (const platform::Error& e) {
        return e.what();
    }
    return "";
}

const ListFileData& HolidayList()
{
    // Built once, on first call, and shared by every test. Its fields run title, left, top,
    // auto-play, timer in milliseconds, then entries of file name and title, which is the order
    // they appear in kHolidayBytes.
    static const ListFileData data{"Holiday", 120, 80, true, 5000,
                                   {{"C:\\Pictures\\sea.jpg", "Morning"}, {"C:\\Pictures\\hill.bmp", ""}}};
    return data;
}

// The exact bytes expected for HolidayList(): the header, five properties indented by two spaces,
// and one "object ImageN" block per entry indented by four. An empty title is still written as
// "Title = " with its trailing space.
const std::string kHolidayBytes = "object ListData\r\n"
                                   "  Title = Holiday\r\n"
                                   "  Left = 120\r\n"
                                   "  Top = 80\r\n"
                                   "  AutoPlay = True\r\n"
                                   "  Timer = 5000\r\n"
                                   "  object Image1\r\n"
                                   "    FileName = C:\\Pictures\\sea.jpg\r\n"
                                   "    Title = Morning\r\n"
                                   "  end\r\n"
                                   "  object Image2\r\n"
                                   "    FileName = C:\\Pictures\\hill.bmp\r\n"
                                   "    Title = \r\n"
                                   "  end\r\n"
                                   "end\r\n";

// Stored settings that every list property visibly overrides.
const std::string kStoredSettings = "[Misc]\r\nTimer=9\r\nAutoPlay=1\r\n[Position]\r\nLeft=300\r\nTop=200\r\n";

// A main window started with arguments, with the prompts recorded.
class ListFileTest : public ::testing::Test {
protected:
    // The temporary folder holds the settings file and every list file a test writes.
    TempDir dir;
    // Tests read error reports from it through Errors() and other messages through Plain(). The
    // boxes member is cleared directly where one fixture starts several forms.
    FakePrompts fake;
    // Null until Start is called. Each Start replaces the previous form.
    std::unique_ptr<TForm1> form;

    // Writes into the temporary folder, overwriting any file of that name, and returns the full
    // path so it can follow "/D=".
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.Path(name);
        WriteBytes(path, bytes);
        return path;
    }
    // The settings file sits at the same path Start hands to TForm1. Tests call this before Start,
    // because the stored values are expected to be in effect once the form is built.
    void StoreSettings(const std::string& text) { Write("vistrel.ini", text); }
    TForm1& Start(std::vector<std::string> arguments)
    {
        // The arguments are handled while the form is constructed, so each test checks the state
        // straight after Start returns.
        form = std::make_unique<TForm1>(std::move(arguments), dir.Path("vistrel.ini"));
        return *form;
    }
    // Starts with "/D=" naming a file of these bytes.
    TForm1& Load(const std::string& bytes) { return Start({"/D=" + Write("list.lst", bytes)}); }

    // These return references into the current form's state, which dangle once Start replaces the
    // form. FileList and TitleList run in parallel, one title per file.
    const std::vector<std::string>& Files() { return form->State().FileList.Items(); }
    const std::vector<std::string>& Titles() { return form->State().TitleList.Items(); }
    const std::vector<std::string>& Lines() { return form->State().LineBuffer.Items(); }
};

using Strings = std::vector<std::string>;

} // namespace

// ---------------------------------------------------------------- writer

TEST(ListFileWriter, WritesTheExampleByteForByte)
{
    TempDir dir;
    const std::string path = dir.Path("holiday.lst");
    // Each test gets its own TempDir, so the folder holds nothing before the save.
    storage::SaveListFile(path, HolidayList());
    EXPECT_EQ(ReadBytes(path), kHolidayBytes);
    EXPECT_EQ(FolderNames(dir.Path()), Strings{"holiday.lst"}); // no temporary left behind
}

// The name field becomes the test-name suffix through the lambda passed to
// INSTANTIATE_TEST_SUITE_P. It must therefore stay a valid gtest identifier.
struct WriterCase {
    const char* name;
    ListFileData data;
    std::string bytes;
};

class ListFileWriterCases : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ListFileWriterCases, WritesTheLines)
{
    TempDir dir;
    const std::string path = dir.Path("out.lst");
    storage::SaveListFile(path, GetParam().data);
    EXPECT_EQ(ReadBytes(path), GetParam().bytes);
}

// A default ListFileData gives seven lines with an empty title, zeros and False. INT_MIN is
// spelled -2147483647 - 1 because 2147483648 does not fit an int literal. The third case shows
// that the writer copies values verbatim: padding, quotes, '=', non-ASCII bytes and the word "end"
// all go out untouched and unquoted. The reader later trims some of these.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListFileWriterCases,
    ::testing::Values(
        WriterCase{"NoEntriesGiveSevenLines", ListFileData{},
                   Crlf({"object ListData", "  Title = ", "  Left = 0", "  Top = 0", "  AutoPlay = False", "  Timer = 0",
                         "end"})},
        WriterCase{"NegativeAndExtremeNumbers",
                   ListFileData{"x", -2147483647 - 1, -1, false, 2147483647, {}},
                   Crlf({"object ListData", "  Title = x", "  Left = -2147483648", "  Top = -1", "  AutoPlay = False",
                         "  Timer = 2147483647", "end"})},
        WriterCase{"ValuesGoOutUnchangedAndUnquoted",
                   ListFileData{" \"Our\" trip = end ", 5, 6, true, 0,
                                {{"  /pics/a b=c.bmp ", " two  words "}, {"", ""}, {"/pics/\xe7\x94\xbb.jpg", "end"}}},
                   Crlf({"object ListData", "  Title =  \"Our\" trip = end ", "  Left = 5", "  Top = 6",
                         "  AutoPlay = True", "  Timer = 0", "  object Image1", "    FileName =   /pics/a b=c.bmp ",
                         "    Title =  two  words ", "  end", "  object Image2", "    FileName = ", "    Title = ",
                         "  end", "  object Image3", "    FileName = /pics/\xe7\x94\xbb.jpg", "    Title = end", "  end",
                         "end"})}),
    [](const auto& info) { return std::string(info.param.name); });

// Entry i is written as Image(i+1) with no padding, so the tenth block, Image10, holds f9. An
// empty title still produces its "Title = " line.
TEST(ListFileWriter, NumbersEntriesFromOneWithoutBlank)
{
    TempDir dir;
    const std::string path = dir.Path("many.lst");
    ListFileData data;
    for (int i = 0; i < 12; ++i) data.entries.push_back({"f" + std::to_string(i), ""});
    storage::SaveListFile(path, data);
    const std::string bytes = ReadBytes(path);
    // The trailing "FileName = f0" is included because a bare "object Image1" would also match the
    // prefix of Image10, Image11 and Image12.
    EXPECT_NE(bytes.find("\r\n  object Image1\r\n    FileName = f0\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n  end\r\n  object Image10\r\n    FileName = f9\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n  object Image12\r\n    FileName = f11\r\n    Title = \r\n  end\r\nend\r\n"),
              std::string::npos);
    EXPECT_EQ(bytes.find("object Image0"), std::string::npos);
    EXPECT_EQ(bytes.find("object Image13"), std::string::npos);
}

// The old file is 4000 bytes, longer than the new content. Requiring exactly kHolidayBytes
// afterwards proves that no tail of the old content survives.
TEST(ListFileWriter, ReplacesAnExistingFileKeepingItsPermissions)
{
    TempDir dir;
    const std::string path = dir.Path("old.lst");
    WriteBytes(path, std::string(4000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    storage::SaveListFile(path, HolidayList());
    EXPECT_EQ(ReadBytes(path), kHolidayBytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits, leaving the permission bits plus setuid, setgid
    // and sticky for comparison with 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderNames(dir.Path()), Strings{"old.lst"});
}

// Each path fails for a different reason. Every failure must give the same message with the path
// inserted verbatim, and leave the folder exactly as it was: no stray file, and the plain file
// with its contents.
TEST(ListFileWriter, ReportsAFileThatCannotBeCreated)
{
    TempDir dir;
    WriteBytes(dir.Path("plain"), "keep");
    std::filesystem::create_directory(dir.Path("folder"));
    WriteBytes(dir.Path("folder/inside"), "keep too");
    const std::string cases[] = {
        dir.Path("missing/list.lst"), // the folder does not exist
        dir.Path("plain/list.lst"),   // the "folder" is a file
        dir.Path("folder"),           // the name is a folder
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SaveError(path, HolidayList()), "ファイル " + path + " を作成できません");
        // The extra parentheses keep the comma inside the braces from splitting the macro
        // arguments.
        EXPECT_EQ(FolderNames(dir.Path()), (Strings{"folder", "plain"}));
        EXPECT_EQ(FolderNames(dir.Path("folder")), Strings{"inside"});
        EXPECT_EQ(ReadBytes(dir.Path("plain")), "keep");
    }
}

// A write that runs out of room must report an error, keep the old bytes and leave no other file
// in the folder.
TEST(ListFileWriter, AFailedWriteLeavesTheExistingFileUntouched)
{
    TempDir dir;
    const std::string path = dir.Path("list.lst");
    const std::string before = Crlf({"object ListData", "  Title = Before", "end"});
    WriteBytes(path, before);

    // Files of this process may not grow beyond 16 bytes while saving.
    std::string error;
    {
        // RLIMIT_FSIZE caps how large this process may make a file. At 16 bytes, writing
        // kHolidayBytes cannot finish.
        rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 16;
        // Exceeding the limit raises SIGXFSZ, whose default action ends the process. Ignoring it
        // turns the overrun into a failing write instead.
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit and the handler are restored straight after the save, before any EXPECT, so
        // later tests in the same process write normally.
        error = SaveError(path, HolidayList());
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    // This is the write-failure text, distinct from the could-not-create text checked earlier.
    EXPECT_EQ(error, "ストリームへの書き込みエラー");
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderNames(dir.Path()), Strings{"list.lst"});
}

// ---------------------------------------------------------------- reader

struct ReadCase {
    // The name field becomes the test-name suffix. The files and titles fields are the expected
    // FileList and TitleList, in order.
    const char* name;
    std::string bytes;
    Strings files;
    Strings titles;
    std::string listTitle;
    std::string error; // the error report's text; empty when none
};

// The parameter interface is combined with ListFileTest so each case gets a fresh folder, form and
// prompt recorder.
class ReadListCases : public ListFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadListCases, GivesTheListsAndTheReport)
{
    const ReadCase& c = GetParam();
    // Load writes the bytes to list.lst and starts the form with a single "/D=" argument naming
    // it.
    Load(c.bytes);
    EXPECT_EQ(Files(), c.files);
    EXPECT_EQ(Titles(), c.titles);
    EXPECT_EQ(form->State().ListTitle, c.listTitle);
    // At most one error report is expected. In the failure table, the number in the index message
    // equals the count of lines the text split into: 0 for an empty file, 1 for a lone header, 7
    // when a picture runs off the end, and 6 when a NUL cuts the text. Reading past the last line
    // is what fails.
    EXPECT_EQ(fake.Errors(), c.error.empty() ? Strings{} : Strings{c.error});
    // An error ends start-up before the first picture is shown; otherwise
    // the first (absent) picture is looked for.
    Strings plain;
    // The message is the file name with the suffix appended directly, no space between. None of
    // the listed files exist in the temporary folder.
    if (c.error.empty() && !c.files.empty()) plain.push_back(c.files[0] + "が存在しません");
    EXPECT_EQ(fake.Plain(), plain);
}

namespace {
// Replaces each CR LF pair with end and copies a lone CR or LF unchanged. compare with a length of
// 2 at the final character looks at only one character, so the scan never reads past the end.
std::string WithLineEnd(const std::string& crlfText, const std::string& end)
{
    std::string text;
    for (size_t i = 0; i < crlfText.size(); ++i) {
        if (crlfText.compare(i, 2, "\r\n") == 0) {
            text += end;
            // Skips the LF of the pair just replaced.
            ++i;
        } else {
            text += crlfText[i];
        }
    }
    return text;
}

const Strings kHolidayFiles{"C:\\Pictures\\sea.jpg", "C:\\Pictures\\hill.bmp"};
const Strings kHolidayTitles{"Morning", ""};
// This is the report for an empty numeric value, used by the EmptyNumber case.
const std::string kConvertEmpty = "'' は整数ではありません.";
} // namespace

// The reader needs "object ListData" as a prefix of the first line; leading blanks are allowed,
// but case and a blank first line are not. Values after the first '=' are trimmed. Title and
// Comment both set an entry's title, and the later one wins. Entries without a file name are
// dropped, while duplicates are kept. Property names are case-sensitive, and any line starting
// with "end" after trimming ends the current block. A bad number stops reading, keeping what came
// before.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadListCases,
    ::testing::Values(
        ReadCase{"WrittenExample", kHolidayBytes, kHolidayFiles, kHolidayTitles, "Holiday", ""},
        ReadCase{"LfOnly", WithLineEnd(kHolidayBytes, "\n"), kHolidayFiles, kHolidayTitles, "Holiday", ""},
        ReadCase{"CrOnly", WithLineEnd(kHolidayBytes, "\r"), kHolidayFiles, kHolidayTitles, "Holiday", ""},
        ReadCase{"MixedLineEnds", "object ListData\n  Title = Mixed\r  object Image1\r\n    FileName = a\n  end\r\nend",
                 {"a"}, {""}, "Mixed", ""},
        ReadCase{"BlanksBeforeHeader",
                 Crlf({" \t object ListData", "Title=T", "object Image1", "FileName=a", "end", "end"}), {"a"}, {""},
                 "T", ""},
        ReadCase{"HeaderIsAPrefix", Crlf({"object ListDataX", "  Title = T", "end"}), {}, {}, "T", ""},
        ReadCase{"BlankLineBeforeHeader",
                 Crlf({"", "object ListData", "  Title = T", "  object Image1", "    FileName = a", "  end", "end"}),
                 {}, {}, "", ""},
        ReadCase{"HeaderInOtherCase", Crlf({"Object ListData", "  Title = T", "end"}), {}, {}, "", ""},
        ReadCase{"NotAListAtAll", "just some text\r\nTitle = T\r\n", {}, {}, "", ""},
        ReadCase{"TitlesContainingEnd",
                 Crlf({"object ListData", "  Title = Weekend", "  object Image1", "    FileName = /p/endless.bmp",
                       "    Title = endless", "  end", "  object Image2", "    FileName = end", "    Comment = end",
                       "  end", "end"}),
                 {"/p/endless.bmp", "end"}, {"endless", "end"}, "Weekend", ""},
        ReadCase{"LaterOfTitleAndCommentWins",
                 Crlf({"object ListData", "  object Image1", "    FileName = a", "    Title = T1", "    Comment = C1",
                       "  end", "  object Image2", "    Comment = C2", "    FileName = b", "    Title = T2", "  end",
                       "end"}),
                 {"a", "b"}, {"C1", "T2"}, "", ""},
        ReadCase{"EqualsInsideValues",
                 Crlf({"object ListData", "  Title = a = b", "  object Image1", "    FileName = C:\\x=1\\y=2.jpg",
                       "    Title ==t=", "  end", "end"}),
                 {"C:\\x=1\\y=2.jpg"}, {"=t="}, "a = b", ""},
        ReadCase{"ValuesTrimmedAtBothEnds",
                 Crlf({"object ListData", "  Title =  \t Spaced  Title \t", "  object Image1",
                       "    FileName =   /p/a b.bmp  ", "    Title =   two  words   ", "  end", "end"}),
                 {"/p/a b.bmp"}, {"two  words"}, "Spaced  Title", ""},
        ReadCase{"EntriesWithoutFileNameDropped",
                 Crlf({"object ListData", "  object Image1", "    Title = no name", "  end", "  object Image2",
                       "    FileName =", "    Title = empty name", "  end", "  object Image3", "    FileName = c",
                       "  end", "end"}),
                 {"c"}, {""}, "", ""},
        ReadCase{"SameFileTwice",
                 Crlf({"object ListData", "  object Image1", "    FileName = a", "  end", "  object Image2",
                       "    FileName = a", "  end", "end"}),
                 {"a", "a"}, {"", ""}, "", ""},
        ReadCase{"PropertiesAfterPictures",
                 Crlf({"object ListData", "  Title = Early", "  object Image1", "    FileName = a", "  end",
                       "  Title = Late", "end"}),
                 {"a"}, {""}, "Late", ""},
        ReadCase{"OtherLinesIgnored",
                 Crlf({"object ListData", "  Extra = 1", "  FileName = stray", "  Comment = stray", "  object Image1",
                       "    Width = 5", "    FileName = a", "  end", "  title = lower", "end"}),
                 {"a"}, {""}, "", ""},
        ReadCase{"ALineBeginningWithEndEndsTheList",
                 Crlf({"object ListData", "  Title = T", "  endpoint = 1", "  Title = After", "  object Image1",
                       "    FileName = a", "  end", "end"}),
                 {}, {}, "T", ""},
        ReadCase{"NulEndsTheText",
                 "object ListData\r\n  object Image1\r\n    FileName = a\r\n  end\r\n  object Image2\r\n"
                 "    FileName = b\0\r\n  end\r\nend\r\n"s,
                 {"a"}, {""}, "", "リストのインデックスが範囲を超えています (6)"},
        // The failure table.
        ReadCase{"EmptyFile", "", {}, {}, "", "リストのインデックスが範囲を超えています (0)"},
        ReadCase{"NulFirst", "\0object ListData\r\nend\r\n"s, {}, {}, "",
                 "リストのインデックスが範囲を超えています (0)"},
        ReadCase{"HeaderAlone", "object ListData\r\n", {}, {}, "", "リストのインデックスが範囲を超えています (1)"},
        ReadCase{"HeaderAloneWithoutLineEnd", "object ListData", {}, {}, "",
                 "リストのインデックスが範囲を超えています (1)"},
        ReadCase{"PictureRunsToTheEnd",
                 Crlf({"object ListData", "  Title = T", "  object Image1", "    FileName = a", "  end",
                       "  object Image2", "    FileName = b"}),
                 {"a"}, {""}, "T", "リストのインデックスが範囲を超えています (7)"},
        ReadCase{"LastLineEndsAPicture",
                 "object ListData\r\n  object Image1\r\n    FileName = a\r\n  end\r\n  object Image2\r\n"
                 "    FileName = b\r\n    Title = B\r\n  end",
                 {"a", "b"}, {"", "B"}, "", "リストのインデックスが範囲を超えています (8)"},
        ReadCase{"PropertiesWithoutClosingEnd", Crlf({"object ListData", "  Title = First", "  Title = Last"}), {}, {},
                 "First", ""},
        ReadCase{"EmptyNumber",
                 Crlf({"object ListData", "  Title = T", "  object Image1", "    FileName = a", "  end", "  Left =",
                       "  Title = After", "  object Image2", "    FileName = b", "  end", "end"}),
                 {"a"}, {""}, "T", kConvertEmpty},
        ReadCase{"NumberWithoutEquals", Crlf({"object ListData", "  Left 5", "end"}), {}, {}, "",
                 "'Left 5' は整数ではありません."},
        ReadCase{"FractionalTop", Crlf({"object ListData", "  Top = 1.5", "end"}), {}, {}, "",
                 "'1.5' は整数ではありません."},
        ReadCase{"TrailingLetters", Crlf({"object ListData", "  Timer = 10abc", "end"}), {}, {}, "",
                 "'10abc' は整数ではありません."},
        ReadCase{"NumberOutOfRange", Crlf({"object ListData", "  Left = 2147483648", "end"}), {}, {}, "",
                 "'2147483648' は整数ではありません."},
        ReadCase{"NegativeTimer", Crlf({"object ListData", "  Title = T", "  Timer = -5", "  Title = U", "end"}), {},
                 {}, "T", "'-5' は間隔に使えません (0 ～ 2147483647 ミリ秒 の範囲で指定してください)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored settings give left 300, top 200, auto-play on and 9000 ms. Each expected value either
// repeats those, showing the list left them alone, or shows the override.
struct PropertyCase {
    const char* name;
    std::string body; // the lines between the header and the closing "end"
    int left;
    int top;
    bool autoPlay;
    // Compared with IntervalMs(), which the tests compare against unsigned values.
    std::uint32_t intervalMs;
};

class ListPropertyCases : public ListFileTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(ListPropertyCases, SetTheWindowAndTheTimer)
{
    const PropertyCase& c = GetParam();
    StoreSettings(kStoredSettings); // left 300, top 200, auto-play on, 9000 ms
    // The body is wrapped in the header and a closing "end", so every property line is read and
    // none sits on the last line.
    TForm1& f = Load("object ListData\r\n" + c.body + "end\r\n");
    EXPECT_EQ(f.Left(), c.left);
    EXPECT_EQ(f.Top(), c.top);
    EXPECT_EQ(f.State().AutoPlay, c.autoPlay);
    EXPECT_EQ(f.IntervalMs(), c.intervalMs);
    // No box of any kind may appear: no property problem and, with no pictures listed, no
    // missing-file message.
    EXPECT_TRUE(fake.boxes.empty());
    // No pictures: the empty window.
    EXPECT_EQ(f.width(), 160);
    EXPECT_EQ(f.height(), 100);
}

// Numbers take a sign and the hex prefixes $, 0x, 0X, x and X: $10 is 16, 0x20 is 32, X3E8 is
// 1000, 0X1f is 31. AutoPlay is on only for exactly "True". Any other value turns off the stored
// setting. Properties left out keep their stored values, as the Negative case keeps auto-play on
// and 9000 ms.
INSTANTIATE_TEST_SUITE_P(
    Values, ListPropertyCases,
    ::testing::Values(
        PropertyCase{"Decimal", Crlf({"  Left = 120", "  Top = 80", "  AutoPlay = False", "  Timer = 5000"}), 120, 80,
                     false, 5000},
        PropertyCase{"Negative", Crlf({"  Left = -50", "  Top = -30"}), -50, -30, true, 9000},
        PropertyCase{"Hex", Crlf({"  Left = $10", "  Top = 0x20", "  Timer = X3E8"}), 16, 32, true, 1000},
        PropertyCase{"SignAndLowerHex", Crlf({"  Left = +7", "  Top = 0X1f", "  Timer = x0"}), 7, 31, true, 0},
        PropertyCase{"AutoPlayTrueExactly", Crlf({"  AutoPlay = False", "  AutoPlay = True"}), 300, 200, true, 9000},
        PropertyCase{"AutoPlayLowerCaseIsOff", Crlf({"  AutoPlay = true"}), 300, 200, false, 9000},
        PropertyCase{"AutoPlayOneIsOff", Crlf({"  AutoPlay = 1"}), 300, 200, false, 9000},
        PropertyCase{"AutoPlayUpperCaseIsOff", Crlf({"  AutoPlay = TRUE"}), 300, 200, false, 9000},
        PropertyCase{"LaterValueWins", Crlf({"  Left = 1", "  Left = 2", "  Timer = 10", "  Timer = 20"}), 2, 200,
                     true, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a closing "end", the final line "Timer = 6" is not applied, so the stored 9000 ms stays,
// while "Left = 5" on the line before is. No report is shown for the missing "end".
TEST_F(ListFileTest, ThePropertyOnTheLastLineIsNotApplied)
{
    StoreSettings(kStoredSettings);
    TForm1& f = Load(Crlf({"object ListData", "  Left = 5", "  Timer = 6"}));
    EXPECT_EQ(f.Left(), 5);
    EXPECT_EQ(f.IntervalMs(), 9000u);
    EXPECT_TRUE(fake.boxes.empty());
}

// Reading stops at "Top = -". Left 10, auto-play off, the title and Image1 came earlier and stay.
// Top keeps the stored 200, and Left 20, Timer 1 and Image2 come later and are never read.
TEST_F(ListFileTest, ReadingStopsAtABadValueKeepingWhatCameBefore)
{
    StoreSettings(kStoredSettings);
    TForm1& f = Load(Crlf({"object ListData", "  Title = T", "  Left = 10", "  AutoPlay = False", "  object Image1",
                           "    FileName = a", "  end", "  Top = -", "  Left = 20", "  Timer = 1", "  object Image2",
                           "    FileName = b", "  end", "end"}));
    EXPECT_EQ(fake.Errors(), Strings{"'-' は整数ではありません."});
    EXPECT_EQ(f.Left(), 10);
    EXPECT_EQ(f.Top(), 200);
    EXPECT_FALSE(f.State().AutoPlay);
    EXPECT_EQ(f.IntervalMs(), 9000u);
    EXPECT_EQ(Files(), Strings{"a"});
    EXPECT_EQ(f.State().ListTitle, "T");
    // The error ends start-up, so the missing picture "a" is never looked for and no plain message
    // appears.
    EXPECT_TRUE(fake.Plain().empty());
}

struct LinesCase {
    const char* name;
    std::string bytes;
    Strings lines;
};

class ListLineCases : public ListFileTest, public ::testing::WithParamInterface<LinesCase> {};

// None of these texts begins with the header, so every line lands in the buffer while no files are
// listed and no message is shown.
TEST_P(ListLineCases, FillTheLineBuffer)
{
    Load(GetParam().bytes);
    EXPECT_EQ(Lines(), GetParam().lines);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(fake.boxes.empty());
}

// CR LF counts as one line end; a lone CR or LF each count as one, so LF CR is two. A final line
// end adds no empty line, text after the last line end is kept as a line, lines are not trimmed,
// and a NUL ends the text.
INSTANTIATE_TEST_SUITE_P(
    Splitting, ListLineCases,
    ::testing::Values(LinesCase{"EachKindOfLineEnd", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
                      LinesCase{"LfThenCrEndsTwoLines", "a\n\rb", {"a", "", "b"}},
                      LinesCase{"LfLfEndsTwoLines", "a\n\nb", {"a", "", "b"}},
                      LinesCase{"CrCrEndsTwoLines", "a\r\rb", {"a", "", "b"}},
                      LinesCase{"EmptyLines", "a\r\n\r\n\n\rb\r\n", {"a", "", "", "", "b"}},
                      LinesCase{"CrCrLf", "a\r\r\n", {"a", ""}},
                      LinesCase{"OneLineEnd", "\r\n", {""}},
                      LinesCase{"LastLineWithoutEnd", "x\r\ny", {"x", "y"}},
                      LinesCase{"LinesKeptUntrimmed", " \ta \t\r\n  ", {" \ta \t", "  "}},
                      LinesCase{"NulEndsTheText", "a\r\nb\0c\r\nd"s, {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty text yields no lines and the index error for 0, unlike a non-list text with lines,
// which reports nothing.
TEST_F(ListFileTest, EmptyFileLeavesNoLines)
{
    Load("");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(fake.Errors(), Strings{"リストのインデックスが範囲を超えています (0)"});
}

// With two "/D=" arguments, the second load replaces the lines, files and title left by the first.
TEST_F(ListFileTest, LineBufferHoldsTheLinesOfTheLastLoad)
{
    const std::string first = Write("first.lst", kHolidayBytes);
    const std::string second = Write("second.lst", "object ListData\nTitle = Two\nobject Image1\nFileName = z\nend\nend");
    TForm1& f = Start({"/D=" + first, "/D=" + second});
    EXPECT_EQ(Lines(), (Strings{"object ListData", "Title = Two", "object Image1", "FileName = z", "end", "end"}));
    EXPECT_EQ(Files(), Strings{"z"});
    EXPECT_EQ(f.State().ListTitle, "Two");
}

TEST_F(ListFileTest, AMissingFileChangesNothing)
{
    StoreSettings(kStoredSettings);
    const std::string good = Write("good.lst", kHolidayBytes);
    std::filesystem::create_directory(dir.Path("folder.lst"));
    const std::string missing[] = {dir.Path("missing.lst"), dir.Path("folder.lst"), ""};
    // The missing file, the folder and the empty path are each reported as not found, with the
    // path prefixed. Everything the good list set stays: its 15 lines, lists, title, position,
    // interval and auto-play. After that the first listed picture is still looked for.
    for (const std::string& path : missing) {
        SCOPED_TRACE(path);
        // The same recorder serves every iteration, so its boxes are cleared before each new form.
        fake.boxes.clear();
        // Start replaces the form from the previous iteration, so each pass begins again from the
        // good list.
        TForm1& f = Start({"/D=" + good, "/D=" + path});
        EXPECT_EQ(fake.Plain(), (Strings{path + "が見つかりません", "C:\\Pictures\\sea.jpgが存在しません"}));
        EXPECT_TRUE(fake.Errors().empty());
        EXPECT_EQ(Files(), kHolidayFiles);
        EXPECT_EQ(Titles(), kHolidayTitles);
        EXPECT_EQ(Lines().size(), 15u);
        EXPECT_EQ(f.State().ListTitle, "Holiday");
        EXPECT_EQ(f.Left(), 120);
        EXPECT_EQ(f.Top(), 80);
        EXPECT_EQ(f.IntervalMs(), 5000u);
        EXPECT_TRUE(f.State().AutoPlay);
    }
}

// Unlike a missing file, an unreadable one raises an error that empties the files, titles and
// lines the first list had loaded. The error also ends start-up before any picture is looked for,
// while Left keeps the first list's 120.
TEST_F(ListFileTest, AFileThatCannotBeReadIsReported)
{
    // A socket exists under its name but cannot be opened for reading.
    const std::string path = dir.Path("list.lst");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL, which the memcpy copies too.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Binding creates the socket file under that name in the temporary folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::string good = Write("good.lst", kHolidayBytes);
    // The socket stays open until the form has been started and has tried to read it.
    Start({"/D=" + good, "picture.bmp", "/D=" + path, "/L=5"});
    ::close(fd);
    EXPECT_EQ(fake.Errors(), Strings{"ファイル " + path + " は開けません."});
    EXPECT_TRUE(fake.Plain().empty());
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(Titles().empty());
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(form->Left(), 120);
}

// A round trip through the writer and the reader. The picture name holds a space and '=', and is
// padded with spaces that the reader trims. The entry with an empty name is written but dropped
// when read. "weekend" and "endless" are not taken for an end line, and the repeated file stays.
TEST_F(ListFileTest, SavedListsReadBack)
{
    const std::string bmp = dir.Path("pic a=b.bmp");
    // A real 40 by 30 bitmap, so the first entry is found and shown instead of being reported
    // missing.
    WriteBytes(bmp, Encoded(PatternImage(40, 30), "bmp"));
    const ListFileData data{" Trip ",
                            -40,
                            -25,
                            true,
                            1500,
                            {{" " + bmp + " ", "  first  "},
                             {"", "dropped"},
                             {"/p/weekend.bmp", "endless"},
                             {"/p/c.bmp", ""},
                             {"/p/weekend.bmp", "again"}}};
    const std::string path = dir.Path("trip.lst");
    storage::SaveListFile(path, data);
    TForm1& f = Start({"/D=" + path});
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(Files(), (Strings{bmp, "/p/weekend.bmp", "/p/c.bmp", "/p/weekend.bmp"}));
    EXPECT_EQ(Titles(), (Strings{"first", "endless", "", "again"}));
    EXPECT_EQ(f.State().ListTitle, "Trip");
    EXPECT_EQ(f.Left(), -40);
    EXPECT_EQ(f.Top(), -25);
    EXPECT_TRUE(f.State().AutoPlay);
    EXPECT_EQ(f.IntervalMs(), 1500u);
    // 27 lines: seven for the header, the five properties and the closing "end", plus four for
    // each of the five entries, the dropped one included.
    EXPECT_EQ(Lines().size(), 27u);
    EXPECT_EQ(Lines().front(), "object ListData");
    EXPECT_EQ(Lines().back(), "end");
    // The first picture is on screen with its title as the hint.
    EXPECT_EQ(f.width(), 40);
    EXPECT_EQ(f.height(), 30);
    EXPECT_EQ(f.Hint(), "first");
}

// The settings file: profile reading and writing rules, and the keys that
// start-up, the dialog and shut-down use.
#include "TestSupport.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "storage/SettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::ProfileFile;

// Section and key names match whatever their case, and each value is trimmed before one pair of
// matching quotes is stripped. For example, `1=  "quoted title"  ` trims to `"quoted title"` and
// then loses both quotes. A value whose two ends hold different quotes keeps them. A value that is
// a single quote character keeps it, because one character cannot be a pair.
TEST(Profile, ReadsIgnoreCaseTrimAndStripMatchingQuotes)
{
    TempDir dir;
    const std::string path = dir.Path("v.ini");
    // The text mixes CRLF and bare LF line ends and has a blank line, so the reader has to accept
    // either kind of line end.
    WriteBytes(path, "[list]\r\nNUMBER = 3 \r\n1=  \"quoted title\"  \r\n2='single'\r\n3=\"mismatched'\r\n"
                     "4=\"\r\n\n[Misc]\ntimer=$A\nAutoPlay=True\n[Empty]\r\nk=\r\n");
    ProfileFile file(path);
    EXPECT_EQ(file.ReadInteger("List", "Number", 0), 3);
    EXPECT_EQ(file.ReadString("LIST", "1", "d"), "quoted title");
    EXPECT_EQ(file.ReadString("List", "2", "d"), "single");
    EXPECT_EQ(file.ReadString("List", "3", "d"), "\"mismatched'");
    EXPECT_EQ(file.ReadString("List", "4", "d"), "\"");
    EXPECT_EQ(file.ReadString("List", "5", "dflt"), "dflt");
    EXPECT_EQ(file.ReadString("Nope", "1", "dflt"), "dflt");
    // A key that is present but empty reads as "", not as the default.
    EXPECT_EQ(file.ReadString("Empty", "k", "dflt"), "");
    // The `$` prefix is read as hexadecimal, so `$A` gives 10.
    EXPECT_EQ(file.ReadInteger("Misc", "Timer", 0), 10);
    EXPECT_FALSE(file.ReadBool("Misc", "AutoPlay", false)); // "True" is no integer: the default
    // With a default of true the same key reads true, which shows that ReadBool fell back to its
    // default and did not parse "True".
    EXPECT_TRUE(file.ReadBool("Misc", "AutoPlay", true));
}

// Reading a profile that does not exist returns every default, and reading must never create the
// file.
TEST(Profile, MissingFileGivesDefaultsAndIsNotCreated)
{
    TempDir dir;
    const std::string path = dir.Path("none.ini");
    ProfileFile file(path);
    EXPECT_EQ(file.ReadInteger("Position", "Left", -9999), -9999);
    EXPECT_EQ(file.ReadString("List", "1", ""), "");
    EXPECT_FALSE(platform::FileExists(path));
}

// A stored value of 5000 bytes reads back as only its first 2047 bytes, while the file on disk
// still holds the whole value.
TEST(Profile, ValuesReadBackAsTheirFirst2047Bytes)
{
    TempDir dir;
    const std::string path = dir.Path("v.ini");
    const std::string longValue(5000, 'x');
    {
        ProfileFile file(path);
        file.WriteString("Comment", "1", longValue);
        file.Flush();
    }
    ProfileFile file(path);
    EXPECT_EQ(file.ReadString("Comment", "1", ""), std::string(2047, 'x'));
    EXPECT_NE(ReadBytes(path).find(longValue), std::string::npos); // stored whole
}

// A write replaces only the matching key, and the key is written with the case given to the write
// ("number=2"). A new key goes at the end of its section, after `5=y` and before `[Other]`. A new
// section goes at the end of the file. Comment lines, blank lines and the spacing of untouched
// lines such as `keep = me` are kept. Every line end is rewritten as CRLF.
TEST(Profile, WritesReplaceOneKeyAndKeepEveryOtherLine)
{
    TempDir dir;
    const std::string path = dir.Path("v.ini");
    WriteBytes(path, "; my notes\n[List]\nNumber=5\n1=a\n2=b\n3=c\n4=d\n5=e\n\n[Comment]\n1=x\n5=y\n[Other]\nkeep = me\n");
    {
        ProfileFile file(path);
        file.WriteInteger("list", "number", 2);
        file.WriteString("Comment", "2", "");
        file.WriteString("New", "k", "v");
        file.Flush();
    }
    EXPECT_EQ(ReadBytes(path), "; my notes\r\n[List]\r\nnumber=2\r\n1=a\r\n2=b\r\n3=c\r\n4=d\r\n5=e\r\n\r\n[Comment]\r\n"
                               "1=x\r\n5=y\r\n2=\r\n[Other]\r\nkeep = me\r\n[New]\r\nk=v\r\n");
}

// The file after the dialog stored three pictures, 5 seconds, auto-play on,
// and the window closed at (120, 80).
TEST(SettingsFile, DialogWritesThenCloseGiveTheDocumentedFileByteForByte)
{
    TempDir dir;
    const std::string path = dir.Path("vistrel.ini");
    {
        ProfileFile file(path);
        // An empty title is still written, as `2=`, so the Comment keys stay numbered like the
        // List keys.
        file.WriteInteger("List", "Number", 3);
        const char* names[] = {"C:\\Pictures\\sea.jpg", "C:\\Pictures\\hill.bmp", "C:\\Pictures\\town.jpg"};
        const char* titles[] = {"Morning", "", "Evening"};
        for (int k = 1; k <= 3; ++k) {
            file.WriteString("List", std::to_string(k), names[k - 1]);
            file.WriteString("Comment", std::to_string(k), titles[k - 1]);
        }
        file.WriteInteger("Misc", "Timer", 5);
        // WriteBool stores true as `1`.
        file.WriteBool("Misc", "AutoPlay", true);
        file.Flush();
    }
    // WritePosition runs after the profile was flushed and appends a `[Position]` section to the
    // file that is already on disk.
    storage::WritePosition(path, 120, 80);
    EXPECT_EQ(ReadBytes(path), "[List]\r\nNumber=3\r\n1=C:\\Pictures\\sea.jpg\r\n2=C:\\Pictures\\hill.bmp\r\n"
                               "3=C:\\Pictures\\town.jpg\r\n[Comment]\r\n1=Morning\r\n2=\r\n3=Evening\r\n[Misc]\r\n"
                               "Timer=5\r\nAutoPlay=1\r\n[Position]\r\nLeft=120\r\nTop=80\r\n");
}

// Each case writes a settings file and checks what start-up reads from it. Timer seconds become
// milliseconds, so 5 gives 5000. Any nonzero AutoPlay integer counts as on, so 2 gives true.
// Left=-9999 counts as not stored, while Top=-5 and Top=0 are stored. 4294967 × 1000 = 4294967000
// still fits in 32 unsigned bits, but 4294968 × 1000 does not, so that timer reads as 0. Negative
// and non-integer timers also read as 0.
TEST(SettingsFile, StartupReadsDefaultsAndNotStoredPositions)
{
    struct Case {
        const char* file;
        std::uint32_t intervalMs;
        bool autoPlay;
        std::optional<int> left, top;
    };
    const Case cases[] = {
        {"", 0, false, {}, {}},
        {"[Misc]\nTimer=5\nAutoPlay=2\n[Position]\nLeft=-9999\nTop=-5\n", 5000, true, {}, -5},
        {"[Misc]\nTimer=$A\nAutoPlay=True\n[Position]\nLeft=abc\nTop=\n", 10000, false, {}, {}},
        {"[Misc]\nTimer=x\n[Position]\nLeft=100000\nTop=0\n", 0, false, 100000, 0},
        {"[Misc]\nTimer=4294967\n", 4294967000u, false, {}, {}},
        {"[Misc]\nTimer=4294968\n", 0, false, {}, {}}, // would wrap: counts as not stored
        {"[Misc]\nTimer=-1\n", 0, false, {}, {}},
        {"[Misc]\nTimer=$FFFFFFFF\n", 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.Path("v.ini");
        // An empty text means that no file is written at all.
        if (*c.file) WriteBytes(path, c.file);
        const storage::StartupSettings s = storage::ReadStartupSettings(path);
        EXPECT_EQ(s.intervalMs, c.intervalMs) << c.file;
        EXPECT_EQ(s.autoPlay, c.autoPlay) << c.file;
        EXPECT_EQ(s.left, c.left) << c.file;
        EXPECT_EQ(s.top, c.top) << c.file;
    }
}

// Number alone decides how many entries are read. Negative, empty or non-numeric Number values
// give an empty list. Keys missing below Number give "" in both vectors, and a key past Number
// (`2=beyond`) is ignored. Titles come from the Comment section under the same trimming and quote
// rules as other values, and `0x2` reads as 2.
TEST(SettingsFile, StoredListFollowsNumber)
{
    struct Case {
        const char* file;
        std::vector<std::string> names, titles;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"[List]\nNumber=-1\n1=a\n", {}, {}},
        {"[List]\nNumber=\n1=a\n", {}, {}},
        {"[List]\nNumber=two\n1=a\n", {}, {}},
        {"[List]\nNumber=3\n1=a\n2=b\n[Comment]\n1=A\n2=B\n", {"a", "b", ""}, {"A", "B", ""}},
        {"[List]\nNumber=1\n1= spaced \n2=beyond\n[Comment]\n1=\"quoted\"\n", {"spaced"}, {"quoted"}},
        {"[List]\nNumber=0x2\n1=a\n2=b\n3=c\n", {"a", "b"}, {"", ""}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.Path("v.ini");
        if (*c.file) WriteBytes(path, c.file);
        std::vector<std::string> names, titles;
        storage::ReadStoredList(path, names, titles);
        EXPECT_EQ(names, c.names) << c.file;
        EXPECT_EQ(titles, c.titles) << c.file;
    }
}

// A Number far larger than the stored keys does not produce two billion entries. Reading stops
// kMaxEntriesPastLastKey entries after the last stored key, so key 2 is followed by that many
// empty names, with a title slot for each.
TEST(SettingsFile, HugeNumberStopsPastTheLastStoredKey)
{
    TempDir dir;
    const std::string path = dir.Path("v.ini");
    WriteBytes(path, "[List]\nNumber=2147483647\n1=a\n2=b\n");
    std::vector<std::string> names, titles;
    storage::ReadStoredList(path, names, titles);
    ASSERT_EQ(names.size(), 2u + storage::settings::kMaxEntriesPastLastKey);
    EXPECT_EQ(names[1], "b");
    EXPECT_EQ(names.back(), "");
    EXPECT_EQ(titles.size(), names.size());
}

TEST(SettingsFile, UnwritableFileOrFolderGivesTheWriteErrorAndChangesNothing)
{
    // Root can write a 0444 file, so the check cannot fail as intended when the test runs as root.
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    TempDir dir;
    const std::string path = dir.Path("v.ini");
    WriteBytes(path, "[Position]\nLeft=1\n");
    chmod(path.c_str(), 0444);
    try {
        storage::WritePosition(path, 5, 6);
        // This is reached only if WritePosition returned without throwing.
        FAIL();
    } catch (const platform::WriteError& e) {
        // The exception text is the path followed by the message, with no full stop. The dialog's
        // reports show the same text with one added.
        EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
    }
    // After the failed write the file keeps its original LF bytes, unchanged.
    EXPECT_EQ(ReadBytes(path), "[Position]\nLeft=1\n");
}

// When a regular file sits where the settings folder should be, the write fails with WriteError
// instead of creating anything.
TEST(SettingsFile, FolderThatIsAFileGivesTheWriteError)
{
    TempDir dir;
    WriteBytes(dir.Path("notafolder"), "x");
    const std::string path = dir.Path("notafolder/v.ini");
    EXPECT_THROW(storage::WritePosition(path, 5, 6), platform::WriteError);
}

// When the executable's folder is writable, the settings file sits beside the executable, with its
// extension replaced. For example, "vistrel.bin" gives "vistrel.ini", and a dot in a folder name
// is left alone. When that folder is not writable, an absolute XDG folder gets a "vistrel"
// subfolder. An empty or relative XDG value falls back to home/.config.
TEST(SettingsFile, PathIsBesideTheExecutableOrInTheXdgFolderWhenThatIsNotWritable)
{
    struct Case {
        const char* exe;
        bool writable;
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {"/opt/app/vistrel", true, "/x", "/home/u", "/opt/app/vistrel.ini"},
        {"/opt/app/vistrel.bin", true, "", "", "/opt/app/vistrel.ini"},
        {"/opt/a.b/vistrel", true, "", "", "/opt/a.b/vistrel.ini"},
        {"/usr/bin/vistrel", false, "/home/u/cfg", "/home/u", "/home/u/cfg/vistrel/vistrel.ini"},
        {"/usr/bin/vistrel", false, "", "/home/u", "/home/u/.config/vistrel/vistrel.ini"},
        {"/usr/bin/vistrel", false, "relative/cfg", "/home/u", "/home/u/.config/vistrel/vistrel.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storage::SettingsPathFor(c.exe, c.writable, c.xdg, c.home), c.path) << c.exe << " " << c.xdg;
}

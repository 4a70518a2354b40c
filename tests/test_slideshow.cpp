// Start-up, stepping and shut-down of the slideshow, seen through the
// real main window on the offscreen platform.
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "platform/ErrorReport.h"
#include "ui/Main.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder, a FakePrompts that records every message box shown, and
// a settings path inside that folder that does not exist until Settings writes it.
struct Fixture {
    TempDir dir;
    FakePrompts prompts;
    // This initialiser reads dir, so dir must stay declared above ini; reordering the members
    // would build the path from an unconstructed TempDir.
    std::string ini = dir.Path("vistrel.ini");

    // Writing again under an existing name replaces that file, which
    // OneEntryReloadsItsFileEveryStep uses to swap a picture on disk.
    std::string Bmp(const std::string& name, int w, int h)
    {
        WriteBytes(dir.Path(name), Encoded(PatternImage(w, h), "bmp"));
        return dir.Path(name);
    }
    std::string Jpg(const std::string& name, int w, int h)
    {
        WriteBytes(dir.Path(name), MakeJpeg(PatternImage(w, h)));
        return dir.Path(name);
    }
    // The text is written byte for byte, so each test picks its own line endings, CRLF or bare LF,
    // and both are expected to load.
    void Settings(const std::string& text) { WriteBytes(ini, text); }
};

QSize SizeOf(const TForm1& form) { return form.size(); }

} // namespace

// With no settings file and no arguments the form has an empty list, a zero interval with the
// timer stopped, the default position and size, and the not-configured hint, all without showing a
// box.
TEST(Startup, FirstRunWithoutSettingsOrArguments)
{
    Fixture f;
    TForm1 form({}, f.ini);
    EXPECT_TRUE(form.State().FileList.Empty());
    EXPECT_EQ(form.IntervalMs(), 0u);
    EXPECT_FALSE(form.Timer1->Running());
    EXPECT_FALSE(form.State().AutoPlay);
    EXPECT_EQ(form.pos(), QPoint(816, 256));
    EXPECT_EQ(SizeOf(form), QSize(160, 100));
    EXPECT_EQ(form.Hint(), "データが未設定です。右クリックで設定画面を開いてください。");
    EXPECT_TRUE(f.prompts.boxes.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.ini))); // reading never creates it
}

// Timer is read in seconds: Timer=5 gives IntervalMs 5000, and the window is fitted to the first
// picture's 300 × 200.
TEST(Startup, StoredSettingsAndListAreApplied)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 300, 200);
    const std::string b = f.Jpg("b.jpg", 40, 30);
    // The empty "2=" under Comment still yields an empty title, so TitleList keeps one title per
    // file entry.
    f.Settings("[List]\r\nNumber=2\r\n1=" + a + "\r\n2=" + b + "\r\n[Comment]\r\n1=Morning\r\n2=\r\n[Misc]\r\nTimer=5\r\n"
               "AutoPlay=1\r\n[Position]\r\nLeft=-300\r\nTop=20000\r\n");
    TForm1 form({}, f.ini);
    EXPECT_EQ(form.State().FileList.Items(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(form.State().TitleList.Items(), (std::vector<std::string>{"Morning", ""}));
    EXPECT_EQ(form.State().CurrentIndex, 0);
    EXPECT_EQ(form.IntervalMs(), 5000u);
    EXPECT_TRUE(form.State().AutoPlay);
    EXPECT_EQ(form.pos(), QPoint(-300, 20000)); // applied unchanged, even off every screen
    EXPECT_EQ(SizeOf(form), QSize(300, 200));
    EXPECT_EQ(form.Hint(), "Morning");
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// Number decides the count: key 2 is absent, yet the list still holds two entries, the second one
// empty.
TEST(Startup, NumberBeyondTheKeysGivesMissingEntries)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    f.Settings("[List]\nNumber=2\n1=" + a + "\n[Position]\nLeft=-9999\nTop=x\n");
    TForm1 form({}, f.ini);
    EXPECT_EQ(form.State().FileList.Count(), 2);
    // With Left=-9999 and a non-numeric Top, the default position is kept.
    EXPECT_EQ(form.pos(), QPoint(816, 256));
    // Stepping to the empty entry reports the missing file with an empty name before the message
    // text.
    form.ShowNextPicture();
    EXPECT_EQ(f.prompts.Plain(), (std::vector<std::string>{"が存在しません"}));
    EXPECT_EQ(SizeOf(form), QSize(30, 20)); // fitted to the picture still held
}

TEST(Startup, ErrorInFirstPictureIsReportedAndCreationCompletes)
{
    Fixture f;
    WriteBytes(f.dir.Path("bad.jpg"), "garbage");
    f.Settings("[List]\nNumber=1\n1=" + f.dir.Path("bad.jpg") + "\n[Misc]\nTimer=2\n");
    TForm1 form({}, f.ini);
    ASSERT_EQ(f.prompts.Errors().size(), 1u);
    // rfind with start 0 checks only that the error begins with this prefix; the JPEG error number
    // is left unchecked.
    EXPECT_EQ(f.prompts.Errors()[0].rfind("JPEG エラー #", 0), 0u);
    EXPECT_EQ(f.prompts.Errors()[0].back(), '.');
    EXPECT_EQ(form.IntervalMs(), 2000u);
    EXPECT_EQ(SizeOf(form), QSize(200, 106)); // never fitted: the designed size
}

// Only a successful load changes the hint and size: steps that fail keep the previous picture's,
// so index 6 ("sixth") still shows "fifth|more" and 40 × 30, and the last step wraps from 6 to 0.
TEST(Stepping, WalksTheListWithWrapAndReportsEachFailure)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 300, 200);
    // The upper-case ".JPG" extension must still load as JPEG.
    const std::string b = f.Jpg("b.JPG", 40, 30);
    WriteBytes(f.dir.Path("bad.bmp"), "BM broken");
    WriteBytes(f.dir.Path("c.png"), "png");
    // A folder named like a picture counts as a missing file, not as a load error.
    QDir().mkpath(QString::fromStdString(f.dir.Path("folder.jpg")));
    f.Settings("[List]\nNumber=7\n1=" + a + "\n2=" + f.dir.Path("gone.jpg") + "\n3=" + f.dir.Path("folder.jpg") +
               "\n4=\n5=" + b + "\n6=" + f.dir.Path("c.png") + "\n7=" + f.dir.Path("bad.bmp") +
               "\n[Comment]\n1=first\n5=fifth|more\n6=sixth\n7=seventh\n");
    TForm1 form({}, f.ini);
    ASSERT_EQ(SizeOf(form), QSize(300, 200));

    // Expected outcome after one step; an empty plain or error string means no box of that kind is
    // expected.
    struct Step {
        int index;
        std::string plain, error, hint;
        QSize size;
    } steps[] = {
        {1, f.dir.Path("gone.jpg") + "が存在しません", "", "first", {300, 200}},
        {2, f.dir.Path("folder.jpg") + "が存在しません", "", "first", {300, 200}},
        {3, "が存在しません", "", "first", {300, 200}},
        {4, "", "", "fifth|more", {40, 30}},
        {5, "", "拡張子 .png の画像形式は処理できません.", "fifth|more", {40, 30}},
        {6, "", "ビットマップイメージが不正です.", "fifth|more", {40, 30}},
        {0, "", "", "first", {300, 200}},
    };
    for (const Step& s : steps) {
        // Boxes are cleared so each step checks only the messages raised by that step.
        f.prompts.boxes.clear();
        // Failures thrown by a step are expected to reach the prompts as error boxes through
        // platform::Guarded.
        platform::Guarded([&] { form.ShowNextPicture(); });
        EXPECT_EQ(form.State().CurrentIndex, s.index);
        EXPECT_EQ(f.prompts.Plain(), s.plain.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.plain})
            << s.index;
        EXPECT_EQ(f.prompts.Errors(), s.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.error})
            << s.index;
        EXPECT_EQ(form.Hint(), s.hint) << s.index;
        EXPECT_EQ(SizeOf(form), s.size) << s.index;
    }
}

// With one entry, stepping wraps straight back to index 0 and reads the file again, so the
// replaced 50 × 60 picture shows.
TEST(Stepping, OneEntryReloadsItsFileEveryStep)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    f.Settings("[List]\nNumber=1\n1=" + a + "\n");
    TForm1 form({}, f.ini);
    EXPECT_EQ(SizeOf(form), QSize(30, 20));
    f.Bmp("a.bmp", 50, 60); // replaced on disk
    form.ShowNextPicture();
    EXPECT_EQ(form.State().CurrentIndex, 0);
    EXPECT_EQ(SizeOf(form), QSize(50, 60));
}

// ClearEntries empties the lists but leaves CurrentIndex, so it is set to 3 here to show that
// stepping an empty list resets it to 0 quietly.
TEST(Stepping, EmptyListShowsNothingAndKeepsTheHeldPicture)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    f.Settings("[List]\nNumber=1\n1=" + a + "\n");
    TForm1 form({}, f.ini);
    form.State().ClearEntries();
    form.State().CurrentIndex = 3;
    form.ShowNextPicture();
    EXPECT_EQ(form.State().CurrentIndex, 0);
    EXPECT_EQ(SizeOf(form), QSize(30, 20));
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// An index past the end throws ListIndexError naming that index when shown directly, while
// ShowNextPicture wraps it to 0.
TEST(Stepping, IndexBeyondAShortenedListFailsForCurrentButNotForNext)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    const std::string b = f.Bmp("b.bmp", 40, 20);
    f.Settings("[List]\nNumber=2\n1=" + a + "\n2=" + b + "\n");
    TForm1 form({}, f.ini);
    form.ShowNextPicture();
    ASSERT_EQ(SizeOf(form), QSize(40, 20));
    form.State().CurrentIndex = 5;
    // Fixing the size at 77 × 77 and then lifting the limits lets a later fit resize freely, so a
    // size still at 77 × 77 proves nothing was fitted.
    form.setFixedSize(77, 77); // nothing may be fitted
    form.setMinimumSize(0, 0);
    form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    platform::Guarded([&] { form.ShowCurrentPicture(); });
    EXPECT_EQ(f.prompts.Errors(), (std::vector<std::string>{"リストのインデックスが範囲を超えています (5)"}));
    EXPECT_EQ(SizeOf(form), QSize(77, 77));
    form.ShowNextPicture();
    EXPECT_EQ(form.State().CurrentIndex, 0);
    EXPECT_EQ(SizeOf(form), QSize(30, 20));
}

// The /L and /T arguments are overridden by the move, and only the Position section is appended;
// the existing keys and CRLF endings stay as they were.
TEST(Shutdown, CloseWritesThePositionAndLeavesTheRestAlone)
{
    Fixture f;
    f.Settings("[List]\r\nNumber=0\r\n[Misc]\r\nTimer=3\r\n");
    const std::string picture = f.Bmp("a.bmp", 30, 20);
    TForm1 form({picture, "/L=40", "/T=-7"}, f.ini);
    form.show();
    form.move(123, 45);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(ReadBytes(f.ini), "[List]\r\nNumber=0\r\n[Misc]\r\nTimer=3\r\n[Position]\r\nLeft=123\r\nTop=45\r\n");
}

// When the settings cannot be written, close returns false, the window stays visible and the list
// is kept.
TEST(Shutdown, FailedWriteKeepsTheWindowOpenWithItsState)
{
    Fixture f;
    const std::string ini = f.dir.Path("no-such-folder/vistrel.ini");
    const std::string picture = f.Bmp("a.bmp", 30, 20);
    TForm1 form({picture}, ini);
    form.show();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(f.prompts.Errors(), (std::vector<std::string>{ini + " に書き込めません."}));
    EXPECT_EQ(form.State().FileList.Count(), 1);
    // ExitRequested is cleared before stepping, as the failed close may have set it.
    form.State().ExitRequested = false;
    platform::Guarded([&] { form.ShowNextPicture(); }); // still works
    EXPECT_EQ(SizeOf(form), QSize(30, 20));
}

// The settings dialog (TForm2), the version box (TForm3) and the store of
// the edited list, driven through their handlers and, shown on the
// offscreen platform, through keys.
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "platform/ErrorReport.h"
#include "ui/About.h"
#include "ui/Main.h"
#include "ui/Setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using Strings = std::vector<std::string>;

// The settings dialog's caption is this prefix followed by the list title.
const std::string kCaption = "Vistrel 設定画面 - ";
// The filter for the import and export file dialogs, made of '|'-separated description and pattern
// pairs.
const std::string kListFilter = "外部リストファイル(*.dat)|*.dat|すべてのファイル(*.*)|*.*";

// Records what the input box was asked besides its initial text.
class RecordingPrompts : public FakePrompts {
public:
    // The caption, prompt and byte limit of one input-box call.
    struct Input {
        std::string caption, prompt;
        int maxBytes;
    };
    std::vector<Input> inputs;
    // Records the arguments, then leaves the answer to FakePrompts, whose inputInitials the export
    // tests read for the initial text.
    std::string InputBox(QWidget* parent, const std::string& caption, const std::string& prompt,
                         const std::string& initial, int maxBytes) override
    {
        inputs.push_back({caption, prompt, maxBytes});
        return FakePrompts::InputBox(parent, caption, prompt, initial, maxBytes);
    }
};

// One picture entry: its file name and its title, kept in step with each other.
struct Entry {
    std::string name, title;
};

// Each test gets a fresh folder, fake prompts and a settings path inside that folder. dir must
// stay declared before ini, because ini's initializer calls dir.Path.
struct Fixture {
    TempDir dir;
    RecordingPrompts prompts;
    std::string ini = dir.Path("vistrel.ini");

    // Writes a w×h pattern bitmap and returns its full path. The tests tell which picture the main
    // window shows by comparing form.size() with these sizes.
    std::string Bmp(const std::string& name, int w, int h)
    {
        WriteBytes(dir.Path(name), Encoded(PatternImage(w, h), "bmp"));
        return dir.Path(name);
    }
    // The bytes start with "BM" but are not a valid bitmap, so loading them raises the bitmap
    // error.
    std::string Broken(const std::string& name)
    {
        WriteBytes(dir.Path(name), "BM broken");
        return dir.Path(name);
    }
    // Replaces the whole settings file with the given text.
    void Settings(const std::string& text) { WriteBytes(ini, text); }
    // A settings file holding only the list.
    void StoredList(const std::vector<Entry>& entries, const std::string& tail = {})
    {
        // Builds the settings text for the entries. For two entries the result is
        // "[List]\r\nNumber=2\r\n1=..\r\n2=..\r\n[Comment]\r\n1=..\r\n2=..\r\n", with tail
        // appended after the Comment section.
        std::string list = "[List]\r\nNumber=" + std::to_string(entries.size()) + "\r\n";
        std::string comments = "[Comment]\r\n";
        for (size_t i = 0; i < entries.size(); ++i) {
            list += std::to_string(i + 1) + "=" + entries[i].name + "\r\n";
            comments += std::to_string(i + 1) + "=" + entries[i].title + "\r\n";
        }
        Settings(list + comments + tail);
    }
};

// Reads the names through FileNameAt for each row, not from the row's shown text.
Strings Names(const TForm2& dialog)
{
    Strings names;
    for (int i = 0; i < dialog.ListBox1->count(); ++i) names.push_back(dialog.FileNameAt(i));
    return names;
}

// ListBox2 is the hidden list of titles, one row for each ListBox1 row.
Strings Titles(const TForm2& dialog)
{
    Strings titles;
    for (int i = 0; i < dialog.ListBox2->count(); ++i) titles.push_back(dialog.TitleAt(i));
    return titles;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string Caption(const QWidget& w) { return w.windowTitle().toStdString(); }

// Empty pieces are kept, so "a||b" gives {"a", "", "b"}, a trailing separator gives a trailing "",
// and empty text gives {""}.
Strings Split(const std::string& text, char separator)
{
    Strings pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// Lists both files and subfolders, so a folder created by mistake would show up in the
// comparisons.
Strings FilesIn(const std::string& folder)
{
    Strings names;
    for (const QString& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        names.push_back(n.toStdString());
    return names;
}

// An ASSERT inside a void helper returns only from the helper, so the calling test carries on
// after a failure here.
void ShowActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Acts on the settings dialog once the next modal loop has it on screen.
void WhenDialogOpens(std::function<void(TForm2&)> act)
{
    // A zero-delay timer fires on the first pass of the next event loop, which is the modal loop
    // of the dialog being opened. act is captured by value because the lambda runs after this
    // function has returned.
    QTimer::singleShot(0, [act] {
        if (auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget())) {
            act(*dialog);
            return;
        }
        // When no settings dialog is modal, any open one is rejected so that its modal loop ends
        // and the test cannot hang.
        ADD_FAILURE() << "no settings dialog on screen";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<TForm2*>(w)) dialog->reject();
    });
}

// Every button of the dialog by member, with a spy on its clicks.
struct ButtonSpies {
    // A std::map keeps Clicked in name order, so "Button10" comes before "Button2".
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
    explicit ButtonSpies(TForm2& d)
    {
        const std::pair<const char*, QAbstractButton*> all[] = {
            {"Button1", d.Button1}, {"Button2", d.Button2}, {"Button3", d.Button3},   {"Button4", d.Button4},
            {"Button5", d.Button5}, {"Button7", d.Button7}, {"Button8", d.Button8},   {"Button9", d.Button9},
            {"Button10", d.Button10}, {"CheckBox1", d.CheckBox1}};
        for (const auto& [name, button] : all)
            spies[name] = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    }
    // The names of the buttons clicked so far.
    Strings Clicked() const
    {
        // Gives one name for each click, so a button clicked twice is listed twice.
        Strings names;
        for (const auto& [name, spy] : spies)
            for (int i = 0; i < spy->count(); ++i) names.push_back(name);
        return names;
    }
};

// A button shown as down means a click is still pending. Finding none down proves that no click
// will arrive after the check.
bool AnyButtonDown(TForm2& d)
{
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->isDown()) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- opening

TEST(Opening, CopiesTheStateAndPreviewsTheCurrentEntry)
{
    // The seconds box shows the interval in whole seconds, so 2500 gives "2", 999 gives "0" and
    // 4294967295 gives "4294967". The current entry is selected and previewed in the main window:
    // its title becomes the hint and its picture sets the window size. Opening the dialog turns
    // auto-play off but leaves the index and the interval alone.
    struct Case {
        std::uint32_t intervalMs;
        bool autoPlay;
        int current;
        std::string seconds, title;
        QSize size;
    } cases[] = {
        {2500, true, 1, "2", "Beta|more", {40, 30}},
        {0, false, 0, "0", "Alpha", {30, 20}},
        {4294967295u, true, 2, "4294967", "", {50, 40}},
        {999, false, 2, "0", "", {50, 40}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), d = f.Bmp("c.bmp", 50, 40);
        f.StoredList({{a, "Alpha"}, {b, "Beta|more"}, {d, ""}});
        TForm1 form({}, f.ini);
        form.SetIntervalMs(c.intervalMs);
        form.State().CurrentIndex = c.current;
        form.State().AutoPlay = c.autoPlay;
        // The hint is set first, so an empty expected hint proves that the preview overwrote it.
        form.SetHint("before");
        TForm2 dialog(&form);
        EXPECT_EQ(Names(dialog), (Strings{a, b, d})) << c.seconds;
        EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Beta|more", ""})) << c.seconds;
        EXPECT_TRUE(dialog.ListBox2->isHidden());
        EXPECT_EQ(Text(dialog.Edit1), c.seconds);
        EXPECT_EQ(dialog.CheckBox1->isChecked(), c.autoPlay) << c.seconds;
        EXPECT_EQ(dialog.SelectedIndex(), c.current) << c.seconds;
        EXPECT_EQ(Text(dialog.Edit2), c.title) << c.seconds;
        EXPECT_EQ(form.Hint(), c.title) << c.seconds;
        EXPECT_EQ(form.size(), c.size) << c.seconds;
        EXPECT_FALSE(form.State().AutoPlay) << c.seconds;
        EXPECT_EQ(form.State().CurrentIndex, c.current);
        EXPECT_EQ(form.IntervalMs(), c.intervalMs);
        EXPECT_TRUE(f.prompts.boxes.empty());
        // The dialog edits its own copy.
        dialog.Button2Click();
        EXPECT_EQ(form.State().FileList.Items(), (Strings{a, b, d}));
    }
}

// For an index outside the list, nothing is selected and the title box stays empty. The main
// window still shows the first entry.
TEST(Opening, CurrentIndexOutsideTheListSelectsNothing)
{
    for (int current : {-1, 3, 1000}) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), d = f.Bmp("c.bmp", 50, 40);
        f.StoredList({{a, "Alpha"}, {b, "Beta"}, {d, "Gamma"}});
        TForm1 form({}, f.ini);
        form.State().CurrentIndex = current;
        form.State().AutoPlay = true;
        TForm2 dialog(&form);
        EXPECT_EQ(dialog.SelectedIndex(), -1) << current;
        EXPECT_TRUE(dialog.ListBox1->selectedItems().isEmpty()) << current;
        EXPECT_EQ(Text(dialog.Edit2), "") << current;
        EXPECT_EQ(form.Hint(), "Alpha") << current;
        EXPECT_EQ(form.size(), QSize(30, 20)) << current;
        EXPECT_FALSE(form.State().AutoPlay) << current;
        EXPECT_EQ(form.State().CurrentIndex, current);
        EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Beta", "Gamma"}));
    }
}

// A current entry whose file is gone is selected, but its title is not shown, and the main window
// keeps the first picture.
TEST(Opening, MissingCurrentFileLeavesTheTitleBoxEmpty)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    f.StoredList({{a, "Alpha"}, {f.dir.Path("gone.bmp"), "Gone"}});
    TForm1 form({}, f.ini);
    form.State().CurrentIndex = 1;
    form.State().AutoPlay = true;
    TForm2 dialog(&form);
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    EXPECT_EQ(Text(dialog.Edit2), "");
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Gone"}));
    EXPECT_EQ(form.Hint(), "Alpha");
    EXPECT_FALSE(form.State().AutoPlay);
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// Unlike a normal opening, a broken current picture is reported and auto-play stays on. The title
// box already holds "Broken" because it was filled before the load failed.
TEST(Opening, BadFirstPictureIsReportedAndAutoPlayKeepsItsValue)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    const std::string bad = f.Broken("bad.bmp");
    f.StoredList({{a, "Alpha"}, {bad, "Broken"}});
    TForm1 form({}, f.ini);
    form.State().CurrentIndex = 1;
    form.State().AutoPlay = true;
    TForm2 dialog(&form);
    EXPECT_EQ(f.prompts.Errors(), (Strings{"ビットマップイメージが不正です."}));
    EXPECT_TRUE(form.State().AutoPlay);
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    EXPECT_EQ(Text(dialog.Edit2), "Broken"); // set before the load failed
    EXPECT_EQ(form.Hint(), "Alpha");
    EXPECT_EQ(form.size(), QSize(30, 20));
    EXPECT_EQ(Names(dialog), (Strings{a, bad}));
}

TEST(Opening, ActivationPutsTheListTitleInTheCaption)
{
    struct Case {
        std::string title, shown;
    } cases[] = {{"", ""}, {"Holiday 2026", "Holiday 2026"}, {"\x93\xfa\x96\x7b", "日本"}};
    for (const Case& c : cases) {
        Fixture f;
        TForm1 form({}, f.ini);
        form.State().ListTitle = c.title;
        TForm2 dialog(&form);
        // FormActivate is called directly here, without showing the dialog.
        dialog.FormActivate();
        EXPECT_EQ(Caption(dialog), kCaption + c.shown);
    }
    // Shown, the activation itself sets it, with the title as it is then.
    Fixture f;
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    // The title changes after the dialog is built and before it is shown. QTRY waits for the
    // activation event, which comes through the event loop.
    form.State().ListTitle = "Later";
    ShowActive(dialog);
    QTRY_COMPARE(dialog.windowTitle(), QString::fromStdString(kCaption + "Later"));
}

// ---------------------------------------------------------------- preview

TEST(Preview, SelectingAnEntryShowsItInTheMainWindow)
{
    // Selection previews the entry with the following results. A missing file leaves the title
    // box, the hint and the size as they were. A broken file puts its title in the box and reports
    // the error, but the hint and size stay from the last good picture. Neither case touches the
    // main window's CurrentIndex or the title list.
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    const std::string bad = f.Broken("bad.bmp");
    f.StoredList({{a, "Alpha"}, {f.dir.Path("gone.bmp"), "Gone"}, {bad, "Broken"}, {b, ""}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    ASSERT_EQ(Text(dialog.Edit2), "Alpha");

    struct Step {
        int row;
        std::string titleBox, hint, error;
        QSize size;
    } steps[] = {
        {3, "", "", "", {40, 30}},
        {1, "", "", "", {40, 30}}, // missing: everything stays
        {0, "Alpha", "Alpha", "", {30, 20}},
        {1, "Alpha", "Alpha", "", {30, 20}},
        {2, "Broken", "Alpha", "ビットマップイメージが不正です.", {30, 20}},
        {3, "", "", "", {40, 30}},
    };
    for (const Step& s : steps) {
        // The boxes are cleared each round, so every step sees only its own error.
        f.prompts.boxes.clear();
        dialog.ListBox1->setCurrentRow(s.row);
        EXPECT_EQ(dialog.SelectedIndex(), s.row);
        EXPECT_EQ(Text(dialog.Edit2), s.titleBox) << s.row;
        EXPECT_EQ(form.Hint(), s.hint) << s.row;
        EXPECT_EQ(form.size(), s.size) << s.row;
        EXPECT_EQ(f.prompts.Errors(), s.error.empty() ? Strings{} : Strings{s.error}) << s.row;
        EXPECT_EQ(form.State().CurrentIndex, 0);
    }
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Gone", "Broken", ""}));
}

TEST(Preview, NothingSelectedDoesNothing)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    f.StoredList({{a, "Alpha"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    // Clears the selection, so the click handler below has no entry to show.
    dialog.Select(-1);
    dialog.Edit2->setText("kept");
    form.SetHint("kept too");
    dialog.ListBox1Click();
    EXPECT_EQ(Text(dialog.Edit2), "kept");
    EXPECT_EQ(form.Hint(), "kept too");
}

// Every left click previews its entry, even the one already selected, and clicking the broken
// entry again reports the error again. Right and middle clicks do nothing.
TEST(Preview, EveryLeftClickOnAnEntryShowsItEvenWhenAlreadySelected)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    const std::string bad = f.Broken("bad.bmp");
    f.StoredList({{a, "Alpha"}, {b, "Beta"}, {bad, "Broken"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    ShowActive(dialog);
    auto click = [&](int row, Qt::MouseButton button = Qt::LeftButton) {
        // Clicks the centre of the row in the viewport, because the list widget takes its mouse
        // events there.
        const QRect rect = dialog.ListBox1->visualItemRect(dialog.ListBox1->item(row));
        QTest::mouseClick(dialog.ListBox1->viewport(), button, {}, rect.center());
    };
    dialog.ListBox1->setCurrentRow(1);
    // Deleting the second of three entries selects the first, and the title box keeps "Beta"
    // because a delete does not preview.
    dialog.Button2Click(); // selects the first entry without showing it
    ASSERT_EQ(dialog.SelectedIndex(), 0);
    ASSERT_EQ(Text(dialog.Edit2), "Beta");
    struct Step {
        int row;
        Qt::MouseButton button;
        int selected;
        std::string titleBox;
        QSize size;
        size_t errors;
    } steps[] = {
        {0, Qt::LeftButton, 0, "Alpha", {30, 20}, 0},   // the selected one
        {1, Qt::LeftButton, 1, "Broken", {30, 20}, 1},  // another one: shown once
        {1, Qt::LeftButton, 1, "Broken", {30, 20}, 2},  // again
        {0, Qt::RightButton, 1, "Broken", {30, 20}, 2}, // other buttons do nothing
        {0, Qt::MiddleButton, 1, "Broken", {30, 20}, 2},
    };
    for (const Step& s : steps) {
        click(s.row, s.button);
        EXPECT_EQ(dialog.SelectedIndex(), s.selected) << s.row << " " << s.button;
        EXPECT_EQ(Text(dialog.Edit2), s.titleBox) << s.row << " " << s.button;
        EXPECT_EQ(form.size(), s.size) << s.row << " " << s.button;
        EXPECT_EQ(f.prompts.Errors().size(), s.errors) << s.row << " " << s.button;
    }
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Broken"}));
    EXPECT_EQ(form.State().CurrentIndex, 0);
}

TEST(Preview, ArrowKeysInTheListShowTheEntryTheyReach)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    f.StoredList({{a, "Alpha"}, {b, "Beta"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    ShowActive(dialog);
    // Focus goes to the list so that the key clicks reach it.
    dialog.ListBox1->setFocus();
    struct Step {
        Qt::Key key;
        int selected;
        std::string title;
        QSize size;
    } steps[] = {{Qt::Key_Down, 1, "Beta", {40, 30}},
                 {Qt::Key_Up, 0, "Alpha", {30, 20}},
                 {Qt::Key_End, 1, "Beta", {40, 30}},
                 {Qt::Key_Home, 0, "Alpha", {30, 20}}};
    for (const Step& s : steps) {
        QTest::keyClick(dialog.ListBox1, s.key);
        EXPECT_EQ(dialog.SelectedIndex(), s.selected) << s.key;
        EXPECT_EQ(Text(dialog.Edit2), s.title) << s.key;
        EXPECT_EQ(form.Hint(), s.title) << s.key;
        EXPECT_EQ(form.size(), s.size) << s.key;
        EXPECT_EQ(form.State().CurrentIndex, 0);
    }
}

// ---------------------------------------------------------------- add

TEST(Add, AsksForPicturesWithEveryPictureType)
{
    Fixture f;
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    dialog.Button1Click();
    ASSERT_EQ(f.prompts.fileRequests.size(), 1u);
    const platform::FileDialogRequest r = f.prompts.fileRequests[0];
    EXPECT_EQ(r.title, "リスト追加ファイル選択ダイアログ");
    EXPECT_EQ(r.filterIndex, 1);
    const Strings pieces = Split(r.filter, '|');
    ASSERT_EQ(pieces.size(), 14u) << r.filter;
    Strings patterns;
    // Even pieces are descriptions and odd pieces are patterns.
    for (size_t i = 0; i < pieces.size(); i += 2) {
        EXPECT_FALSE(pieces[i].empty()) << i;
        patterns.push_back(pieces[i + 1]);
    }
    EXPECT_EQ(patterns,
              (Strings{"*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf", "*.jpg", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf"}));
    // Pieces 2 and 4 are the descriptions of the "*.jpg" and "*.jpeg" patterns.
    EXPECT_NE(pieces[2].find("JPEG"), std::string::npos);
    EXPECT_NE(pieces[4].find("JPEG"), std::string::npos);
    // Cancelled: nothing changes.
    EXPECT_EQ(dialog.ListBox1->count(), 0);
    EXPECT_EQ(dialog.SelectedIndex(), -1);
}

// The chosen files are appended last first, each with an empty title, and the selection ends on
// the last row. In "bad stops the walk", c is appended and shown (50×40), then bad is appended,
// and its load fails. a is never reached. The main window's own list does not change.
TEST(Add, AppendsTheChosenFilesLastFirst)
{
    struct Case {
        std::string name;
        Strings chosen;   // by file name in f.dir
        Strings appended; // by file name
        std::string error;
        QSize size;
    } cases[] = {
        {"three", {"a.bmp", "b.bmp", "c.bmp"}, {"c.bmp", "b.bmp", "a.bmp"}, "", {30, 20}},
        {"one", {"b.bmp"}, {"b.bmp"}, "", {40, 30}},
        {"missing goes in", {"a.bmp", "gone.bmp"}, {"gone.bmp", "a.bmp"}, "", {30, 20}},
        {"bad stops the walk", {"a.bmp", "bad.bmp", "c.bmp"}, {"c.bmp", "bad.bmp"}, "ビットマップイメージが不正です.", {50, 40}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string x = f.Bmp("x.bmp", 20, 20);
        // The comma expressions only create the files; the paths that Bmp and Broken return are
        // dropped.
        f.Bmp("a.bmp", 30, 20), f.Bmp("b.bmp", 40, 30), f.Bmp("c.bmp", 50, 40), f.Broken("bad.bmp");
        f.StoredList({{x, "Ex"}});
        TForm1 form({}, f.ini);
        TForm2 dialog(&form);
        Strings chosen;
        for (const std::string& n : c.chosen) chosen.push_back(f.dir.Path(n));
        // One answer: accepted, these files, filter index 3.
        f.prompts.fileAnswers = {{true, chosen, 3}};
        // Guarded turns the error thrown by the handler into a reported box. Called directly, as
        // in DirectCallRaisesTheLoadError, the handler throws instead.
        platform::Guarded([&] { dialog.Button1Click(); });
        Strings names{x}, titles{"Ex"};
        for (const std::string& n : c.appended) names.push_back(f.dir.Path(n)), titles.push_back("");
        EXPECT_EQ(Names(dialog), names) << c.name;
        EXPECT_EQ(Titles(dialog), titles) << c.name;
        EXPECT_EQ(dialog.SelectedIndex(), static_cast<int>(names.size()) - 1) << c.name;
        EXPECT_EQ(Text(dialog.Edit2), "") << c.name;
        EXPECT_EQ(form.size(), c.size) << c.name;
        EXPECT_EQ(f.prompts.Errors(), c.error.empty() ? Strings{} : Strings{c.error}) << c.name;
        EXPECT_EQ(form.State().FileList.Items(), (Strings{x})) << c.name;
        EXPECT_EQ(form.State().CurrentIndex, 0);
    }
}

// The load error escapes a direct call, and the broken file is already in the list by then.
TEST(Add, DirectCallRaisesTheLoadError)
{
    Fixture f;
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    f.prompts.fileAnswers = {{true, {f.Broken("bad.bmp")}, 1}};
    EXPECT_THROW(dialog.Button1Click(), platform::Error);
    EXPECT_EQ(Names(dialog), (Strings{f.dir.Path("bad.bmp")}));
}

// ---------------------------------------------------------------- delete, up, down

TEST(Delete, RemovesTheEntryAndSelectsANeighbourWithoutPreview)
{
    // The table gives, for each deleted index of five, the entries left and the index selected
    // afterwards. Deleting with nothing selected changes nothing. Nothing is previewed: the title
    // box, the hint and the window size stay as they were, and the main window still holds five
    // entries.
    struct Case {
        int selected;
        std::vector<int> left;
        int selectedAfter;
    } cases[] = {
        {4, {0, 1, 2, 3}, 3}, {3, {0, 1, 2, 4}, 2}, {1, {0, 2, 3, 4}, 1},
        {0, {1, 2, 3, 4}, 0}, {-1, {0, 1, 2, 3, 4}, -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::vector<Entry> entries;
        for (int i = 0; i < 5; ++i)
            entries.push_back({f.Bmp("p" + std::to_string(i) + ".bmp", 20 + i, 10 + i), "T" + std::to_string(i)});
        f.StoredList(entries);
        TForm1 form({}, f.ini);
        TForm2 dialog(&form);
        if (c.selected >= 0) dialog.ListBox1->setCurrentRow(c.selected);
        else dialog.Select(-1);
        const std::string box = Text(dialog.Edit2);
        const QSize size = form.size();
        const std::string hint = form.Hint();
        dialog.Button2Click();
        Strings names, titles;
        for (int i : c.left) names.push_back(entries[i].name), titles.push_back(entries[i].title);
        EXPECT_EQ(Names(dialog), names) << c.selected;
        EXPECT_EQ(Titles(dialog), titles) << c.selected;
        EXPECT_EQ(dialog.SelectedIndex(), c.selectedAfter) << c.selected;
        EXPECT_EQ(Text(dialog.Edit2), box) << c.selected;
        EXPECT_EQ(form.size(), size) << c.selected;
        EXPECT_EQ(form.Hint(), hint) << c.selected;
        EXPECT_EQ(form.State().FileList.Count(), 5);
    }
}

// Opening selects the first entry, and deleting it from a list of two leaves nothing selected.
// Deleting the last entry empties both lists, while the title box keeps "Alpha" from the opening.
TEST(Delete, FirstOfTwoLeavesNothingSelectedAndTheLastEmptiesTheList)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    f.StoredList({{a, "Alpha"}, {b, "Beta"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    dialog.Button2Click();
    EXPECT_EQ(Names(dialog), (Strings{b}));
    EXPECT_EQ(dialog.SelectedIndex(), -1);
    dialog.Select(0);
    dialog.Button2Click();
    EXPECT_EQ(dialog.ListBox1->count(), 0);
    EXPECT_EQ(dialog.ListBox2->count(), 0);
    EXPECT_EQ(dialog.SelectedIndex(), -1);
    EXPECT_EQ(Text(dialog.Edit2), "Alpha");
    EXPECT_TRUE(f.prompts.boxes.empty());
}

TEST(UpDown, MovesTheEntryWithItsTitleWithoutPreview)
{
    // action points to Button3Click (up) or Button4Click (down). The selection follows the moved
    // entry. Moving the first entry up or the last entry down does nothing.
    struct Case {
        const char* name;
        void (TForm2::*action)();
        int selected;
        std::vector<int> order;
        int selectedAfter;
    } cases[] = {
        {"up middle", &TForm2::Button3Click, 2, {0, 2, 1, 3}, 1},
        {"up last", &TForm2::Button3Click, 3, {0, 1, 3, 2}, 2},
        {"up first", &TForm2::Button3Click, 0, {0, 1, 2, 3}, 0},
        {"up none", &TForm2::Button3Click, -1, {0, 1, 2, 3}, -1},
        {"down middle", &TForm2::Button4Click, 1, {0, 2, 1, 3}, 2},
        {"down first", &TForm2::Button4Click, 0, {1, 0, 2, 3}, 1},
        {"down last", &TForm2::Button4Click, 3, {0, 1, 2, 3}, 3},
        {"down none", &TForm2::Button4Click, -1, {0, 1, 2, 3}, -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::vector<Entry> entries;
        for (int i = 0; i < 4; ++i)
            entries.push_back({f.Bmp("p" + std::to_string(i) + ".bmp", 20 + i, 10 + i), "T" + std::to_string(i)});
        f.StoredList(entries);
        TForm1 form({}, f.ini);
        TForm2 dialog(&form);
        if (c.selected >= 0) dialog.ListBox1->setCurrentRow(c.selected);
        else dialog.Select(-1);
        dialog.Edit2->setText("box"); // the selected entry's title, when one is
        const QSize size = form.size();
        const std::string hint = form.Hint();
        // Text in the title box goes to the selected entry, so that entry's expected title becomes
        // "box" before the move.
        if (c.selected >= 0) entries[c.selected].title = "box";
        (dialog.*c.action)();
        Strings names, titles;
        for (int i : c.order) names.push_back(entries[i].name), titles.push_back(entries[i].title);
        EXPECT_EQ(Names(dialog), names) << c.name;
        EXPECT_EQ(Titles(dialog), titles) << c.name;
        EXPECT_EQ(dialog.SelectedIndex(), c.selectedAfter) << c.name;
        EXPECT_EQ(Text(dialog.Edit2), "box") << c.name;
        EXPECT_EQ(form.size(), size) << c.name;
        EXPECT_EQ(form.Hint(), hint) << c.name;
    }
}

// ---------------------------------------------------------------- title box

TEST(TitleBox, EveryChangeGoesToTheSelectedEntry)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    f.StoredList({{a, "Alpha"}, {b, "Beta"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    QTest::keyClicks(dialog.Edit2, "!?");
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha!?", "Beta"}));
    dialog.Edit2->setText("日本");
    EXPECT_EQ(Titles(dialog), (Strings{"日本", "Beta"}));
    dialog.Edit2->clear();
    EXPECT_EQ(Titles(dialog), (Strings{"", "Beta"}));
    dialog.Select(-1);
    dialog.Edit2->setText("nobody's");
    EXPECT_EQ(Titles(dialog), (Strings{"", "Beta"}));
    EXPECT_EQ(form.State().TitleList.Items(), (Strings{"Alpha", "Beta"}));
}

// Selecting a missing file leaves the box showing "Alpha". The first keystroke then writes the
// whole box, "Alphax", over "Gone".
TEST(TitleBox, AfterAMissingFileTypingGivesTheWholeBoxToTheSelectedEntry)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    f.StoredList({{a, "Alpha"}, {f.dir.Path("gone.bmp"), "Gone"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    dialog.ListBox1->setCurrentRow(1);
    EXPECT_EQ(Text(dialog.Edit2), "Alpha");
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Gone"}));
    QTest::keyClicks(dialog.Edit2, "x");
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Alphax"}));
}

// After the delete, the box still holds the deleted entry's title. The first keystroke therefore
// writes "Betax" over the newly selected entry's title.
TEST(TitleBox, AfterDeleteTypingGoesToTheNewlySelectedEntry)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), c = f.Bmp("c.bmp", 50, 40);
    f.StoredList({{a, "Alpha"}, {b, "Beta"}, {c, "Gamma"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    dialog.ListBox1->setCurrentRow(1);
    dialog.Button2Click();
    ASSERT_EQ(dialog.SelectedIndex(), 0);
    EXPECT_EQ(Text(dialog.Edit2), "Beta");
    QTest::keyClicks(dialog.Edit2, "x");
    EXPECT_EQ(Titles(dialog), (Strings{"Betax", "Gamma"}));
}

// Shift+Enter in the title box selects and previews the next entry and wraps from the last back to
// the first. The dialog stays open.
TEST(TitleBox, ShiftEnterStepsToTheNextEntryAndWraps)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), c = f.Bmp("c.bmp", 50, 40);
    f.StoredList({{a, "Alpha"}, {b, "Beta"}, {c, "Gamma"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    ShowActive(dialog);
    dialog.Button3->setFocus();
    dialog.Edit2->setFocus();
    struct Step {
        int selected;
        std::string title;
        QSize size;
    } steps[] = {{1, "Beta", {40, 30}}, {2, "Gamma", {50, 40}}, {0, "Alpha", {30, 20}}};
    for (const Step& s : steps) {
        QTest::keyClick(dialog.Edit2, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(dialog.SelectedIndex(), s.selected);
        EXPECT_EQ(Text(dialog.Edit2), s.title);
        EXPECT_EQ(form.Hint(), s.title);
        EXPECT_EQ(form.size(), s.size);
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(form.State().CurrentIndex, 0);

    // Called directly: the focus goes to the title box; without a selection nothing happens.
    dialog.ListBox1->setFocus();
    // Called directly, the handler steps from the first entry to the second. It also moves focus
    // to the title box, which is checked with QTRY because focus changes arrive through events.
    dialog.Edit2KeyPress('\r');
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    QTRY_VERIFY(dialog.Edit2->hasFocus());
    dialog.Select(-1);
    dialog.Edit2KeyPress('\r');
    EXPECT_EQ(dialog.SelectedIndex(), -1);
    EXPECT_EQ(Text(dialog.Edit2), "Beta");
}

// ---------------------------------------------------------------- close

TEST(Close, StoresTheEditedListIntervalAndSwitch)
{
    // The whole file is what closing wrote, because it starts empty. The close also copies the
    // list, the titles, the interval (5 seconds gives 5000 ms), the switch and the selected row
    // into the main window's state. Closing is accepted and does not request an exit.
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), c = f.Bmp("c.bmp", 50, 40);
    f.Settings("");
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    f.prompts.fileAnswers = {{true, {c, b, a}, 1}};
    // The queued answer lists c, b, a; appended last first they become a, b, c.
    dialog.Button1Click();
    ASSERT_EQ(Names(dialog), (Strings{a, b, c}));
    dialog.ListBox1->setCurrentRow(0);
    dialog.Edit2->setText("Morning");
    dialog.ListBox1->setCurrentRow(2);
    dialog.Edit2->setText("Night");
    dialog.ListBox1->setCurrentRow(1);
    dialog.Edit1->setText("5");
    dialog.CheckBox1->setChecked(true);
    dialog.Button5Click();
    EXPECT_EQ(ReadBytes(f.ini), "[List]\r\nNumber=3\r\n1=" + a + "\r\n2=" + b + "\r\n3=" + c +
                                    "\r\n[Comment]\r\n1=Morning\r\n2=\r\n3=Night\r\n[Misc]\r\nTimer=5\r\nAutoPlay=1\r\n");
    EXPECT_EQ(form.State().FileList.Items(), (Strings{a, b, c}));
    EXPECT_EQ(form.State().TitleList.Items(), (Strings{"Morning", "", "Night"}));
    EXPECT_EQ(form.IntervalMs(), 5000u);
    EXPECT_TRUE(form.State().AutoPlay);
    EXPECT_EQ(form.State().CurrentIndex, 1);
    EXPECT_FALSE(form.State().ExitRequested);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// The list is always written before the interval is checked. Leading spaces, `$` hexadecimal and
// `0x` forms parse, while a trailing space, an empty box, a fraction or a value too big to be an
// integer are conversion errors. The range is 0 to 4294967 seconds, and 4294967 × 1000 still fits
// in 32 unsigned bits. After an error the file and the state already hold the new list, but the
// interval, auto-play and current index keep their old values, and the dialog stays open.
TEST(Close, IntervalIsCheckedAfterTheListIsStored)
{
    const std::string conversion = "は整数ではありません.";
    // ')' sorts before '.', so the report adds no full stop.
    const std::string range = "は間隔に使えません (0 ～ 4294967 秒 の範囲で指定してください)";
    struct Case {
        std::string text;
        int seconds; // when stored
        std::string error;
    } cases[] = {
        {"5", 5, ""},
        {"  5", 5, ""},
        {"05", 5, ""},
        {"$A", 10, ""},
        {"0x10", 16, ""},
        {"0", 0, ""},
        {"4294967", 4294967, ""},
        {"5 ", 0, "'5 ' " + conversion},
        {"", 0, "'' " + conversion},
        {"1.5", 0, "'1.5' " + conversion},
        {"99999999999", 0, "'99999999999' " + conversion},
        {"-1", 0, "'-1' " + range},
        {"4294968", 0, "'4294968' " + range},
        {"2147483647", 0, "'2147483647' " + range},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
        f.StoredList({{a, "Alpha"}}, "[Misc]\r\nTimer=7\r\nAutoPlay=0\r\n");
        TForm1 form({}, f.ini);
        form.State().AutoPlay = true;
        TForm2 dialog(&form);
        // The dialog is shown so that the isVisible checks can tell whether closing hid it.
        dialog.show();
        f.prompts.fileAnswers = {{true, {b}, 1}};
        dialog.Button1Click();
        // Auto-play was on when the dialog opened, so the check box starts ticked.
        ASSERT_TRUE(dialog.CheckBox1->isChecked());
        dialog.Edit1->setText(QString::fromStdString(c.text));
        platform::Guarded([&] { dialog.Button5Click(); });
        const std::string list = "[List]\r\nNumber=2\r\n1=" + a + "\r\n2=" + b + "\r\n[Comment]\r\n1=Alpha\r\n2=\r\n";
        EXPECT_EQ(form.State().FileList.Items(), (Strings{a, b})) << c.text;
        EXPECT_EQ(form.State().TitleList.Items(), (Strings{"Alpha", ""})) << c.text;
        if (c.error.empty()) {
            EXPECT_TRUE(f.prompts.boxes.empty()) << c.text;
            EXPECT_EQ(ReadBytes(f.ini), list + "[Misc]\r\nTimer=" + std::to_string(c.seconds) + "\r\nAutoPlay=1\r\n")
                << c.text;
            EXPECT_EQ(form.IntervalMs(), static_cast<std::uint32_t>(c.seconds) * 1000u) << c.text;
            EXPECT_TRUE(form.State().AutoPlay) << c.text;
            EXPECT_EQ(form.State().CurrentIndex, 1) << c.text;
            EXPECT_FALSE(dialog.isVisible()) << c.text;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.text;
        } else {
            EXPECT_EQ(f.prompts.Errors(), (Strings{c.error})) << c.text;
            EXPECT_EQ(ReadBytes(f.ini), list + "[Misc]\r\nTimer=7\r\nAutoPlay=0\r\n") << c.text;
            EXPECT_EQ(form.IntervalMs(), 7000u) << c.text;
            // Opening turned auto-play off, and the failed close does not turn it back on.
            EXPECT_FALSE(form.State().AutoPlay) << c.text;
            EXPECT_EQ(form.State().CurrentIndex, 0) << c.text;
            EXPECT_TRUE(dialog.isVisible()) << c.text;
        }
    }
}

// Called directly, the two kinds of bad interval throw different exception types.
TEST(Close, DirectCallRaisesTheConversionError)
{
    Fixture f;
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    dialog.Edit1->setText("x");
    EXPECT_THROW(dialog.Button5Click(), platform::ConvertError);
    dialog.Edit1->setText("-3");
    EXPECT_THROW(dialog.Button5Click(), platform::IntervalError);
}

// The settings path lies in a folder that does not exist, so Close and Exit both report the write
// error with a full stop added. After either button, nothing in the main window changes and no
// folder is created, so the test folder still holds only the two bitmaps.
TEST(Close, UnwritableSettingsFileChangesNothing)
{
    Fixture f;
    const std::string ini = f.dir.Path("no-such-folder/vistrel.ini");
    const std::string a = f.Bmp("a.bmp", 30, 20);
    TForm1 form({a}, ini);
    form.SetIntervalMs(3000);
    form.State().AutoPlay = true;
    TForm2 dialog(&form);
    dialog.show();
    f.prompts.fileAnswers = {{true, {f.Bmp("b.bmp", 40, 30)}, 1}};
    dialog.Button1Click();
    dialog.Edit1->setText("5");
    dialog.CheckBox1->setChecked(true);
    for (auto press : {&TForm2::Button5Click, &TForm2::Button8Click}) {
        f.prompts.boxes.clear();
        platform::Guarded([&] { (dialog.*press)(); });
        EXPECT_EQ(f.prompts.Errors(), (Strings{ini + " に書き込めません."}));
        EXPECT_EQ(form.State().FileList.Items(), (Strings{a}));
        EXPECT_EQ(form.State().TitleList.Items(), (Strings{""}));
        EXPECT_EQ(form.IntervalMs(), 3000u);
        EXPECT_FALSE(form.State().AutoPlay);
        EXPECT_EQ(form.State().CurrentIndex, 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ini)));
    }
    EXPECT_EQ(FilesIn(f.dir.Path()), (Strings{"a.bmp", "b.bmp"}));
}

// Storing a list of one writes Number=1 and key 1. The old keys 2 and 3 of both sections stay in
// the file, and the Misc and Position sections are kept.
TEST(Close, ShorterListLeavesTheKeysBeyondItsNumber)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), c = f.Bmp("c.bmp", 50, 40);
    f.StoredList({{a, "A"}, {b, "B"}, {c, "C"}}, "[Misc]\r\nTimer=1\r\nAutoPlay=0\r\n[Position]\r\nLeft=1\r\nTop=2\r\n");
    TForm1 form({}, f.ini);
    form.State().CurrentIndex = 2;
    TForm2 dialog(&form);
    // Two deletes from the first row leave only c, with nothing selected.
    dialog.Select(0);
    dialog.Button2Click();
    dialog.Button2Click();
    ASSERT_EQ(dialog.SelectedIndex(), -1);
    dialog.Button5Click();
    EXPECT_EQ(ReadBytes(f.ini), "[List]\r\nNumber=1\r\n1=" + c + "\r\n2=" + b + "\r\n3=" + c +
                                    "\r\n[Comment]\r\n1=C\r\n2=B\r\n3=C\r\n[Misc]\r\nTimer=1\r\nAutoPlay=0\r\n"
                                    "[Position]\r\nLeft=1\r\nTop=2\r\n");
    EXPECT_EQ(form.State().FileList.Items(), (Strings{c}));
    // With nothing selected, closing leaves CurrentIndex unchanged.
    EXPECT_EQ(form.State().CurrentIndex, 2); // nothing selected: unchanged
}

TEST(Close, NamesAndTitlesKeepTheirBytes)
{
    Fixture f;
    // The bitmap's file name is not valid UTF-8.
    const std::string sjisPicture = f.Bmp("\x82\xa0.bmp", 30, 20);
    // Qt's clean-up of the folder cannot name this file; remove it by its bytes.
    struct RemoveFile {
        std::string path;
        // removeLater is declared after f, so it is destroyed first and removes the file before
        // f's folder is cleaned up.
        ~RemoveFile() { std::remove(path.c_str()); }
    } removeLater{sjisPicture};
    const std::string sjisTitle = "\x93\xfa\x96\x7b";
    std::string longTitle;
    while (longTitle.size() < 4998) longTitle += "あ";
    longTitle += "xy";
    ASSERT_EQ(longTitle.size(), 5000u);
    // A 5000-byte name, well past the 2047 bytes that a profile read returns.
    const std::string longName = "/" + std::string(4999, 'n');
    f.Settings("");
    TForm1 form({}, f.ini);
    form.State().AppendEntry(sjisPicture, sjisTitle);
    form.State().AppendEntry(longName, longTitle);
    TForm2 dialog(&form);
    // The title box shows the byte title decoded, while the stored and listed titles keep the
    // original bytes.
    EXPECT_EQ(Text(dialog.Edit2), "日本");
    EXPECT_EQ(form.size(), QSize(30, 20));
    EXPECT_EQ(Names(dialog), (Strings{sjisPicture, longName}));
    EXPECT_EQ(Titles(dialog), (Strings{sjisTitle, longTitle}));
    dialog.ListBox1->setCurrentRow(1);
    f.prompts.fileAnswers = {{true, {sjisPicture}, 1}};
    // Button1Click appends at the end whatever row is selected, and the new entry gets an empty
    // title.
    dialog.Button1Click();
    dialog.ListBox1->setCurrentRow(0);
    EXPECT_EQ(Titles(dialog), (Strings{sjisTitle, longTitle, ""}));
    dialog.Button5Click();
    EXPECT_EQ(ReadBytes(f.ini), "[List]\r\nNumber=3\r\n1=" + sjisPicture + "\r\n2=" + longName + "\r\n3=" + sjisPicture +
                                    "\r\n[Comment]\r\n1=" + sjisTitle + "\r\n2=" + longTitle +
                                    "\r\n3=\r\n[Misc]\r\nTimer=0\r\nAutoPlay=0\r\n");
    EXPECT_EQ(form.State().FileList.Items(), (Strings{sjisPicture, longName, sjisPicture}));
    EXPECT_EQ(form.State().TitleList.Items(), (Strings{sjisTitle, longTitle, ""}));
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// Exit stores like Close, applies the interval and sets ExitRequested.
TEST(Close, ExitStoresAndAsksTheMainWindowToClose)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20);
    f.StoredList({{a, "Alpha"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    dialog.Edit1->setText("4");
    dialog.Button8Click();
    EXPECT_TRUE(form.State().ExitRequested);
    EXPECT_EQ(form.IntervalMs(), 4000u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ReadBytes(f.ini), "[List]\r\nNumber=1\r\n1=" + a + "\r\n[Comment]\r\n1=Alpha\r\n[Misc]\r\nTimer=4\r\nAutoPlay=0\r\n");
}

// The three ways out of the dialog, through the main window's Esc.
TEST(ClosingWays, EachEndsTheSettingsDialogAsDesigned)
{
    enum Outcome { Stored, StoredAndExit, Nothing };
    struct Case {
        const char* name;
        std::function<void(TForm2&)> act;
        Outcome outcome;
    } cases[] = {
        {"Close button", [](TForm2& d) { d.Button5->click(); }, Stored},
        {"Enter", [](TForm2& d) { QTest::keyClick(d.ListBox1, Qt::Key_Return); }, Stored},
        {"Exit button", [](TForm2& d) { d.Button8->click(); }, StoredAndExit},
        {"Esc", [](TForm2& d) { QTest::keyClick(d.Edit1, Qt::Key_Escape); }, StoredAndExit},
        {"close box", [](TForm2& d) { d.close(); }, Nothing},
        {"reject", [](TForm2& d) { d.reject(); }, Nothing},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
        const std::string stored = "[List]\r\nNumber=1\r\n1=" + a + "\r\n[Comment]\r\n1=Alpha\r\n[Misc]\r\nTimer=3\r\n";
        f.Settings(stored);
        TForm1 form({}, f.ini);
        form.show();
        form.move(123, 45);
        form.State().AutoPlay = true;
        f.prompts.fileAnswers = {{true, {b}, 1}};
        // c is captured by value because the lambda runs after this statement, while FormKeyPress
        // holds the modal loop.
        WhenDialogOpens([c](TForm2& d) {
            d.Button1Click();
            d.Edit1->setText("6");
            d.CheckBox1->setChecked(true);
            c.act(d);
        });
        // Returns once the modal dialog has closed.
        form.FormKeyPress(27);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
        const std::string misc = "[Misc]\r\nTimer=6\r\nAutoPlay=1\r\n";
        const std::string list = "[List]\r\nNumber=2\r\n1=" + a + "\r\n2=" + b + "\r\n[Comment]\r\n1=Alpha\r\n2=\r\n";
        switch (c.outcome) {
        case Stored:
            EXPECT_TRUE(form.isVisible()) << c.name;
            EXPECT_EQ(ReadBytes(f.ini), list + misc) << c.name;
            EXPECT_EQ(form.State().FileList.Items(), (Strings{a, b})) << c.name;
            EXPECT_EQ(form.State().CurrentIndex, 1) << c.name;
            // After a store, the current entry (b) is shown again, and the check box turns
            // auto-play back on.
            EXPECT_EQ(form.size(), QSize(40, 30)) << c.name; // the current picture shown again
            EXPECT_TRUE(form.State().AutoPlay) << c.name;
            break;
        case StoredAndExit:
            EXPECT_FALSE(form.isVisible()) << c.name;
            EXPECT_EQ(ReadBytes(f.ini), list + misc + "[Position]\r\nLeft=123\r\nTop=45\r\n") << c.name;
            EXPECT_TRUE(form.State().ExitRequested) << c.name;
            break;
        case Nothing:
            EXPECT_TRUE(form.isVisible()) << c.name;
            EXPECT_EQ(ReadBytes(f.ini), stored) << c.name;
            EXPECT_EQ(form.State().FileList.Items(), (Strings{a})) << c.name;
            EXPECT_EQ(form.IntervalMs(), 3000u) << c.name;
            EXPECT_FALSE(form.State().AutoPlay) << c.name;
            EXPECT_FALSE(form.State().ExitRequested) << c.name;
            break;
        }
        EXPECT_TRUE(f.prompts.boxes.empty()) << c.name;
    }
}

// ---------------------------------------------------------------- keys

TEST(Keys, EnterOnAPushButtonPressesThatButton)
{
    const std::pair<const char*, QPushButton* TForm2::*> buttons[] = {
        {"Button1", &TForm2::Button1}, {"Button2", &TForm2::Button2}, {"Button3", &TForm2::Button3},
        {"Button4", &TForm2::Button4}, {"Button5", &TForm2::Button5}, {"Button7", &TForm2::Button7},
        {"Button8", &TForm2::Button8}, {"Button9", &TForm2::Button9}, {"Button10", &TForm2::Button10},
    };
    for (const auto& [name, member] : buttons) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
        f.StoredList({{a, "Alpha"}, {b, "Beta"}});
        TForm1 form({}, f.ini);
        TForm2 dialog(&form);
        dialog.ListBox1->setCurrentRow(1);
        ShowActive(dialog);
        ButtonSpies spies(dialog);
        QPushButton* button = dialog.*member;
        button->setFocus();
        if (button == dialog.Button10) QTimer::singleShot(0, [] { if (Form3) Form3->Button1->click(); });
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(spies.Clicked(), (Strings{name}));
    }
}

// From a widget that is not a push button, Return and keypad Enter click Close (Button5). Esc
// clicks Exit (Button8) from anywhere. Either way the dialog is accepted and the list is stored,
// and only Esc requests an exit.
TEST(Keys, EnterElsewherePressesCloseAndEscPressesExit)
{
    struct Case {
        const char* name;
        QWidget* (*focus)(TForm2&);
        bool pushButton;
    } cases[] = {
        {"ListBox1", [](TForm2& d) -> QWidget* { return d.ListBox1; }, false},
        {"Edit1", [](TForm2& d) -> QWidget* { return d.Edit1; }, false},
        {"Edit2", [](TForm2& d) -> QWidget* { return d.Edit2; }, false},
        {"CheckBox1", [](TForm2& d) -> QWidget* { return d.CheckBox1; }, false},
        {"Button3", [](TForm2& d) -> QWidget* { return d.Button3; }, true},
        {"Button5", [](TForm2& d) -> QWidget* { return d.Button5; }, true},
    };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* pressed;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier, "Button5"},
                {Qt::Key_Enter, Qt::KeypadModifier, "Button5"},
                {Qt::Key_Escape, Qt::NoModifier, "Button8"}};
    for (const Case& c : cases) {
        for (const Key& k : keys) {
            // Enter on a push button is covered by EnterOnAPushButtonPressesThatButton.
            if (c.pushButton && k.key != Qt::Key_Escape) continue; // a push button takes Enter itself
            Fixture f;
            const std::string a = f.Bmp("a.bmp", 30, 20);
            f.StoredList({{a, "Alpha"}});
            TForm1 form({}, f.ini);
            TForm2 dialog(&form);
            ShowActive(dialog);
            ButtonSpies spies(dialog);
            QWidget* target = c.focus(dialog);
            target->setFocus();
            QTest::keyClick(target, k.key, k.mods);
            EXPECT_EQ(spies.Clicked(), (Strings{k.pressed})) << c.name << " " << k.pressed;
            EXPECT_FALSE(dialog.isVisible()) << c.name;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
            EXPECT_EQ(form.State().ExitRequested, k.key == Qt::Key_Escape) << c.name;
            EXPECT_EQ(ReadBytes(f.ini), "[List]\r\nNumber=1\r\n1=" + a +
                                            "\r\n[Comment]\r\n1=Alpha\r\n[Misc]\r\nTimer=0\r\nAutoPlay=0\r\n")
                << c.name;
        }
    }
}

// In the title box, Ctrl+Enter and Alt+Enter do nothing at all. Shift+Enter, also from the keypad,
// only steps to the next entry. StoredList writes no Misc section, so its absence shows that
// nothing was stored.
TEST(Keys, ModifiedEnterInTheTitleBoxDoesNothingButShiftSteps)
{
    struct Case {
        Qt::KeyboardModifiers mods;
        int selectedAfter;
    } cases[] = {{Qt::ControlModifier, 0}, {Qt::AltModifier, 0}, {Qt::ShiftModifier, 1},
                 {Qt::ShiftModifier | Qt::KeypadModifier, 1}};
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
        f.StoredList({{a, "Alpha"}, {b, "Beta"}});
        TForm1 form({}, f.ini);
        TForm2 dialog(&form);
        ShowActive(dialog);
        ButtonSpies spies(dialog);
        dialog.Edit2->setFocus();
        // The keypad modifier goes with Key_Enter and every other case with Key_Return.
        const Qt::Key key = c.mods & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
        QTest::keyClick(dialog.Edit2, key, c.mods);
        EXPECT_TRUE(spies.Clicked().empty());
        EXPECT_FALSE(AnyButtonDown(dialog));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.SelectedIndex(), c.selectedAfter);
        EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Beta"}));
        EXPECT_EQ(ReadBytes(f.ini).find("[Misc]"), std::string::npos); // nothing stored
    }
}

// Each underlined letter clicks its button or toggles the check box. The letter works with Alt
// from the title box or the list, and alone when a push button or the check box has focus.
TEST(Keys, UnderlinedLettersPressTheirButtons)
{
    // Qt's own mnemonics carry Alt + letter; the letter alone is the
    // dialog's own handling while a push button or the check box has focus.
    const std::pair<char, const char*> letters[] = {{'A', "Button1"}, {'D', "Button2"}, {'U', "Button3"},
                                                    {'L', "Button4"}, {'I', "Button7"}, {'E', "Button9"},
                                                    {'C', "Button5"}, {'X', "Button8"}, {'P', "CheckBox1"}};
    enum Way { AltInTitleBox, AltInList, AloneOnButton, AloneOnCheckBox };
    for (Way way : {AltInTitleBox, AltInList, AloneOnButton, AloneOnCheckBox}) {
        for (const auto& [letter, name] : letters) {
            Fixture f;
            const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
            f.StoredList({{a, "Alpha"}, {b, "Beta"}});
            TForm1 form({}, f.ini);
            TForm2 dialog(&form);
            dialog.ListBox1->setCurrentRow(1);
            ShowActive(dialog);
            ButtonSpies spies(dialog);
            QWidget* target = way == AltInTitleBox   ? static_cast<QWidget*>(dialog.Edit2)
                              : way == AltInList     ? static_cast<QWidget*>(dialog.ListBox1)
                              : way == AloneOnButton ? static_cast<QWidget*>(dialog.Button10)
                                                     : static_cast<QWidget*>(dialog.CheckBox1);
            target->setFocus();
            const bool checked = dialog.CheckBox1->isChecked();
            // Qt::Key_A to Key_Z are consecutive, so 'C' maps to Key_A + 2.
            const Qt::Key key = static_cast<Qt::Key>(Qt::Key_A + (letter - 'A'));
            const bool alt = way == AltInTitleBox || way == AltInList;
            QTest::keyClick(target, key, alt ? Qt::AltModifier : Qt::NoModifier);
            // A mnemonic's click can arrive after keyClick returns, so the comparison is retried
            // for up to 5 seconds.
            QTRY_COMPARE_WITH_TIMEOUT(spies.Clicked(), (Strings{name}), 5000);
            // None of the buttons previews an entry, so the box keeps "Beta".
            EXPECT_EQ(Text(dialog.Edit2), "Beta") << letter << " " << way;
            EXPECT_EQ(dialog.CheckBox1->isChecked(), letter == 'P' ? !checked : checked) << letter << " " << way;
        }
    }
}

// Alt with any letter clicks nothing and is neither typed nor searched for. Without Alt, a letter
// is typed into an edit box, or on the list it moves the selection to an entry that the letter
// finds.
TEST(Keys, LettersDoNothingElsewhereAndAltTNothingAtAll)
{
    // Alt + a letter is never typed nor searched for, underlined or not.
    enum Target { TitleBox, IntervalBox, List };
    struct Case {
        const char* name;
        char letter;
        bool alt;
        Target target;
        std::string title, seconds;
        int selected;
    } cases[] = {
        {"Alt+T in title box", 'T', true, TitleBox, "Alpha", "0", 0},
        {"Alt+Q in title box", 'Q', true, TitleBox, "Alpha", "0", 0},
        {"Alt+T in interval box", 'T', true, IntervalBox, "Alpha", "0", 0},
        {"Alt+T on list", 'T', true, List, "Alpha", "0", 0},
        {"A typed in title box", 'A', false, TitleBox, "Alphaa", "0", 0},
        {"C typed in interval box", 'C', false, IntervalBox, "Alpha", "0c", 0},
        {"X on list", 'X', false, List, "Alpha", "0", 0},
        {"T on list finds its entry", 'T', false, List, "Alpha", "0", 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 30, 20);
        // "t.bmp" is a relative name with no file behind it; the entry is there only to be found
        // by the letter T.
        f.StoredList({{a, "Alpha"}, {"t.bmp", "Tee"}});
        TForm1 form({}, f.ini);
        TForm2 dialog(&form);
        ShowActive(dialog);
        ButtonSpies spies(dialog);
        QWidget* target = c.target == TitleBox      ? static_cast<QWidget*>(dialog.Edit2)
                          : c.target == IntervalBox ? static_cast<QWidget*>(dialog.Edit1)
                                                    : static_cast<QWidget*>(dialog.ListBox1);
        target->setFocus();
        // Moves the cursor to the end so that the typed letter is appended. keyClick without Shift
        // sends lowercase text, so 'C' gives "0c".
        if (c.target != List) static_cast<QLineEdit*>(target)->end(false);
        const Qt::Key key = static_cast<Qt::Key>(Qt::Key_A + (c.letter - 'A'));
        QTest::keyClick(target, key, c.alt ? Qt::AltModifier : Qt::NoModifier);
        EXPECT_FALSE(AnyButtonDown(dialog)) << c.name; // no click is on its way
        EXPECT_TRUE(spies.Clicked().empty()) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        EXPECT_EQ(Text(dialog.Edit2), c.title) << c.name;
        EXPECT_EQ(Titles(dialog), (Strings{c.title, "Tee"})) << c.name;
        EXPECT_EQ(Text(dialog.Edit1), c.seconds) << c.name;
        EXPECT_EQ(dialog.SelectedIndex(), c.selected) << c.name;
    }
}

// ---------------------------------------------------------------- import

namespace {
// Wraps the body in the "object ListData" … "end" lines that the list file format uses.
std::string ListText(const std::string& body) { return "object ListData\r\n" + body + "end\r\n"; }
// Builds one nested Image object with its FileName and Title lines, indented two spaces.
std::string Image(int n, const std::string& name, const std::string& title)
{
    return "  object Image" + std::to_string(n) + "\r\n    FileName = " + name + "\r\n    Title = " + title + "\r\n  end\r\n";
}
} // namespace

// An import replaces the dialog's list and the main window's list, then selects and previews the
// first entry. It copies the file's title into the caption and the state, its Left/Top into the
// window position and its Timer (milliseconds) into the interval. The dialog's seconds box, its
// check box and CurrentIndex are left alone.
TEST(Import, ReplacesTheListAndPreviewsTheFirstEntry)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), c = f.Bmp("c.bmp", 50, 40);
    f.StoredList({{a, "Alpha"}, {a, "Again"}}, "[Misc]\r\nTimer=3\r\nAutoPlay=1\r\n");
    const std::string trip = f.dir.Path("trip.dat");
    WriteBytes(trip, ListText("  Title = Trip\r\n  Left = 10\r\n  Top = 20\r\n  AutoPlay = False\r\n  Timer = 9000\r\n" +
                              Image(1, b, "Bee") + Image(2, c, "Sea") + Image(3, a, "")));
    TForm1 form({}, f.ini);
    form.State().CurrentIndex = 1;
    TForm2 dialog(&form);
    ASSERT_TRUE(dialog.CheckBox1->isChecked());
    // The answer picks filter index 2, which the next request must offer again.
    f.prompts.fileAnswers = {{true, {trip}, 2}};
    dialog.Button7Click();

    ASSERT_EQ(f.prompts.fileRequests.size(), 1u);
    const platform::FileDialogRequest r = f.prompts.fileRequests[0];
    EXPECT_EQ(r.title, "外部リスト読込");
    EXPECT_EQ(r.filter, kListFilter);
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.initialFolder, QCoreApplication::applicationDirPath().toStdString());
    EXPECT_EQ(r.initialFile, "");

    EXPECT_EQ(Names(dialog), (Strings{b, c, a}));
    EXPECT_EQ(Titles(dialog), (Strings{"Bee", "Sea", ""}));
    EXPECT_EQ(dialog.SelectedIndex(), 0);
    EXPECT_EQ(Text(dialog.Edit2), "Bee");
    EXPECT_EQ(form.Hint(), "Bee");
    EXPECT_EQ(form.size(), QSize(40, 30));
    EXPECT_EQ(Caption(dialog), kCaption + "Trip");
    EXPECT_EQ(form.State().FileList.Items(), (Strings{b, c, a}));
    EXPECT_EQ(form.State().ListTitle, "Trip");
    EXPECT_EQ(form.pos(), QPoint(10, 20));
    EXPECT_EQ(form.IntervalMs(), 9000u);
    // Untouched by the import:
    EXPECT_EQ(form.State().CurrentIndex, 1);
    EXPECT_EQ(Text(dialog.Edit1), "3");
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(f.prompts.boxes.empty());

    // The next import in this opening starts from the last choice.
    dialog.Button7Click();
    ASSERT_EQ(f.prompts.fileRequests.size(), 2u);
    EXPECT_EQ(f.prompts.fileRequests[1].initialFile, trip);
    EXPECT_EQ(f.prompts.fileRequests[1].filterIndex, 2);
    EXPECT_EQ(f.prompts.fileRequests[1].initialFolder, r.initialFolder);
    // A new opening forgets them.
    TForm2 again(&form);
    again.Button7Click();
    EXPECT_EQ(f.prompts.fileRequests[2].initialFile, "");
    EXPECT_EQ(f.prompts.fileRequests[2].filterIndex, 1);
}

// A cancelled import only refreshes the caption from the current list title. The dialog's unsaved
// delete stays, and the state is untouched.
TEST(Import, CancelOnlyRefreshesTheCaption)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    f.StoredList({{a, "Alpha"}, {b, "Beta"}});
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    dialog.Button2Click();
    form.State().ListTitle = "Old";
    ASSERT_NE(Caption(dialog), kCaption + "Old");
    dialog.Button7Click();
    EXPECT_EQ(Caption(dialog), kCaption + "Old");
    EXPECT_EQ(Names(dialog), (Strings{b}));
    EXPECT_EQ(form.State().FileList.Items(), (Strings{a, b}));
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// A missing list file gets a plain message, not an error. The dialog then reloads the main
// window's stored list and drops the unsaved delete and title edit. It selects and previews the
// first entry.
TEST(Import, MissingFileIsToldAndTheStoredListComesBack)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    f.StoredList({{a, "Alpha"}, {b, "Beta"}});
    TForm1 form({}, f.ini);
    form.State().ListTitle = "Old";
    TForm2 dialog(&form);
    dialog.ListBox1->setCurrentRow(1);
    dialog.Button2Click(); // an unsaved edit
    dialog.Edit2->setText("edited");
    const std::string gone = f.dir.Path("nothere.dat");
    f.prompts.fileAnswers = {{true, {gone}, 1}};
    dialog.Button7Click();
    EXPECT_EQ(f.prompts.Plain(), (Strings{gone + "が見つかりません"}));
    EXPECT_TRUE(f.prompts.Errors().empty());
    EXPECT_EQ(Names(dialog), (Strings{a, b}));
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha", "Beta"}));
    EXPECT_EQ(dialog.SelectedIndex(), 0);
    EXPECT_EQ(Text(dialog.Edit2), "Alpha");
    EXPECT_EQ(form.size(), QSize(30, 20));
    EXPECT_EQ(Caption(dialog), kCaption + "Old");
    EXPECT_EQ(form.State().FileList.Items(), (Strings{a, b}));
    EXPECT_EQ(form.State().ListTitle, "Old");
}

// A file whose header is not "object ListData" empties the list in the dialog and in the state,
// with no message. The caption and the picture stay as they were.
TEST(Import, BadHeaderEmptiesTheListSilently)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30);
    f.StoredList({{a, "Alpha"}});
    const std::string odd = f.dir.Path("odd.dat");
    WriteBytes(odd, "object Something\r\n" + Image(1, b, "Bee") + "end\r\n");
    TForm1 form({}, f.ini);
    form.State().ListTitle = "Old";
    TForm2 dialog(&form);
    f.prompts.fileAnswers = {{true, {odd}, 1}};
    dialog.Button7Click();
    EXPECT_TRUE(f.prompts.boxes.empty());
    EXPECT_EQ(dialog.ListBox1->count(), 0);
    EXPECT_EQ(dialog.ListBox2->count(), 0);
    EXPECT_EQ(dialog.SelectedIndex(), -1);
    EXPECT_TRUE(form.State().FileList.Empty());
    EXPECT_TRUE(form.State().TitleList.Empty());
    EXPECT_EQ(Caption(dialog), kCaption + "Old");
    EXPECT_EQ(form.size(), QSize(30, 20));
}

// A conversion error at "Left = x" is reported, and the dialog keeps its old list and caption. The
// state already holds what was read before the error: the title and the first image. The second
// image is never read.
TEST(Import, ReadErrorKeepsTheDialogAsItWasButTheStateHoldsWhatWasRead)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), c = f.Bmp("c.bmp", 50, 40);
    f.StoredList({{a, "Alpha"}});
    const std::string half = f.dir.Path("half.dat");
    WriteBytes(half, ListText("  Title = Half\r\n" + Image(1, b, "Bee") + "  Left = x\r\n" + Image(2, c, "Sea")));
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    const std::string caption = Caption(dialog);
    f.prompts.fileAnswers = {{true, {half}, 1}};
    platform::Guarded([&] { dialog.Button7Click(); });
    EXPECT_EQ(f.prompts.Errors(), (Strings{"'x' は整数ではありません."}));
    EXPECT_EQ(Names(dialog), (Strings{a}));
    EXPECT_EQ(Titles(dialog), (Strings{"Alpha"}));
    EXPECT_EQ(Caption(dialog), caption);
    EXPECT_EQ(form.State().FileList.Items(), (Strings{b}));
    EXPECT_EQ(form.State().TitleList.Items(), (Strings{"Bee"}));
    EXPECT_EQ(form.State().ListTitle, "Half");
    EXPECT_EQ(form.size(), QSize(30, 20));
}

// An imported "AutoPlay = True" with a 50 ms timer starts auto-play in the main window while the
// dialog is still open. The dialog's check box stays unticked. QTRY waits for a tick to move
// CurrentIndex.
TEST(Import, ImportedAutoPlayStepsTheMainWindowBehindTheDialog)
{
    Fixture f;
    const std::string a = f.Bmp("a.bmp", 30, 20), b = f.Bmp("b.bmp", 40, 30), c = f.Bmp("c.bmp", 50, 40);
    f.StoredList({{a, "Alpha"}});
    const std::string fast = f.dir.Path("fast.dat");
    WriteBytes(fast, ListText("  AutoPlay = True\r\n  Timer = 50\r\n" + Image(1, b, "Bee") + Image(2, c, "Sea")));
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    ShowActive(dialog);
    ASSERT_FALSE(form.State().AutoPlay);
    f.prompts.fileAnswers = {{true, {fast}, 1}};
    dialog.Button7Click();
    EXPECT_TRUE(form.State().AutoPlay);
    EXPECT_EQ(form.IntervalMs(), 50u);
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(form.State().CurrentIndex != 0, 10000);
    EXPECT_TRUE(dialog.isVisible());
}

// ---------------------------------------------------------------- export

namespace {
// The members are initialized in order, so a and b exist before settings uses them, and Fixture,
// built first, gives Bmp its folder. Timer=7 makes the seconds box start at "7".
struct ExportFixture : Fixture {
    std::string a = Bmp("a.bmp", 30, 20), b = Bmp("b.bmp", 40, 30);
    std::string settings = "[List]\r\nNumber=2\r\n1=" + a + "\r\n2=" + b + "\r\n[Comment]\r\n1=Alpha\r\n2=Beta\r\n"
                           "[Misc]\r\nTimer=7\r\n";
    std::string out = dir.Path("out.dat");
    ExportFixture() { Settings(settings); }
};

// The expected export of the dialog's list. Left/Top are 123/45 because every export test moves
// the form there, and the timer is in milliseconds.
std::string Exported(const std::string& title, const std::string& autoPlay, const std::string& timer,
                     const std::vector<Entry>& entries)
{
    std::string body = "  Title = " + title + "\r\n  Left = 123\r\n  Top = 45\r\n  AutoPlay = " + autoPlay +
                       "\r\n  Timer = " + timer + "\r\n";
    for (size_t i = 0; i < entries.size(); ++i) body += Image(static_cast<int>(i) + 1, entries[i].name, entries[i].title);
    return ListText(body);
}
} // namespace

// An export writes the dialog's current state, with unsaved title edits, the typed interval (5
// gives 5000) and the check box, under the title typed in step 2. The input box starts from the
// list title and allows 255 bytes. Exporting changes nothing in the main window or the settings
// file.
TEST(Export, WritesTheDialogsListUnderTheTypedTitle)
{
    ExportFixture f;
    TForm1 form({}, f.ini);
    form.move(123, 45);
    form.State().ListTitle = "Old";
    TForm2 dialog(&form);
    dialog.Edit2->setText("Alpha!"); // unsaved edits go out
    dialog.Edit1->setText("5");
    dialog.CheckBox1->setChecked(true);
    f.prompts.fileAnswers = {{true, {f.out}, 2}};
    f.prompts.inputAnswers = {"Trip"};
    dialog.Button9Click();

    ASSERT_EQ(f.prompts.fileRequests.size(), 1u);
    const platform::FileDialogRequest r = f.prompts.fileRequests[0];
    EXPECT_EQ(r.title, "外部リスト保存 (Step 1)");
    EXPECT_EQ(r.filter, kListFilter);
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.initialFile, "");
    ASSERT_EQ(f.prompts.inputs.size(), 1u);
    EXPECT_EQ(f.prompts.inputs[0].caption, "外部リスト保存 (Step 2)");
    EXPECT_EQ(f.prompts.inputs[0].prompt, "タイトル(省略可)");
    EXPECT_EQ(f.prompts.inputs[0].maxBytes, 255);
    EXPECT_EQ(f.prompts.inputInitials, (Strings{"Old"}));

    EXPECT_EQ(ReadBytes(f.out), Exported("Trip", "True", "5000", {{f.a, "Alpha!"}, {f.b, "Beta"}}));
    // Nothing else changes.
    EXPECT_EQ(form.State().ListTitle, "Old");
    EXPECT_EQ(form.State().TitleList.Items(), (Strings{"Alpha", "Beta"}));
    EXPECT_EQ(form.IntervalMs(), 7000u);
    EXPECT_FALSE(form.State().AutoPlay);
    EXPECT_EQ(ReadBytes(f.ini), f.settings);
    EXPECT_TRUE(f.prompts.boxes.empty());

    // A second export proposes the list's title again and the first file.
    const std::string second = f.dir.Path("second.dat");
    f.prompts.fileAnswers = {{true, {second}, 1}};
    // The input box is cancelled here, yet the export still goes out under the list's title,
    // "Old".
    f.prompts.inputAnswers = {"\x01"}; // cancelled: the list's title goes out
    dialog.Button9Click();
    EXPECT_EQ(f.prompts.inputInitials, (Strings{"Old", "Old"}));
    EXPECT_EQ(f.prompts.fileRequests[1].initialFile, f.out);
    EXPECT_EQ(f.prompts.fileRequests[1].filterIndex, 2);
    EXPECT_EQ(f.prompts.fileRequests[1].initialFolder, r.initialFolder);
    EXPECT_EQ(ReadBytes(second), Exported("Old", "True", "5000", {{f.a, "Alpha!"}, {f.b, "Beta"}}));
}

// With no file answer queued, the first step is cancelled: no title is asked for and no file is
// written.
TEST(Export, CancelledFirstStepAsksNothingAndWritesNothing)
{
    ExportFixture f;
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    const Strings before = FilesIn(f.dir.Path());
    dialog.Button9Click();
    EXPECT_EQ(f.prompts.fileRequests.size(), 1u);
    EXPECT_TRUE(f.prompts.inputInitials.empty());
    EXPECT_EQ(FilesIn(f.dir.Path()), before);
    EXPECT_EQ(ReadBytes(f.ini), f.settings);
}

// The interval is checked only after the title prompt, so every case asks once. The export range
// is 0 to 2147483 seconds, whose milliseconds fit in a signed 32-bit integer, so 4294967 fails
// here though Close accepts it. On an error, the output file is not created, or it keeps its old
// bytes.
TEST(Export, IntervalBoxIsCheckedAfterThePrompt)
{
    const std::string conversion = "は整数ではありません.";
    const std::string range = "は間隔に使えません (0 ～ 2147483 秒 の範囲で指定してください)";
    struct Case {
        std::string text, timer, error;
    } cases[] = {
        {"0", "0", ""},
        {" 12", "12000", ""},
        {"$A", "10000", ""},
        {"2147483", "2147483000", ""},
        {"x", "", "'x' " + conversion},
        {"5 ", "", "'5 ' " + conversion},
        {"-1", "", "'-1' " + range},
        {"2147484", "", "'2147484' " + range},
        {"4294967", "", "'4294967' " + range},
    };
    for (const Case& c : cases) {
        for (bool existing : {false, true}) {
            ExportFixture f;
            TForm1 form({}, f.ini);
            form.move(123, 45);
            TForm2 dialog(&form);
            if (existing) WriteBytes(f.out, "old bytes");
            dialog.Edit1->setText(QString::fromStdString(c.text));
            f.prompts.fileAnswers = {{true, {f.out}, 1}};
            f.prompts.inputAnswers = {"T"};
            platform::Guarded([&] { dialog.Button9Click(); });
            EXPECT_EQ(f.prompts.inputInitials.size(), 1u) << c.text;
            if (c.error.empty()) {
                EXPECT_TRUE(f.prompts.boxes.empty()) << c.text;
                EXPECT_EQ(ReadBytes(f.out), Exported("T", "False", c.timer, {{f.a, "Alpha"}, {f.b, "Beta"}})) << c.text;
            } else {
                EXPECT_EQ(f.prompts.Errors(), (Strings{c.error})) << c.text;
                EXPECT_EQ(QFileInfo::exists(QString::fromStdString(f.out)), existing) << c.text;
                if (existing) {
                    EXPECT_EQ(ReadBytes(f.out), "old bytes") << c.text;
                }
            }
            // The folder starts with vistrel.ini, a.bmp and b.bmp; out.dat adds a fourth file when
            // it existed already or the export succeeded.
            EXPECT_EQ(FilesIn(f.dir.Path()).size(), 3u + (existing || c.error.empty() ? 1u : 0u)) << c.text;
        }
    }
}

// ---------------------------------------------------------------- version box

TEST(VersionBox, IsABorderlessBoxWithTheVersion)
{
    TForm3 box(nullptr);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.size(), QSize(352, 39));
    EXPECT_EQ(box.Label1->text(), QStringLiteral("Vistrel  Version 0.92"));
    EXPECT_TRUE(box.Button1->isDefault());
    EXPECT_EQ(box.Button1->text(), QStringLiteral("OK"));
}

// Focus starts on OK, so Return, keypad Enter and Space press it and close the box. Esc leaves it
// open.
TEST(VersionBox, EnterAndSpaceCloseItEscDoesNot)
{
    struct Case {
        Qt::Key key;
        bool closes;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Space, true}, {Qt::Key_Escape, false}};
    for (const Case& c : cases) {
        TForm3 box(nullptr);
        ShowActive(box);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, box.Button1);
        QTest::keyClick(focus, c.key);
        EXPECT_EQ(box.isVisible(), !c.closes) << c.key;
    }
}

// Each showing centres the box on the screen's available area, within 2 pixels, even after it was
// moved to (3, 4) while hidden.
TEST(VersionBox, IsCentredAtEveryShowing)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPoint centre = screen->availableGeometry().center();
    TForm3 box(nullptr);
    for (int showing = 0; showing < 2; ++showing) {
        box.show();
        const QPoint at = box.frameGeometry().center();
        EXPECT_LE((at - centre).manhattanLength(), 2) << showing;
        box.hide();
        box.move(3, 4);
    }
}

// Button10Click opens Form3 modally with the dialog as its parent, and the timer checks this while
// the modal loop runs. Clicking OK ends it, and Form3 is null again afterwards. The else branch
// closes any other modal widget so the test cannot hang.
TEST(VersionBox, VersionButtonOpensItModallyOverTheDialog)
{
    Fixture f;
    TForm1 form({}, f.ini);
    TForm2 dialog(&form);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        seen = Form3 != nullptr && QApplication::activeModalWidget() == Form3 && Form3->parentWidget() == &dialog;
        if (Form3) Form3->Button1->click();
        else if (auto* w = QApplication::activeModalWidget()) w->close();
    });
    dialog.Button10Click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Form3, nullptr);
}

// The main window as the user meets it: its designed look, the mouse, the
// keys, the timer, the tooltip, the clipboard and closing, on the offscreen
// platform with events delivered as Qt delivers them.
#include "PictureFixtures.h"
#include "TestSupport.h"

#include "platform/Prompts.h"
#include "ui/Main.h"
#include "ui/Setup.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The hint a window carries before any picture has been shown; the design cases expect it to stay,
// byte for byte, when no settings exist or the listed file is missing.
const std::string kDesignedHint = "データが未設定です。右クリックで設定画面を開いてください。";
// Error text recorded when a copy is asked for while no picture has ever been loaded; the key and
// clipboard cases expect exactly one such report.
const std::string kNilError = "nil を TClipboard に代入することはできません.";
// Error text recorded when the picture on show is an icon and a copy is asked for.
const std::string kIconError = "クリップボードはアイコンには対応していません.";

// Each case builds a fresh Fixture, so files in the temporary directory and boxes recorded by the
// prompts never carry over from one case to the next.
struct Fixture {
    // Many cases close the form, and closing the last window would otherwise make the application
    // quit while later cases still need its event loop.
    Fixture() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    TempDir dir;
    // What the form reported is read back from here through boxes, Errors(), Plain(), deepestBoxes
    // and the whileBoxOpen hook.
    FakePrompts prompts;
    // The settings path every form in these tests is built with, except the unwritable case, which
    // passes its own path into a folder that does not exist.
    std::string ini = dir.Path("vistrel.ini");

    // Writes the raw bytes under the temporary directory and returns the full path, so a case can
    // put it straight into a list, even when the bytes are not a valid picture.
    std::string File(const std::string& name, const std::string& bytes)
    {
        WriteBytes(dir.Path(name), bytes);
        return dir.Path(name);
    }
    // Each case gives its pictures different sizes, such as 40×30 for the first and 60×50 for the
    // second, so form.size() shows which one is on show.
    std::string Bmp(const std::string& name, int w, int h) { return File(name, Encoded(PatternImage(w, h), "bmp")); }
    // A settings file listing the files, each with its title.
    void List(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // Entries are numbered from 1 in both sections, with CRLF line ends; two entries give
        // "[List]\r\nNumber=2\r\n1=a\r\n2=b\r\n[Comment]\r\n1=first\r\n2=second\r\n". No
        // [Position] section is written.
        std::string text = "[List]\r\nNumber=" + std::to_string(entries.size()) + "\r\n";
        for (size_t i = 0; i < entries.size(); ++i) text += std::to_string(i + 1) + "=" + entries[i].first + "\r\n";
        text += "[Comment]\r\n";
        for (size_t i = 0; i < entries.size(); ++i) text += std::to_string(i + 1) + "=" + entries[i].second + "\r\n";
        WriteBytes(ini, text);
    }
    // Returns everything from "[Position]" to the end of the file, or an empty string when the
    // section is absent. Since List never writes that section, a non-empty result means the form
    // stored its position.
    std::string StoredPosition() const
    {
        const std::string text = ReadBytes(ini);
        const size_t at = text.find("[Position]");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
};

// {123, 45} gives "[Position]\r\nLeft=123\r\nTop=45\r\n". Because StoredPosition returns the rest
// of the file, an equal comparison also requires that nothing follows this section.
std::string PositionText(QPoint p)
{
    return "[Position]\r\nLeft=" + std::to_string(p.x()) + "\r\nTop=" + std::to_string(p.y()) + "\r\n";
}

// Mouse events as the window system hands them over: explicit global
// positions, so a window that moves under the pointer sees the truth.
void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint global)
{
    // The local position is worked out from the window's place at the moment of sending. After a
    // drag has moved the window, the same global point therefore maps to a new local point.
    // sendEvent delivers at once, so the handler has run before this returns.
    QMouseEvent event(type, QPointF(w.mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void DoubleClick(QWidget& w, Qt::MouseButton button, QPoint global)
{
    // Press, release, double-click, release is the order in which Qt delivers a real double-click,
    // so a handler that also reacts to the first press sees it as it would live.
    Mouse(w, QEvent::MouseButtonPress, button, button, global);
    Mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, global);
    Mouse(w, QEvent::MouseButtonDblClick, button, button, global);
    Mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, global);
}

void Press(QWidget& w, Qt::MouseButton button, QPoint global)
{
    Mouse(w, QEvent::MouseButtonPress, button, button, global);
    Mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, global);
}

// A key event carrying the text the platform typed for it.
void Key(QWidget& w, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Sending straight to the form bypasses focus handling. The form acts on the text, so a case
    // can pass Key_unknown with several characters in one event.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&w, &release);
}

void TipAt(QWidget& w, QPoint local = {5, 5})
{
    // The help event Qt sends when the pointer rests on a widget; its global point is derived from
    // the local one, (5, 5) by default.
    QHelpEvent event(QEvent::ToolTip, local, w.mapToGlobal(local));
    QApplication::sendEvent(&w, &event);
}

void HideTip()
{
    QToolTip::hideText();
    // Waits at most 5000 ms until no tip is visible, so the next TipAt starts from a hidden tip; a
    // tip still on screen would keep its old text.
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
}

// Brings both sides of a comparison to one format, so indexed, ARGB and RGB images are compared by
// their pixels rather than by how they are stored.
QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// Counts the timer's ticks while they go on to the window as before.
struct TickCounter {
    // The form's own handler is copied out before the wrapper is installed, so every tick is still
    // passed on to the window and steps it as before. The wrapper captures this, so the counter
    // must stay alive while the timer can fire.
    explicit TickCounter(TForm1& form) : original(form.Timer1->OnTimer)
    {
        form.Timer1->OnTimer = [this] {
            ++ticks;
            original();
        };
    }
    std::function<void()> original;
    int ticks = 0;
    // Lets the event loop run until `more` further ticks have come.
    bool WaitFor(int more)
    {
        // The target is counted from the ticks seen so far. qWaitFor runs the event loop until the
        // target is reached and returns false after 5000 ms, which is why callers wrap it in
        // ASSERT.
        const int target = ticks + more;
        return QTest::qWaitFor([&] { return ticks >= target; }, 5000);
    }
};

// Polls for the modal dialog a command opens and rejects it.
struct DialogCloser {
    // A modal dialog runs its own event loop, and this 5 ms timer still fires inside it, so the
    // dialog can be rejected from within the command that opened it. opened counts each rejection;
    // sawSettings records whether any of them was a TForm2.
    DialogCloser()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // The dynamic_cast tells the settings dialog apart from any other modal dialog the
            // command might open.
            sawSettings = sawSettings || dynamic_cast<TForm2*>(dialog) != nullptr;
            ++opened;
            dialog->reject();
        });
        timer.start();
    }
    QTimer timer;
    bool sawSettings = false;
    int opened = 0;
};

} // namespace

// ---------------------------------------------------------------- design

TEST(Design, BorderlessAtTheDesignedPlaceInTheButtonColour)
{
    Fixture f;
    // The Button and Window colours are made distinct from each other and from the default, so the
    // check can only pass if the form takes the Button colour as its window colour.
    const QPalette before = QApplication::palette();
    QPalette distinct = before;
    distinct.setColor(QPalette::Button, QColor(12, 34, 56));
    distinct.setColor(QPalette::Window, QColor(201, 202, 203));
    QApplication::setPalette(distinct);
    std::optional<TForm1> form;
    // The form is built while the distinct palette is in effect, and the palette is restored right
    // afterwards. The expectations therefore show colours the form fixed at construction, and the
    // palette does not leak into later tests.
    form.emplace(std::vector<std::string>{}, f.ini);
    QApplication::setPalette(before);

    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->isWindow());
    // The settings file does not exist here, so this is the designed place used when no stored
    // position is found.
    EXPECT_EQ(form->pos(), QPoint(816, 256));
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(12, 34, 56));
    // The picture control is disabled and lets mouse events through, so clicks on the picture
    // reach the form's own handlers.
    EXPECT_FALSE(form->Image1->isEnabled());
    EXPECT_TRUE(form->Image1->testAttribute(Qt::WA_TransparentForMouseEvents));
    form->show();
    // With no picture the whole window shows its colour.
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Two opposite corners and a point near the top middle cover the whole area; all must show the
    // button colour.
    for (QPoint p : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1), QPoint(shot.width() / 2, 3)})
        EXPECT_EQ(shot.pixelColor(p), QColor(12, 34, 56)) << p.x() << "," << p.y();
}

TEST(Design, HintStaysUntilTheFirstPictureIsShown)
{
    // Only the first shown picture replaces the designed hint. Its hint is the whole title,
    // including the part after "|", which only the tooltip cuts off. An empty title gives an empty
    // hint.
    struct Case {
        const char* name;
        bool listed;
        bool fileThere;
        std::string title;
        std::string hint;
    } cases[] = {
        {"no settings", false, false, "", kDesignedHint},
        {"listed file missing", true, false, "Morning", kDesignedHint},
        {"picture with a title", true, true, "Morning|more", "Morning|more"},
        {"picture without a title", true, true, "", ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string picture = c.fileThere ? f.Bmp("a.bmp", 30, 20) : f.dir.Path("gone.bmp");
        if (c.listed) f.List({{picture, c.title}});
        TForm1 form({}, f.ini);
        EXPECT_EQ(form.Hint(), c.hint) << c.name;
        // Only error boxes are checked here. A missing file is reported as a plain box, as the
        // timer cases show, not as an error.
        EXPECT_EQ(f.prompts.Errors(), std::vector<std::string>{}) << c.name;
    }
}

// ---------------------------------------------------------------- mouse

TEST(Mouse, LeftPressMovesTheWindowAndNeverChangesThePicture)
{
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    // The "under the threshold" case moves the pointer by (1, 1). That move must stay below the
    // drag distance, which this assertion makes sure of.
    ASSERT_GT(threshold, 2);
    struct Move {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        QPoint delta; // pointer from where the press happened
    };
    const auto press = QEvent::MouseButtonPress, move = QEvent::MouseMove, release = QEvent::MouseButtonRelease;
    const auto L = Qt::LeftButton, none = Qt::NoButton;
    struct Case {
        const char* name;
        std::vector<Move> moves;
        QPoint windowMoved;
    } cases[] = {
        {"click", {{press, L, L, {}}, {release, L, none, {}}}, {}},
        {"pointer moved under the threshold", {{press, L, L, {}}, {move, none, L, {1, 1}}, {release, L, none, {1, 1}}}, {}},
        {"drag follows the pointer, also back past the start",
         {{press, L, L, {}},
          {move, none, L, {1, 1}},
          {move, none, L, {threshold + 20, 7}},
          {move, none, L, {-35, -12}},
          {release, L, none, {-35, -12}},
          {move, none, none, {90, 90}}},
         {-35, -12}},
        {"press without moving, then a move after release", {{press, L, L, {}}, {release, L, none, {}}, {move, none, none, {60, 60}}}, {}},
        {"drag, release, and a second drag goes on from there",
         {{press, L, L, {}},
          {move, none, L, {40, 0}},
          {release, L, none, {40, 0}},
          {press, L, L, {40, 0}},
          {move, none, L, {40, 30}},
          {release, L, none, {40, 30}}},
         {40, 30}},
        {"a move reported with the left button up does not drag", {{press, L, L, {}}, {move, none, none, {50, 50}}, {release, L, none, {50, 50}}}, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 40, 30);
        const std::string b = f.Bmp("b.bmp", 60, 50);
        f.List({{a, "first"}, {b, "second"}});
        TForm1 form({}, f.ini);
        form.show();
        const QPoint start = form.pos();
        // All moves are given as offsets from this global point, which lies 10 px inside the
        // window's top-left corner.
        const QPoint pressAt = form.mapToGlobal(QPoint(10, 10));
        for (const Move& m : c.moves) Mouse(form, m.type, m.button, m.held, pressAt + m.delta);
        // Allows up to 5000 ms of event processing for the window to reach the expected place. The
        // EXPECT after it repeats the check so that a failure names the case.
        QTRY_COMPARE_WITH_TIMEOUT(form.pos(), start + c.windowMoved, 5000);
        EXPECT_EQ(form.pos(), start + c.windowMoved) << c.name;
        // No mouse sequence here changes the picture: the index stays 0, the size stays that of
        // the first bitmap, and the hint stays its title.
        EXPECT_EQ(form.State().CurrentIndex, 0) << c.name;
        EXPECT_EQ(form.size(), QSize(40, 30)) << c.name;
        EXPECT_EQ(form.Hint(), "first") << c.name;
        EXPECT_TRUE(f.prompts.boxes.empty()) << c.name;
        EXPECT_TRUE(form.isVisible()) << c.name;
    }
}

TEST(Mouse, DoubleClicksAndMiddlePress)
{
    struct Case {
        const char* name;
        std::function<void(QWidget&, QPoint)> act;
        bool exitRequested;
        int index;
        bool closed;
    } cases[] = {
        {"left double-click steps", [](QWidget& w, QPoint p) { DoubleClick(w, Qt::LeftButton, p); }, false, 1, false},
        {"left double-click steps, then closes", [](QWidget& w, QPoint p) { DoubleClick(w, Qt::LeftButton, p); }, true, 1, true},
        {"middle press does nothing else", [](QWidget& w, QPoint p) { Press(w, Qt::MiddleButton, p); }, false, 0, false},
        {"middle press closes", [](QWidget& w, QPoint p) { Press(w, Qt::MiddleButton, p); }, true, 0, true},
        {"middle double-click", [](QWidget& w, QPoint p) { DoubleClick(w, Qt::MiddleButton, p); }, false, 0, false},
        {"left click with exit requested", [](QWidget& w, QPoint p) { Press(w, Qt::LeftButton, p); }, true, 0, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 40, 30);
        const std::string b = f.Bmp("b.bmp", 60, 50);
        f.List({{a, "first"}, {b, "second"}});
        TForm1 form({}, f.ini);
        form.show();
        // Moving after show gives a known position, so the stored section can be compared exactly
        // instead of with the designed place.
        form.move(123, 45);
        form.State().ExitRequested = c.exitRequested;
        c.act(form, form.mapToGlobal(QPoint(5, 5)));
        EXPECT_EQ(form.State().CurrentIndex, c.index) << c.name;
        EXPECT_EQ(form.size(), c.index == 0 ? QSize(40, 30) : QSize(60, 50)) << c.name;
        EXPECT_EQ(form.isVisible(), !c.closed) << c.name;
        // The position is written only when the window closes; an open window leaves the settings
        // file without a [Position] section.
        EXPECT_EQ(f.StoredPosition(), c.closed ? PositionText({123, 45}) : std::string()) << c.name;
        EXPECT_TRUE(f.prompts.boxes.empty()) << c.name;
    }
}

TEST(Mouse, RightPressAndEscapeOpenTheSettingsDialogThenCloseWhenAsked)
{
    struct Case {
        const char* name;
        std::function<void(TForm1&)> act;
    } cases[] = {
        {"right press", [](TForm1& w) { Press(w, Qt::RightButton, w.mapToGlobal(QPoint(5, 5))); }},
        {"right double-click", [](TForm1& w) {
             // A double-click arriving alone, with no press before it, is enough to open the
             // dialog.
             Mouse(w, QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, w.mapToGlobal(QPoint(5, 5)));
         }},
        {"escape", [](TForm1& w) { Key(w, Qt::Key_Escape, QStringLiteral("\x1b")); }},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string a = f.Bmp("a.bmp", 40, 30);
        f.List({{a, "first"}});
        TForm1 form({}, f.ini);
        form.show();
        form.move(77, 88);
        form.State().ExitRequested = true;
        DialogCloser closer;
        c.act(form);
        EXPECT_EQ(closer.opened, 1) << c.name;
        EXPECT_TRUE(closer.sawSettings) << c.name;
        EXPECT_FALSE(form.isVisible()) << c.name;
        EXPECT_EQ(f.StoredPosition(), PositionText({77, 88})) << c.name;
    }
}

// ---------------------------------------------------------------- keys

TEST(Keys, EachTypedCharacterRunsTheTestsInOrder)
{
    struct Case {
        const char* name;
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        int index;
        bool autoPlay;
        bool copied;
        bool closed;
    } cases[] = {
        {"enter steps", Qt::Key_Return, QStringLiteral("\r"), {}, 1, false, false, false},
        {"keypad enter steps", Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier, 1, false, false, false},
        {"a toggles auto-play", Qt::Key_A, QStringLiteral("a"), {}, 0, true, false, false},
        {"A toggles auto-play", Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier, 0, true, false, false},
        {"c copies", Qt::Key_C, QStringLiteral("c"), {}, 0, false, true, false},
        {"C copies", Qt::Key_C, QStringLiteral("C"), Qt::ShiftModifier, 0, false, true, false},
        {"q closes", Qt::Key_Q, QStringLiteral("q"), {}, 0, false, false, true},
        {"Q closes", Qt::Key_Q, QStringLiteral("Q"), Qt::ShiftModifier, 0, false, false, true},
        {"two characters in one event: a twice", Qt::Key_unknown, QStringLiteral("aa"), {}, 0, false, false, false},
        {"two characters in one event: enter twice", Qt::Key_unknown, QStringLiteral("\r\r"), {}, 2, false, false, false},
        {"a, enter, c in one event", Qt::Key_unknown, QStringLiteral("a\rc"), {}, 1, true, true, false},
        {"a then q in one event", Qt::Key_unknown, QStringLiteral("aq"), {}, 0, true, false, true},
        {"ctrl+c as the platform types it", Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier, 0, false, false, false},
        {"ctrl+c carrying the letter", Qt::Key_C, QStringLiteral("c"), Qt::ControlModifier, 0, false, false, false},
        {"ctrl+a carrying the letter", Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier, 0, false, false, false},
        {"ctrl+q carrying the letter", Qt::Key_Q, QStringLiteral("q"), Qt::ControlModifier, 0, false, false, false},
        {"ctrl+m types 13", Qt::Key_M, QStringLiteral("m"), Qt::ControlModifier, 1, false, false, false},
        {"alt+a", Qt::Key_A, QStringLiteral("a"), Qt::AltModifier, 0, false, false, false},
        {"alt+c", Qt::Key_C, QStringLiteral("c"), Qt::AltModifier, 0, false, false, false},
        {"alt+q", Qt::Key_Q, QStringLiteral("q"), Qt::AltModifier, 0, false, false, false},
        {"alt+enter", Qt::Key_Return, QStringLiteral("\r"), Qt::AltModifier, 0, false, false, false},
        {"other letters", Qt::Key_unknown, QStringLiteral("xbz1 "), {}, 0, false, false, false},
        {"fullwidth q and accented a", Qt::Key_unknown, QString::fromUtf8("ｑáÀＡ"), {}, 0, false, false, false},
        {"no text", Qt::Key_Shift, QString(), Qt::ShiftModifier, 0, false, false, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.List({{f.Bmp("a.bmp", 40, 30), "first"}, {f.Bmp("b.bmp", 60, 50), "second"}, {f.Bmp("c.bmp", 50, 20), "third"}});
        TForm1 form({}, f.ini);
        form.show();
        form.move(31, 41);
        // The clipboard is set to known text first, so a copy shows up as an image replacing it,
        // and no copy leaves the text as it was.
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
        Key(form, c.key, c.text, c.modifiers);
        EXPECT_EQ(form.State().CurrentIndex, c.index) << c.name;
        EXPECT_EQ(form.State().AutoPlay, c.autoPlay) << c.name;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(data->hasImage(), c.copied) << c.name;
        EXPECT_EQ(QGuiApplication::clipboard()->text() == QStringLiteral("keep"), !c.copied) << c.name;
        EXPECT_EQ(form.isVisible(), !c.closed) << c.name;
        // A closing character also stores the position the window was moved to.
        EXPECT_EQ(f.StoredPosition(), c.closed ? PositionText({31, 41}) : std::string()) << c.name;
        EXPECT_TRUE(f.prompts.boxes.empty()) << c.name;
    }
}

TEST(Keys, AnErrorEndsThatCharactersHandlingOnly)
{
    struct Case {
        const char* name;
        bool picture;      // a picture was shown at start
        bool brokenSecond; // the second entry cannot be read
        QString text;
        std::vector<std::string> errors;
        bool autoPlay;
        bool closed;
    } cases[] = {
        {"copy with no picture: error, no close", false, false, QStringLiteral("c"), {kNilError}, false, false},
        {"the next character goes on and closes", false, false, QStringLiteral("ca"), {kNilError}, true, true},
        {"broken picture on enter: no close", true, true, QStringLiteral("\r"), {"ビットマップイメージが不正です."}, false, false},
        {"broken picture on enter, then a", true, true, QStringLiteral("\ra"), {"ビットマップイメージが不正です."}, true, true},
        {"a closes before c can fail", false, false, QStringLiteral("ac"), {kNilError}, true, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The second file begins like a bitmap but cannot be decoded, so stepping to it on Enter
        // fails. In the cases without a picture no list is written and nothing is loaded, which
        // makes "c" fail.
        if (c.picture) f.List({{f.Bmp("a.bmp", 40, 30), ""}, {f.File("bad.bmp", "BM broken"), ""}});
        TForm1 form({}, f.ini);
        form.show();
        form.move(5, 6);
        form.State().ExitRequested = true;
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
        Key(form, Qt::Key_unknown, c.text);
        EXPECT_EQ(f.prompts.Errors(), c.errors) << c.name;
        EXPECT_EQ(form.State().AutoPlay, c.autoPlay) << c.name;
        EXPECT_EQ(form.isVisible(), !c.closed) << c.name;
        EXPECT_EQ(f.StoredPosition(), c.closed ? PositionText({5, 6}) : std::string()) << c.name;
        // Neither a failed copy nor a copy that never ran may touch the clipboard.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep")) << c.name;
    }
}

TEST(Keys, SynthesizedKeyClicksReachTheWindow)
{
    Fixture f;
    f.List({{f.Bmp("a.bmp", 40, 30), ""}, {f.Bmp("b.bmp", 60, 50), ""}});
    TForm1 form({}, f.ini);
    form.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
    // QTest::keyClick fills in the event text itself; Ctrl+C must not copy, so the clipboard keeps
    // its text.
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(form.State().CurrentIndex, 1);
    QTest::keyClick(&form, 'a');
    EXPECT_TRUE(form.State().AutoPlay);
    // Alt+Q must not close; exit was never requested here, so the window stays open.
    QTest::keyClick(&form, Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// ---------------------------------------------------------------- timer

TEST(Timer, TicksWhileABoxIsOpenAreIgnored)
{
    Fixture f;
    const std::string gone = f.dir.Path("gone.jpg");
    // The second entry does not exist. Enter steps onto it and opens a plain box, and real timer
    // ticks then arrive while that box is open.
    f.List({{f.Bmp("a.bmp", 40, 30), ""}, {gone, ""}, {f.Bmp("c.bmp", 50, 20), ""}});
    TForm1 form({}, f.ini);
    form.show();
    TickCounter counter(form);
    // A 1 ms interval makes real ticks come almost at once.
    form.SetIntervalMs(1);
    bool ticked = false;
    f.prompts.whileBoxOpen = [&] {
        // Real ticks come while the box that Enter opened is open.
        ticked = counter.WaitFor(3);
        form.State().AutoPlay = false;
    };
    form.State().AutoPlay = true;
    Key(form, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(f.prompts.Plain(), std::vector<std::string>{gone + "が存在しません"});
    EXPECT_EQ(f.prompts.deepestBoxes, 1);
    // The index has moved onto the missing entry, but the window keeps the size of the previous
    // picture, since nothing new was shown.
    EXPECT_EQ(form.State().CurrentIndex, 1);
    EXPECT_EQ(form.size(), QSize(40, 30));
}

TEST(Timer, BoxesNeverStackAndAnErrorDoesNotStopTheTimer)
{
    Fixture f;
    const std::string gone1 = f.dir.Path("gone1.jpg");
    const std::string bad = f.File("bad.bmp", "BM broken");
    const std::string gone3 = f.dir.Path("gone3.jpg");
    // Every entry fails: two are missing and one cannot be decoded. Building the form shows the
    // first entry and reports it; that report is cleared so that only boxes opened by ticks are
    // counted.
    f.List({{gone1, ""}, {bad, ""}, {gone3, ""}});
    TForm1 form({}, f.ini);
    ASSERT_EQ(f.prompts.Plain(), std::vector<std::string>{gone1 + "が存在しません"}); // the first picture at start
    f.prompts.boxes.clear();
    f.prompts.deepestBoxes = 0;

    constexpr size_t kBoxes = 5;
    f.prompts.whileBoxOpen = [&] {
        // Further ticks while the box a tick opened is still open.
        for (int i = 0; i < 3; ++i) form.Timer1->OnTimer();
        if (f.prompts.boxes.size() >= kBoxes) form.State().AutoPlay = false;
    };
    // The counter wraps OnTimer after the hook above was set, so the direct calls in the hook also
    // go through the wrapper.
    TickCounter counter(form);
    form.SetIntervalMs(1);
    form.State().AutoPlay = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.prompts.boxes.size() >= kBoxes; }, 10000));
    ASSERT_TRUE(counter.WaitFor(3)); // the timer runs on, stepping nothing now
    EXPECT_EQ(f.prompts.deepestBoxes, 1);
    ASSERT_EQ(f.prompts.boxes.size(), kBoxes);
    // Ticks step from index 0 to 1 (bad), 2 (gone3), then wrap to 0 (gone1), 1 and 2 again.
    // Undecodable entries raise error boxes, and missing ones raise plain boxes. This leaves the
    // index at 2, with the timer still running despite the errors.
    const bool error[] = {true, false, false, true, false};
    const std::string text[] = {"ビットマップイメージが不正です.", gone3 + "が存在しません", gone1 + "が存在しません",
                                "ビットマップイメージが不正です.", gone3 + "が存在しません"};
    for (size_t i = 0; i < kBoxes; ++i) {
        EXPECT_EQ(f.prompts.boxes[i].error, error[i]) << i;
        EXPECT_EQ(f.prompts.boxes[i].text, text[i]) << i;
    }
    EXPECT_EQ(form.State().CurrentIndex, 2);
    EXPECT_TRUE(form.Timer1->Running());
}

TEST(Timer, AutoPlayKeyStepsAtTheNextTickOnlyWithAnInterval)
{
    Fixture f;
    f.List({{f.Bmp("a.bmp", 40, 30), ""}, {f.Bmp("b.bmp", 60, 50), ""}, {f.Bmp("c.bmp", 50, 20), ""}});
    TForm1 form({}, f.ini);
    // No interval was given in the settings, so it starts at 0.
    ASSERT_EQ(form.IntervalMs(), 0u);
    form.show();

    // Interval 0: auto-play goes on, yet no timer runs to step.
    Key(form, Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(form.State().AutoPlay);
    EXPECT_FALSE(form.Timer1->Running());
    Key(form, Qt::Key_A, QStringLiteral("a"));
    EXPECT_FALSE(form.State().AutoPlay);

    TickCounter counter(form);
    form.SetIntervalMs(1);
    // The timer runs at 1 ms while auto-play is off; the index must stay at 0.
    ASSERT_TRUE(counter.WaitFor(3));
    EXPECT_EQ(form.State().CurrentIndex, 0); // ticking, but auto-play is off
    Key(form, Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);
    // Once auto-play is turned on, a tick steps the picture within 5000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(form.State().CurrentIndex != 0, 5000);
    Key(form, Qt::Key_A, QStringLiteral("a"));
    // The index is read right after auto-play is turned off, so any later tick that stepped would
    // change it.
    const int stoppedAt = form.State().CurrentIndex;
    ASSERT_TRUE(counter.WaitFor(3));
    EXPECT_EQ(form.State().CurrentIndex, stoppedAt);
    EXPECT_TRUE(f.prompts.boxes.empty());
}

// ---------------------------------------------------------------- tooltip

TEST(Tooltip, ShowsTheHintBeforeItsFirstBarAsPlainText)
{
    Fixture f;
    TForm1 form({}, f.ini);
    form.show();
    struct Case {
        std::string hint;
        QString shown; // empty: no tooltip
    } cases[] = {
        {"Morning", QStringLiteral("Morning")},
        {"first|second|third", QStringLiteral("first")},
        {"<b>x</b>|y", QStringLiteral("&lt;b&gt;x&lt;/b&gt;")},
        {"a & b", QStringLiteral("a &amp; b")},
        {"朝の海|夕方", QString::fromUtf8("朝の海")},
        // A title written on Windows in Shift-JIS: "ポ" ends in the byte of
        // "|", which is no bar; the real bar comes after it.
        {"\x83\x7c|\x83\x5c", QString::fromUtf8("ポ")},
        {"\x83\x7c\x83\x5c", QString::fromUtf8("ポソ")},
        {"|after the bar", QString()},
        {"", QString()},
    };
    for (const Case& c : cases) {
        HideTip();
        form.SetHint(c.hint);
        TipAt(form);
        EXPECT_EQ(QToolTip::isVisible(), !c.shown.isEmpty()) << c.hint;
        if (c.shown.isEmpty()) continue;
        const QString text = QToolTip::text();
        // contains rather than equality, since the shown text is the escaped form; for example
        // "<b>x</b>|y" appears as "&lt;b&gt;x&lt;/b&gt;".
        EXPECT_TRUE(text.contains(c.shown)) << c.hint << " -> " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("<b>"))) << c.hint;
        EXPECT_FALSE(text.contains(QLatin1Char('|'))) << c.hint;
    }
    HideTip();
}

TEST(Tooltip, ATipOnScreenKeepsItsTextWhenTheHintChanges)
{
    Fixture f;
    // The titles are first, second and an empty one, so the hint goes "first", "second", "" and
    // then wraps back to "first".
    f.List({{f.Bmp("a.bmp", 40, 30), "first"}, {f.Bmp("b.bmp", 60, 50), "second"}, {f.Bmp("c.bmp", 50, 20), ""}});
    TForm1 form({}, f.ini);
    form.show();
    HideTip();
    TipAt(form);
    ASSERT_TRUE(QToolTip::isVisible());
    ASSERT_TRUE(QToolTip::text().contains(QStringLiteral("first")));

    form.ShowNextPicture();
    ASSERT_EQ(form.Hint(), "second");
    TipAt(form, {7, 6}); // Qt asks again when the pointer rests anew
    EXPECT_TRUE(QToolTip::isVisible());
    // The tip still on screen keeps the text it opened with, even though the hint is now "second".
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("first"))) << QToolTip::text().toStdString();

    form.ShowNextPicture(); // a picture without a title
    ASSERT_EQ(form.Hint(), "");
    TipAt(form, {8, 6});
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("first")));

    // Once it has gone, the next tip shows the hint of now.
    form.ShowNextPicture();
    HideTip();
    form.ShowNextPicture();
    ASSERT_EQ(form.Hint(), "second");
    TipAt(form);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("second")));
    HideTip();
}

// ---------------------------------------------------------------- clipboard

TEST(Clipboard, CopiesTheDecodedPictureOrRefusesLeavingTheClipboardAlone)
{
    QImage palette(24, 16, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(200, 10, 20), qRgb(10, 180, 30), qRgb(20, 30, 170), qRgb(250, 250, 0)});
    // Each pixel takes colour index x/12 + 2·(y/8), giving four 12×8 quadrants; for example (13,
    // 9) gets 1 + 2 = 3, the yellow entry.
    for (int y = 0; y < palette.height(); ++y)
        for (int x = 0; x < palette.width(); ++x) palette.setPixel(x, y, (x / 12) + 2 * (y / 8));
    const QImage pattern = PatternImage(30, 20);

    struct Case {
        const char* name;
        std::string file;  // "" for no picture at all
        std::string bytes;
        std::string error; // "" when it copies
        QImage expected;   // null: compare with the picture's own decoded image
    } cases[] = {
        {"no picture ever loaded", "", "", kNilError, {}},
        {"icon", "i.ico", MakeIco({{PatternImage(32, 32).convertToFormat(QImage::Format_ARGB32), false}}), kIconError, {}},
        {"bitmap", "b.bmp", Encoded(pattern, "bmp"), "", pattern},
        {"palette bitmap keeps its colours", "p.bmp", Encoded(palette, "bmp"), "", palette},
        {"jpeg", "j.jpg", MakeJpeg(PatternImage(32, 24)), "", {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (!c.file.empty()) f.List({{f.File(c.file, c.bytes), ""}});
        TForm1 form({}, f.ini);
        // Nothing may be reported while loading, so any box seen afterwards comes from the copy.
        ASSERT_TRUE(f.prompts.boxes.empty()) << c.name;
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
        Key(form, Qt::Key_C, QStringLiteral("c"));
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!c.error.empty()) {
            EXPECT_EQ(f.prompts.Errors(), std::vector<std::string>{c.error}) << c.name;
            EXPECT_EQ(clipboard->text(), QStringLiteral("keep")) << c.name;
            EXPECT_FALSE(clipboard->mimeData()->hasImage()) << c.name;
            continue;
        }
        EXPECT_TRUE(f.prompts.boxes.empty()) << c.name;
        const QMimeData* data = clipboard->mimeData();
        ASSERT_TRUE(data->hasImage()) << c.name;
        // The clipboard gets only the decoded image: no JPEG data and no text.
        EXPECT_FALSE(data->hasFormat(QStringLiteral("image/jpeg"))) << c.name;
        EXPECT_FALSE(data->hasText()) << c.name;
        const QImage copied = clipboard->image();
        const QImage expected = c.expected.isNull() ? form.Image1->Picture().Image() : c.expected;
        // The copy has the size of the picture on show.
        ASSERT_EQ(copied.size(), QSize(form.PictureWidth(), form.PictureHeight())) << c.name;
        EXPECT_EQ(Rgb(copied), Rgb(expected)) << c.name;
    }
}

TEST(Clipboard, ACopiedJpegStaysWhenLaterJpegsOfItsSizeAreShown)
{
    Fixture f;
    auto plain = [](QColor colour) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    // All three JPEGs are 32×24, so the third may be decoded into storage the first used. The copy
    // must therefore hold pixels of its own.
    f.List({{f.File("a.jpg", MakeJpeg(PatternImage(32, 24))), ""},
            {f.File("b.jpg", MakeJpeg(plain(QColor(250, 250, 250)))), ""},
            {f.File("c.jpg", MakeJpeg(plain(QColor(5, 5, 5)))), ""}});
    TForm1 form({}, f.ini);
    // Taken before copying, as the picture the clipboard should still hold at the end.
    const QImage shown = Rgb(form.Image1->Picture().Image());
    Key(form, Qt::Key_C, QStringLiteral("c"));
    // The buffer of the first picture is the one the third may be decoded into.
    form.ShowNextPicture();
    form.ShowNextPicture();
    ASSERT_TRUE(f.prompts.boxes.empty());
    // The dark third picture must be on show, which proves that the copy kept the first picture's
    // pixels.
    ASSERT_LT(form.Image1->Picture().Image().pixelColor(1, 23).red(), 50); // the dark one is on show
    const QImage copied = Rgb(QGuiApplication::clipboard()->image());
    EXPECT_EQ(copied, shown);
    EXPECT_GT(copied.pixelColor(1, 23).red(), 200); // the red half of the first
}

// ---------------------------------------------------------------- closing

TEST(Closing, EveryWayOfClosingStoresThePosition)
{
    struct Case {
        const char* name;
        std::function<void(TForm1&)> act;
        bool exitRequested;
    } cases[] = {
        {"q", [](TForm1& w) { Key(w, Qt::Key_Q, QStringLiteral("q")); }, false},
        {"q with exit requested", [](TForm1& w) { Key(w, Qt::Key_Q, QStringLiteral("q")); }, true},
        {"any key with exit requested", [](TForm1& w) { Key(w, Qt::Key_X, QStringLiteral("x")); }, true},
        {"middle press", [](TForm1& w) { Press(w, Qt::MiddleButton, w.mapToGlobal(QPoint(3, 3))); }, true},
        {"the window system", [](TForm1& w) { w.close(); }, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.List({{f.Bmp("a.bmp", 40, 30), ""}});
        TForm1 form({}, f.ini);
        form.show();
        // A negative coordinate is stored with its sign, as "Left=-20".
        form.move(-20, 640);
        form.State().ExitRequested = c.exitRequested;
        c.act(form);
        EXPECT_FALSE(form.isVisible()) << c.name;
        EXPECT_EQ(f.StoredPosition(), PositionText({-20, 640})) << c.name;
        EXPECT_TRUE(f.prompts.boxes.empty()) << c.name;
    }
}

TEST(Closing, AnUnwritableSettingsFileRefusesTheCloseWithOneReport)
{
    struct Case {
        const char* name;
        std::function<void(TForm1&)> act;
        int index; // after the command
    } cases[] = {
        {"q", [](TForm1& w) { Key(w, Qt::Key_Q, QStringLiteral("q")); }, 0},
        {"enter", [](TForm1& w) { Key(w, Qt::Key_Return, QStringLiteral("\r")); }, 1},
        {"left double-click", [](TForm1& w) { DoubleClick(w, Qt::LeftButton, w.mapToGlobal(QPoint(3, 3))); }, 1},
        {"middle press", [](TForm1& w) { Press(w, Qt::MiddleButton, w.mapToGlobal(QPoint(3, 3))); }, 0},
        {"the window system", [](TForm1& w) { w.close(); }, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string ini = f.dir.Path("no-such-folder/vistrel.ini");
        const std::string a = f.Bmp("a.bmp", 40, 30);
        const std::string b = f.Bmp("b.bmp", 60, 50);
        // The files are given directly rather than through settings, so the list comes from this
        // argument.
        TForm1 form({a, b}, ini);
        form.show();
        // A one-minute interval keeps the timer running without any tick arriving during the case.
        form.SetIntervalMs(60000);
        form.State().AutoPlay = true;
        form.State().ExitRequested = true;
        c.act(form);
        EXPECT_EQ(f.prompts.Errors(), std::vector<std::string>{ini + " に書き込めません."}) << c.name;
        EXPECT_TRUE(form.isVisible()) << c.name;
        EXPECT_EQ(form.State().FileList.Items(), (std::vector<std::string>{a, b})) << c.name;
        EXPECT_EQ(form.State().CurrentIndex, c.index) << c.name;
        EXPECT_TRUE(form.State().AutoPlay) << c.name;
        EXPECT_TRUE(form.Timer1->Running()) << c.name;
        EXPECT_EQ(form.IntervalMs(), 60000u) << c.name;
    }
}

// A slow JPEG is painted band by band from the top while it decodes; the
// threshold is set to nothing here so that any JPEG counts as slow.
TEST(Display, SlowJpegIsPaintedBandByBandAsItDecodes)
{
    Fixture f;
    const std::string small = f.Bmp("small.bmp", 30, 20);
    const std::string big = f.File("big.jpg", MakeJpeg(PatternImage(320, 240)));
    f.List({{small, ""}, {big, ""}});
    TForm1 form({}, f.ini);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Records each paint of the picture control: the window size at that
    // moment and the part painted.
    struct Paint {
        QSize window;
        QRect area;
    };
    std::vector<Paint> paints;
    struct Recorder : QObject {
        TForm1* form;
        std::vector<Paint>* paints;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Returning false lets each paint go on to the control; the filter only records.
            if (event->type() == QEvent::Paint)
                paints->push_back({form->size(), static_cast<QPaintEvent*>(event)->rect()});
            return false;
        }
    } recorder;
    recorder.form = &form;
    recorder.paints = &paints;
    form.Image1->installEventFilter(&recorder);

    for (bool incremental : {false, true}) {
        paints.clear();
        form.Image1->IncrementalDisplay = incremental;
        // A threshold of 0 makes any JPEG count as slow.
        form.Image1->IncrementalAfterMs = 0;
        // Resetting to index 0 makes each round's ShowNextPicture go to the JPEG at index 1.
        form.State().CurrentIndex = 0;
        form.ShowNextPicture(); // to the JPEG; repaint() paints at once, inside the load
        // Only paints that happened before ShowNextPicture returned are counted as paints during
        // the load.
        const size_t duringLoad = paints.size();
        EXPECT_EQ(form.size(), QSize(320, 240));
        if (!incremental) {
            // Without incremental display, nothing is painted while the load runs.
            EXPECT_EQ(duringLoad, 0u);
        } else {
            // Several bands, top first, each in a window already of the new size.
            ASSERT_GE(duringLoad, 4u);
            EXPECT_EQ(paints.front().area.top(), 0);
            for (size_t i = 0; i < duringLoad; ++i) EXPECT_EQ(paints[i].window, QSize(320, 240)) << i;
            // Band tops never move upward, so the picture fills in from the top down.
            for (size_t i = 1; i < duringLoad; ++i) EXPECT_GE(paints[i].area.top(), paints[i - 1].area.top()) << i;
        }
        // Stepping from the last entry wraps back to the first, so the window returns to the
        // bitmap's 30×20 before the next round.
        form.ShowNextPicture(); // back to the bitmap
        EXPECT_EQ(form.size(), QSize(30, 20));
    }
}

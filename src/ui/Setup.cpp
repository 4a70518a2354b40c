/*
 * Builds and runs the settings dialog over the owner's slideshow state. FormCreate copies the file
 * list and the title list into two list widgets that stay parallel row for row; the title one is
 * hidden. Each item keeps its original bytes under Qt::UserRole beside a display text. Adding,
 * deleting and moving always change both lists together, and selecting an entry previews it in the
 * owner window, while selectingFromProgram_ keeps program-made selection changes from previewing.
 * Close, and Exit (which first sets ExitRequested), hand both columns, the interval text, the
 * auto-play box and the selection to StoreEditedList. Import refills both lists from a list file,
 * and export writes the dialog's current values to one.
 */
#include "ui/Setup.h"

#include "core/Slideshow.h"
#include "platform/DisplayText.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/Prompts.h"
#include "platform/Text.h"
#include "storage/ListFile.h"
#include "ui/About.h"
#include "ui/FormLook.h"
#include "ui/Main.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

namespace {

const char* const kCaption = "Vistrel 設定画面";
const char* const kListFilter = "外部リストファイル(*.dat)|*.dat|すべてのファイル(*.*)|*.*";
// Every registered picture type, last registered first.
const char* const kPictureFilter =
    "すべてのファイル|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|JPEG イメージファイル|*.jpg|JPEG イメージファイル|*.jpeg|"
    "ビットマップ|*.bmp|アイコン|*.ico|エンハンス メタファイル|*.emf|メタファイル|*.wmf";
// The interval box's seconds × 1000 must stay a signed 32-bit count for a list file.
constexpr std::int64_t kMaxExportSeconds = 2147483;

// Bit flags, combined with | in Placement::anchors and tested one by one with & in LayOut.
enum Anchor { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

// One control's rectangle at the designed client size of 472×273, and the edges it follows when
// the dialog is resized.
struct Placement {
    QWidget* widget;
    QRect designed;
    int anchors;
};

// The item shows the display form, while Qt::UserRole keeps the exact bytes that BytesAt returns,
// so bytes that the display form alters still come back as they were.
void SetBytes(QListWidgetItem* item, const std::string& bytes)
{
    item->setText(platform::ToDisplay(bytes));
    item->setData(Qt::UserRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void Append(QListWidget* list, const std::string& bytes)
{
    auto* item = new QListWidgetItem;
    SetBytes(item, bytes);
    list->addItem(item);
}

void Fill(QListWidget* list, const platform::StringList& items)
{
    list->clear();
    for (const std::string& bytes : items.Items()) Append(list, bytes);
}

// Reads the stored bytes, not the shown text. An index with no item (negative or ≥ count) throws
// platform::ListIndexError instead of returning an empty string.
std::string BytesAt(const QListWidget* list, int index)
{
    const QListWidgetItem* item = list->item(index);
    if (!item) throw platform::ListIndexError(index);
    return item->data(Qt::UserRole).toByteArray().toStdString();
}

// takeItem removes the item without deleting it, so it is reinserted with its text and bytes
// intact; `to` counts rows after the removal.
void MoveRow(QListWidget* list, int from, int to)
{
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
}

// The letter after '&' in a caption, upper-cased.
QChar Mnemonic(const QString& caption)
{
    // Only the first '&' counts, so "上へ(&U)" gives 'U'. A caption with no '&', or one ending in
    // '&', gives a null QChar that matches no key.
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < caption.size() ? caption[at + 1].toUpper() : QChar();
}

} // namespace

// The owner is held by reference, so it must outlive the dialog. All widgets and signals are set
// up before FormCreate loads the state.
TForm2::TForm2(TForm1* owner) : QDialog(owner), owner_(*owner), slideshow_(owner->Slideshow())
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFont(FormFont());

    ListBox1 = new QListWidget(this);
    Edit2 = new QLineEdit(this);
    // A label shows its underlined letter only with a buddy, and this one's
    // letter is bound to no control: the underline is drawn as such.
    Label2 = new QLabel(QStringLiteral("タイトル(<u>T</u>)"), this);
    Label2->setTextFormat(Qt::RichText);
    Button3 = new QPushButton(QStringLiteral("上へ(&U)"), this);
    Button4 = new QPushButton(QStringLiteral("下へ(&L)"), this);
    Button1 = new QPushButton(QStringLiteral("追加(&A)"), this);
    Button2 = new QPushButton(QStringLiteral("削除(&D)"), this);
    Button7 = new QPushButton(QStringLiteral("外部リスト読込(&I)"), this);
    Button9 = new QPushButton(QStringLiteral("外部リスト保存(&E)"), this);
    Button10 = new QPushButton(QStringLiteral("バージョン情報"), this);
    Button5 = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("自動再生(&P)"), this);
    Label1 = new QLabel(QStringLiteral("間隔[sec]"), this);
    Edit1 = new QLineEdit(QStringLiteral("1"), this);
    Button8 = new QPushButton(QStringLiteral("終了(&X)"), this);
    ListBox2 = new QListWidget(this);
    // ListBox2 is never shown; it only stores the titles, row for row beside ListBox1.
    ListBox2->hide();

    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);
    Button5->setDefault(true);
    // Only the default button answers Enter when the focus is elsewhere.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(b == Button5);
    // The filter sees these controls' key presses first, for the Enter, Alt and letter handling in
    // eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{ListBox1, Edit2, Button3, Button4, Button1, Button2, Button7,
                                                       Button9, Button10, Button5, CheckBox1, Edit1, Button8})
        w->installEventFilter(this);
    QWidget* order[] = {ListBox1, Edit2, Button3, Button4, Button1, Button2, Button7,
                        Button9,  Button10, Button5, CheckBox1, Edit1, Button8};
    // Tab walks the controls in the array's order; the two labels and the hidden ListBox2 are left
    // out.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // Starting at the designed size makes dx and dy zero in the first LayOut, so every control
    // sits at its designed rectangle.
    resize(kDesignedClientWidth, kDesignedClientHeight);
    LayOut();

    // Wraps a handler so that each signal runs it inside platform::Guarded, the error guard.
    auto guard = [](auto handler) { return [handler] { platform::Guarded(handler); }; };
    // Every left click on an entry previews it, the one already selected
    // included (the selection then does not change, so the press itself
    // counts); other buttons select nothing.
    ListBox1->viewport()->installEventFilter(this);
    // Changes made by the program (Select, row moves, deletion) set selectingFromProgram_ and are
    // ignored here. Changes made by the user preview at once and mark that the current press
    // already did so.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, guard([this] {
                if (selectingFromProgram_) return;
                selectionChangedByPress_ = true;
                ListBox1Click();
            }));
    // Runs after a press or double-click on an item. If that press already changed the selection
    // and previewed, the flag is only cleared; otherwise, for example when the selected row is
    // clicked again, the entry is previewed now.
    auto pressedOnItem = guard([this] {
        const bool shown = selectionChangedByPress_;
        selectionChangedByPress_ = false;
        if (!shown) ListBox1Click();
    });
    connect(ListBox1, &QAbstractItemView::pressed, this, pressedOnItem);
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, pressedOnItem);
    // textChanged also fires when SetTitleBox fills the box, which writes the same bytes back to
    // the selected row of ListBox2.
    connect(Edit2, &QLineEdit::textChanged, this, guard([this] { Edit2Change(); }));
    connect(Button1, &QPushButton::clicked, this, guard([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guard([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guard([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, guard([this] { Button4Click(); }));
    connect(Button5, &QPushButton::clicked, this, guard([this] { Button5Click(); }));
    connect(Button8, &QPushButton::clicked, this, guard([this] { Button8Click(); }));
    connect(Button7, &QPushButton::clicked, this, guard([this] { Button7Click(); }));
    connect(Button9, &QPushButton::clicked, this, guard([this] { Button9Click(); }));
    connect(Button10, &QPushButton::clicked, this, guard([this] { Button10Click(); }));

    FormCreate();
    ListBox1->setFocus();
}

void TForm2::LayOut()
{
    const Placement placements[] = {
        {ListBox1, {8, 8, 345, 237}, kLeft | kTop | kRight | kBottom},
        {Edit2, {64, 248, 289, 20}, kLeft | kRight | kBottom},
        {Label2, {8, 252, 54, 12}, kLeft | kBottom},
        {Button3, {360, 8, 51, 25}, kTop | kRight},
        {Button4, {360, 32, 51, 25}, kTop | kRight},
        {Button1, {416, 8, 51, 25}, kTop | kRight},
        {Button2, {416, 32, 51, 25}, kTop | kRight},
        {Button7, {360, 56, 107, 25}, kTop | kRight},
        {Button9, {360, 80, 107, 25}, kTop | kRight},
        {Button10, {360, 104, 107, 25}, kTop | kRight},
        {Button5, {360, 136, 107, 41}, kTop | kRight},
        {CheckBox1, {360, 184, 89, 17}, kTop | kRight},
        {Label1, {360, 204, 50, 12}, kTop | kRight},
        {Edit1, {416, 200, 49, 20}, kTop | kRight},
        {Button8, {360, 224, 107, 41}, kTop | kRight},
        {ListBox2, {192, 64, 121, 97}, kLeft | kTop},
    };
    // Each control keeps its distance to the edges it is anchored to; one
    // anchored to opposite edges stretches.
    const int dx = width() - kDesignedClientWidth;
    const int dy = height() - kDesignedClientHeight;
    // Widening the dialog to 572 gives dx = 100: Button3 (kTop|kRight) moves from x 360 to 460,
    // while ListBox1 (kLeft|kRight) keeps x 8 and grows from 345 to 445 wide.
    for (const Placement& p : placements) {
        QRect r = p.designed;
        if (p.anchors & kRight) {
            if (p.anchors & kLeft) r.setWidth(r.width() + dx);
            else r.translate(dx, 0);
        }
        if (p.anchors & kBottom) {
            if (p.anchors & kTop) r.setHeight(r.height() + dy);
            else r.translate(0, dy);
        }
        // Labels size themselves to their captions.
        if (qobject_cast<QLabel*>(p.widget)) r.setSize(p.widget->sizeHint());
        p.widget->setGeometry(r);
    }
}

void TForm2::resizeEvent(QResizeEvent* event)
{
    // Every resize recomputes each rectangle from its designed one, so offsets never build up.
    QDialog::resizeEvent(event);
    LayOut();
}

void TForm2::FormCreate()
{
    core::SlideshowState& state = slideshow_.State();
    Fill(ListBox1, state.FileList);
    Fill(ListBox2, state.TitleList);
    // The interval is shown in whole seconds with integer division, so 2500 ms shows as 2.
    Edit1->setText(QString::number(owner_.IntervalMs() / 1000));
    CheckBox1->setChecked(state.AutoPlay);
    // A stored index that is negative or at or past the end of the list leaves nothing selected.
    Select(state.CurrentIndex < ListBox1->count() ? state.CurrentIndex : -1);
    // A failed first preview leaves auto-play as it was, so the slideshow
    // may go on stepping behind the dialog.
    platform::Guarded([this, &state] {
        // With nothing selected, ListBox1Click returns at once and only auto-play is cleared.
        ListBox1Click();
        state.AutoPlay = false;
    });
}

bool TForm2::event(QEvent* event)
{
    // Each activation, for example on returning from the import or version dialog, refreshes the
    // caption with the list title.
    if (event->type() == QEvent::WindowActivate) platform::Guarded([this] { FormActivate(); });
    if (event->type() == QEvent::Show) CentreOnScreen(*this);
    return QDialog::event(event);
}

void TForm2::FormActivate() { UpdateCaption(); }

void TForm2::UpdateCaption()
{
    setWindowTitle(QString::fromUtf8(kCaption) + QStringLiteral(" - ") + platform::ToDisplay(slideshow_.State().ListTitle));
}

int TForm2::SelectedIndex() const
{
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    // Single selection mode allows at most one selected item, so the first one is the selection.
    return selected.isEmpty() ? -1 : ListBox1->row(selected.first());
}

void TForm2::Select(int index)
{
    selectingFromProgram_ = true;
    if (index >= 0 && index < ListBox1->count()) {
        // ClearAndSelect also makes the row current, so keyboard navigation continues from it.
        ListBox1->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    } else {
        // Both the selection and the current row are cleared, so SelectedIndex then reports -1.
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(-1);
    }
    selectingFromProgram_ = false;
}

std::string TForm2::FileNameAt(int index) const { return BytesAt(ListBox1, index); }
std::string TForm2::TitleAt(int index) const { return BytesAt(ListBox2, index); }

std::vector<std::string> TForm2::Column(const QListWidget* list) const
{
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) items.push_back(BytesAt(list, i));
    return items;
}

void TForm2::SetTitleBox(const std::string& title)
{
    titleBoxBytes_ = title;
    Edit2->setText(platform::ToDisplay(title));
}

void TForm2::ListBox1Click()
{
    const int i = SelectedIndex();
    if (i < 0) return;
    const std::string name = FileNameAt(i);
    const std::string title = TitleAt(i);
    // A missing file changes nothing: not the title box, the picture or the hint.
    if (!platform::FileExists(name)) return;
    // The title box is filled before the picture loads; its textChanged writes the same title back
    // to this row.
    SetTitleBox(title);
    owner_.LoadPicture(name);
    owner_.SetHint(title);
    owner_.FitWindowToPicture();
}

void TForm2::Button1Click()
{
    platform::FileDialogRequest request;
    request.title = "リスト追加ファイル選択ダイアログ";
    request.filter = kPictureFilter;
    request.filterIndex = 1;
    const platform::FileDialogResult result = platform::CurrentPrompts().OpenPictures(this, request);
    if (!result.accepted) return;
    // Files are appended with the last returned first, each with an empty title, and each is
    // selected and previewed in turn. Given A, B and C, the list gains C, B, A, and A is the one
    // left shown.
    for (auto file = result.files.rbegin(); file != result.files.rend(); ++file) {
        Append(ListBox1, *file);
        // An empty title row keeps ListBox2 the same length as ListBox1.
        Append(ListBox2, std::string());
        Select(ListBox1->count() - 1);
        ListBox1Click();
    }
}

void TForm2::Button2Click()
{
    const int i = SelectedIndex();
    if (i < 0) return;
    // The title row goes first. Removing the file row changes the selection, so that step is
    // marked as from the program and previews nothing.
    delete ListBox2->takeItem(i);
    selectingFromProgram_ = true;
    delete ListBox1->takeItem(i);
    selectingFromProgram_ = false;
    const int count = ListBox1->count();
    Select(i >= count - 1 ? i - 1 : i);
}

void TForm2::Button3Click()
{
    const int i = SelectedIndex();
    // With row 0 or no selection there is nothing to move up.
    if (i <= 0) return;
    // Taking the selected item out changes the selection; the flag keeps that change from
    // previewing.
    selectingFromProgram_ = true;
    MoveRow(ListBox1, i, i - 1);
    MoveRow(ListBox2, i, i - 1);
    selectingFromProgram_ = false;
    Select(i - 1);
}

void TForm2::Button4Click()
{
    const int i = SelectedIndex();
    // The last row, or no selection, cannot move down.
    if (i < 0 || i >= ListBox1->count() - 1) return;
    selectingFromProgram_ = true;
    MoveRow(ListBox1, i, i + 1);
    MoveRow(ListBox2, i, i + 1);
    selectingFromProgram_ = false;
    Select(i + 1);
}

void TForm2::Edit2Change()
{
    const int i = SelectedIndex();
    if (i < 0) return;
    const QString text = Edit2->text();
    // While the box still shows exactly what SetTitleBox put in, the stored bytes are reused, so a
    // title the display form cannot carry survives being shown and written back. Any typed change
    // is converted from the display text.
    const std::string bytes = text == platform::ToDisplay(titleBoxBytes_) ? titleBoxBytes_ : platform::FromDisplay(text);
    SetBytes(ListBox2->item(i), bytes);
}

void TForm2::Edit2KeyPress(char key)
{
    const int i = SelectedIndex();
    if (key != '\r' || i < 0) return;
    // Wraps to the top: with 3 entries, Shift+Enter on row 2 selects row 0.
    Select(i == ListBox1->count() - 1 ? 0 : i + 1);
    ListBox1Click();
    // The focus goes back to the title box, so titles can be typed entry after entry.
    Edit2->setFocus();
}

void TForm2::Button5Click()
{
    // Both columns are handed over row for row, together with the interval as unparsed text, the
    // auto-play box and the selected row.
    slideshow_.StoreEditedList(Column(ListBox1), Column(ListBox2), platform::FromDisplay(Edit1->text()),
                               CheckBox1->isChecked(), SelectedIndex());
    accept();
}

void TForm2::Button8Click()
{
    // Exit is Close with ExitRequested set first, so the list is stored either way.
    slideshow_.State().ExitRequested = true;
    Button5Click();
}

platform::FileDialogRequest ListFileDialog::Request()
{
    // The initial folder is fixed on the first request and kept. Later requests start from the
    // last confirmed file and filter.
    if (initialFolder.empty()) initialFolder = platform::FolderOf(platform::ExecutablePath());
    platform::FileDialogRequest request;
    request.title = title;
    request.initialFolder = initialFolder;
    request.initialFile = lastFile;
    request.filter = kListFilter;
    request.filterIndex = filterIndex;
    return request;
}

bool ListFileDialog::Confirm(const platform::FileDialogResult& result)
{
    // A cancel, or an accepted result with no file, leaves lastFile and filterIndex as they were.
    if (!result.accepted || result.files.empty()) return false;
    lastFile = result.files.front();
    filterIndex = result.filterIndex;
    return true;
}

void TForm2::Button7Click()
{
    if (OpenDialog1.Confirm(platform::CurrentPrompts().OpenFile(this, OpenDialog1.Request()))) {
        // The slideshow reads the file into its state and both lists are refilled from it, which
        // replaces edits not yet stored.
        slideshow_.LoadListFile(OpenDialog1.lastFile);
        Fill(ListBox1, slideshow_.State().FileList);
        Fill(ListBox2, slideshow_.State().TitleList);
        // Only a non-empty import selects and previews its first entry.
        if (ListBox1->count() > 0) {
            Select(0);
            ListBox1Click();
        }
    }
    // This also runs after a cancel, since the caption shows the state's list title.
    UpdateCaption();
}

void TForm2::Button9Click()
{
    // Step 1 asks for the file; cancelling it stops before the title prompt.
    if (!SaveDialog1.Confirm(platform::CurrentPrompts().SaveFile(this, SaveDialog1.Request()))) return;

    storage::ListFileData data;
    // Step 2 offers the current list title as the default.
    data.title = platform::CurrentPrompts().InputBox(this, "外部リスト保存 (Step 2)", "タイトル(省略可)",
                                                     slideshow_.State().ListTitle, 255);
    data.left = owner_.Left();
    data.top = owner_.Top();
    data.autoPlay = CheckBox1->isChecked();
    const std::string intervalText = platform::FromDisplay(Edit1->text());
    const std::int32_t seconds = platform::StrToInt(intervalText);
    // The range is checked before multiplying. The maximum of 2147483 s gives 2147483000 ms, still
    // below 2147483647, while 2147484 s would overflow.
    if (seconds < 0 || seconds > kMaxExportSeconds)
        throw platform::IntervalError(intervalText, "0 ～ " + std::to_string(kMaxExportSeconds) + " 秒");
    data.intervalMs = seconds * 1000;
    const std::vector<std::string> names = Column(ListBox1);
    const std::vector<std::string> titles = Column(ListBox2);
    // titles[i] relies on ListBox2 having a row for every row of ListBox1.
    for (size_t i = 0; i < names.size(); ++i) data.entries.push_back({names[i], titles[i]});
    // The dialog's current values are exported, not the stored state, so unsaved edits are
    // included.
    storage::SaveListFile(SaveDialog1.lastFile, data);
}

void TForm2::Button10Click()
{
    // The version dialog runs modally; once exec returns it is handed to the event loop for
    // deletion and the pointer is cleared.
    Form3 = new TForm3(this);
    Form3->exec();
    Form3->deleteLater();
    Form3 = nullptr;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // Right and middle presses on the list are swallowed, so they neither select nor preview.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
        // A left press starts with the flag cleared, so pressedOnItem skips its preview only when
        // this very press changed the selection.
        selectionChangedByPress_ = false;
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;

    // Alt with a letter is a menu key, never typed: one that underlines
    // nothing does nothing (the underlined ones are shortcuts and never get
    // here). Ctrl+Alt stays, being AltGr on some keyboards.
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty() &&
        key->text().at(0).isPrint() && qobject_cast<QLineEdit*>(watched))
        return true;

    // Shift+Enter in the title box moves to the next entry.
    if (watched == Edit2 && enter) {
        // Only Shift+Enter moves on. Enter with any other modifier is swallowed, and plain Enter
        // falls through.
        if (mods == Qt::ShiftModifier) platform::Guarded([this] { Edit2KeyPress('\r'); });
        if (mods != Qt::NoModifier) return true;
    }
    // Enter on a push button presses that button.
    if (enter && mods == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
    }
    // While a button or the check box has the focus, its letter alone works
    // like Alt + the letter.
    if (mods == Qt::NoModifier && (qobject_cast<QPushButton*>(watched) || watched == CheckBox1)) {
        const QString text = key->text().toUpper();
        if (text.size() == 1) {
            // The first button or check box whose '&' letter matches gets an animated click.
            // Captions with no '&' give a null mnemonic and are skipped.
            for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
                if (!Mnemonic(b->text()).isNull() && Mnemonic(b->text()) == text[0]) {
                    b->animateClick();
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape) {
        // Esc presses Exit; with a modifier it presses nothing (and never
        // closes the dialog without saving).
        if (mods == Qt::NoModifier) Button8->click();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Enter reaching the dialog itself presses Close, which stores the list.
        if (mods == Qt::NoModifier) Button5->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

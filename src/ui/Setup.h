// The settings dialog: the editor of the slideshow's list, titles,
// interval and auto-play switch, with list import and export and the
// version box. It works on its own copy of the list, held in two list
// boxes, until Close or Exit stores it.
#pragma once

#include "platform/Prompts.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TForm1;

namespace core {
class Slideshow;
}

// The list import's and export's file dialog, with what it remembers
// within one opening of the settings dialog.
struct ListFileDialog {
    explicit ListFileDialog(std::string dialogTitle) : title(std::move(dialogTitle)) {}

    std::string title;
    std::string initialFolder;
    std::string lastFile;
    int filterIndex = 1;

    // Sets the initial folder to the executable's when it is empty.
    platform::FileDialogRequest Request();
    // Remembers the confirmed file and filter; false when cancelled.
    bool Confirm(const platform::FileDialogResult& result);
};

class TForm2 : public QDialog {
public:
    explicit TForm2(TForm1* owner);

    QListWidget* ListBox1;
    QListWidget* ListBox2; // titles, hidden, parallel to ListBox1
    QLineEdit* Edit2;      // title box
    QLabel* Label2;
    QPushButton* Button3;  // Up
    QPushButton* Button4;  // Down
    QPushButton* Button1;  // Add
    QPushButton* Button2;  // Delete
    QPushButton* Button7;  // import
    QPushButton* Button9;  // export
    QPushButton* Button10; // version
    QPushButton* Button5;  // Close, the default button
    QCheckBox* CheckBox1;  // auto-play
    QLabel* Label1;
    QLineEdit* Edit1;      // interval, seconds
    QPushButton* Button8;  // Exit, the cancel button

    // Handlers; the event wiring runs each through the error guard.
    void FormActivate();
    void ListBox1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Edit2Change();
    void Edit2KeyPress(char key);
    void Button5Click();
    void Button8Click();
    void Button7Click();
    void Button9Click();
    void Button10Click();

    // The selected entry of ListBox1, -1 when none.
    int SelectedIndex() const;
    // Selects from the program; raises no selection event.
    void Select(int index);
    std::string FileNameAt(int index) const;
    std::string TitleAt(int index) const;

    static constexpr int kDesignedClientWidth = 472;
    static constexpr int kDesignedClientHeight = 273;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void LayOut();
    void SetTitleBox(const std::string& title);
    void UpdateCaption();
    std::vector<std::string> Column(const QListWidget* list) const;

    TForm1& owner_;
    core::Slideshow& slideshow_;
    // The bytes last put into the title box, so that showing a title that is
    // not valid UTF-8 and writing it back keeps it unchanged.
    std::string titleBoxBytes_;
    ListFileDialog OpenDialog1{"外部リスト読込"};
    ListFileDialog SaveDialog1{"外部リスト保存 (Step 1)"};
    bool selectingFromProgram_ = false;
    // Set when the user changed the selection since the last press on the list.
    bool selectionChangedByPress_ = false;
};

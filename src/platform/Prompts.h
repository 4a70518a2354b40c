// The program's conversations with the user: message boxes, the error
// report, file dialogs and the input box. The real ones are Qt's; tests
// install fakes that record what was shown and answer as scripted.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace platform {

struct FileDialogRequest {
    std::string title;
    std::string filter;       // "desc|pattern|desc|pattern", one pair per entry
    int filterIndex = 1;      // 1-based entry selected when the dialog opens
    std::string initialFolder;
    std::string initialFile;  // the file chosen last time, if any
};

struct FileDialogResult {
    bool accepted = false;
    std::vector<std::string> files; // full paths in the dialog's order
    int filterIndex = 1;            // entry in use when the user confirmed
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal box captioned "Vistrel", without icon, with one "OK".
    virtual void PlainMessage(const std::string& text) = 0;
    // The error report: captioned "Vistrel", error icon, one "OK". The text
    // is final (full stop already applied).
    virtual void ErrorBox(const std::string& text) = 0;

    // Picture-open dialog (several files, existing only).
    virtual FileDialogResult OpenPictures(QWidget* parent, const FileDialogRequest& request) = 0;
    // File-open and file-save dialogs of the list import and export.
    virtual FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // The input box: returns the typed text on OK, the initial text on cancel.
    virtual std::string InputBox(QWidget* parent, const std::string& caption, const std::string& prompt,
                                 const std::string& initial, int maxBytes) = 0;
};

// The prompts in use; Qt's unless a test installed others.
Prompts& CurrentPrompts();
void InstallPrompts(Prompts* prompts); // nullptr restores Qt's

// Message boxes and error reports currently on screen. The slideshow timer
// looks at it so that ticks arriving under an open box open no further ones.
int OpenBoxCount();

// Shows a plain message through the current prompts, counting it as open.
void ShowPlainMessage(const std::string& text);
// Shows the error report box with its final text, counting it as open.
void ShowErrorBox(const std::string& text);

} // namespace platform

/*
 * Shows the program's message boxes, file dialogs and input box with Qt widgets. CurrentPrompts
 * returns the installed Prompts object, or the built-in QtPrompts when none is installed.
 * ShowPlainMessage and ShowErrorBox send their box through that object inside a BoxScope, so
 * OpenBoxCount counts the box while it is open. QtPrompts builds each modal dialog through the
 * helpers in the anonymous namespace: ShowBox for boxes and RunFileDialog for the three file
 * dialogs, with FilterEntries converting the filter string.
 */
#include "platform/Prompts.h"

#include "platform/DisplayText.h"
#include "platform/PicturePreview.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

namespace platform {

namespace {

// Parts are taken two at a time, so a trailing description without a pattern is dropped.
// Semicolons become blanks because Qt separates patterns with spaces. For example
// "Bitmaps|*.bmp;*.dib|All|*.*" gives "Bitmaps (*.bmp *.dib)" and "All (*.*)".
QStringList FilterEntries(const std::string& filter)
{
    // "desc|pattern|desc|pattern" -> "desc (pattern)" entries for Qt, which
    // reads the patterns from the parentheses.
    const QStringList parts = ToDisplay(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries;
}

void ShowBox(QMessageBox::Icon icon, const std::string& text)
{
    QMessageBox box(icon, QStringLiteral("Vistrel"), ToDisplay(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    // The label is found by Qt's internal object name. Without a screen or such a label, the box
    // keeps Qt's default sizing.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Long texts wrap at half the screen's width.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            label->setWordWrap(true);
            label->setMaximumWidth(screen->availableGeometry().width() / 2);
        }
    }
    box.exec();
}

FileDialogResult RunFileDialog(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode mode,
                               QFileDialog::FileMode fileMode, bool withPreview = false)
{
    QFileDialog dialog(parent, ToDisplay(request.title), ToDisplay(request.initialFolder));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    // The dialog never asks before overwriting. It uses Qt's own widget dialog, whose grid layout
    // the preview below is added to.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList entries = FilterEntries(request.filter);
    dialog.setNameFilters(entries);
    // filterIndex is 1-based; a value outside 1..entries.size() leaves Qt's default filter
    // selected.
    if (request.filterIndex >= 1 && request.filterIndex <= entries.size())
        dialog.selectNameFilter(entries[request.filterIndex - 1]);
    if (!request.initialFile.empty()) dialog.selectFile(ToDisplay(request.initialFile));
    if (withPreview) {
        // Beside the file list: the picture under the cursor, scaled to fit.
        auto* preview = new PicturePreview(&dialog);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
        QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                         [preview](const QString& path) { preview->ShowFile(QFile::encodeName(path).toStdString()); });
    }

    FileDialogResult result;
    if (dialog.exec() != QDialog::Accepted) return result;
    result.accepted = true;
    for (const QString& file : dialog.selectedFiles()) result.files.push_back(QFile::encodeName(file).toStdString());
    // indexOf gives -1 when the chosen filter is not in the list, which becomes 0 here and falls
    // back to the requested index.
    result.filterIndex = static_cast<int>(entries.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.filterIndex < 1) result.filterIndex = request.filterIndex;
    return result;
}

class QtPrompts final : public Prompts {
public:
    void PlainMessage(const std::string& text) override { ShowBox(QMessageBox::NoIcon, text); }
    void ErrorBox(const std::string& text) override { ShowBox(QMessageBox::Critical, text); }

    FileDialogResult OpenPictures(QWidget* parent, const FileDialogRequest& request) override
    {
        return RunFileDialog(parent, request, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, true);
    }
    FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) override
    {
        return RunFileDialog(parent, request, QFileDialog::AcceptOpen, QFileDialog::AnyFile);
    }
    FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) override
    {
        return RunFileDialog(parent, request, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    }

    std::string InputBox(QWidget* parent, const std::string& caption, const std::string& prompt,
                         const std::string& initial, int maxBytes) override
    {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(ToDisplay(caption));
        dialog.setLabelText(ToDisplay(prompt));
        dialog.setTextValue(ToDisplay(initial));
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("キャンセル"));
        // QLineEdit limits characters, not bytes, so the typed text can still exceed maxBytes once
        // converted and is cut below.
        if (auto* edit = dialog.findChild<QLineEdit*>()) {
            edit->setMaxLength(maxBytes);
            edit->selectAll();
        }
        // On cancel the initial text comes back unchanged, without any length cut.
        if (dialog.exec() != QDialog::Accepted) return initial;
        std::string text = FromDisplay(dialog.textValue());
        // Example: with maxBytes 4, "ab" followed by one three-byte character is 5 bytes. Bytes 4
        // and 3 are continuation bytes, so the cut moves back to 2 and "ab" is kept.
        if (text.size() > static_cast<size_t>(maxBytes)) {
            // Cut on a character boundary so the bytes stay valid UTF-8.
            size_t cut = static_cast<size_t>(maxBytes);
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            text.resize(cut);
        }
        return text;
    }
};

QtPrompts& QtDefault()
{
    // Built on first use and kept until the program ends.
    static QtPrompts prompts;
    return prompts;
}

Prompts* installed = nullptr;
// Raised and lowered only by BoxScope; input boxes and file dialogs are not counted.
int openBoxes = 0;

// Counts a box as open for exactly its own lifetime, so the count drops again even when showing
// the box throws.
struct BoxScope {
    BoxScope() { ++openBoxes; }
    ~BoxScope() { --openBoxes; }
};

} // namespace

Prompts& CurrentPrompts() { return installed ? *installed : QtDefault(); }
void InstallPrompts(Prompts* prompts) { installed = prompts; }
int OpenBoxCount() { return openBoxes; }

void ShowPlainMessage(const std::string& text)
{
    BoxScope scope;
    CurrentPrompts().PlainMessage(text);
}

void ShowErrorBox(const std::string& text)
{
    BoxScope scope;
    CurrentPrompts().ErrorBox(text);
}

} // namespace platform

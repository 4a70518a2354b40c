// The main window: borderless, exactly the picture's size, stepped by mouse,
// keys and timer, dragged anywhere with the mouse.
#pragma once

#include "core/Slideshow.h"
#include "platform/Picture.h"
#include "platform/SlideTimer.h"
#include "ui/WindowMover.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

// The picture control: draws the held picture unscaled at 0,0. It takes no
// mouse input, so every press over it is the window's own.
class PictureControl : public QWidget {
public:
    explicit PictureControl(QWidget* parent);
    platform::Picture& Picture() { return picture_; }
    const platform::Picture& Picture() const { return picture_; }
    void LoadFromFile(const std::string& fileName);

    // A JPEG that is slow to decode is painted band by band as it decodes:
    // one taking longer than IncrementalAfterMs.
    bool IncrementalDisplay = true;
    qint64 IncrementalAfterMs = 500;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::Picture picture_;
    // While a slow JPEG decodes, the rows already done are painted from it.
    const QImage* partial_ = nullptr;
    int partialRows_ = 0;
    friend class TForm1;
};

class TForm1 : public QWidget, public core::PictureWindow {
public:
    // Creating the window runs start-up with the given arguments; an error
    // there is reported and creation completes.
    TForm1(std::vector<std::string> arguments, std::string settingsPath);
    ~TForm1() override;

    PictureControl* Image1;
    platform::SlideTimer* Timer1;

    core::Slideshow& Slideshow() { return slideshow_; }
    core::SlideshowState& State() { return slideshow_.State(); }
    const std::string& Hint() const { return hint_; }

    void ShowCurrentPicture() { slideshow_.ShowCurrentPicture(); }
    void ShowNextPicture() { slideshow_.ShowNextPicture(); }
    void FitWindowToPicture() { slideshow_.FitWindowToPicture(); }
    void OpenSettingsDialog();
    void CopyToClipboard();

    // Command handlers, reached from Qt's events through the error guard.
    enum class MouseButton { Left, Right, Middle };
    void FormMouseDown(MouseButton button);
    void FormKeyPress(char key);
    void Timer1Timer();
    void FormClose();

    // core::PictureWindow
    void LoadPicture(const std::string& fileName) override;
    int PictureWidth() const override;
    int PictureHeight() const override;
    int OuterWidth() const override;
    int OuterHeight() const override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetOuterSize(int width, int height) override;
    void SetHint(const std::string& hint) override;
    int Left() const override;
    int Top() const override;
    void SetLeft(int left) override;
    void SetTop(int top) override;
    std::uint32_t IntervalMs() const override;
    void SetIntervalMs(std::uint32_t intervalMs) override;

    static constexpr int kDesignedLeft = 816;
    static constexpr int kDesignedTop = 256;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LeftButtonDown(const QPoint& globalPos);
    // Closes the window for a command: the position is stored first, so a
    // failure raises into the command (ending its handling, reported once)
    // and the window stays open.
    void CloseWindow();
    void CloseIfExitRequested();

    core::Slideshow slideshow_;
    std::string hint_;
    // A plain left press moves the window with the mouse.
    WindowMover mover_;
    // Set while CloseWindow closes, the position being stored already.
    bool positionStored_ = false;
    // The text of the tooltip this window put on screen last.
    QString tipShown_;
};

// The main window while it exists.
extern TForm1* Form1;

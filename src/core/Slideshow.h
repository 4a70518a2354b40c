// The slideshow: its shared state and the operations that put a picture on
// screen, plus start-up and shut-down. It reaches its window only through
// PictureWindow and the user only through platform's prompts.
#pragma once

#include "platform/StringList.h"
#include "storage/SettingsFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// What the slideshow needs of its main window.
class PictureWindow {
public:
    virtual ~PictureWindow() = default;
    // Loads a file into the picture control; raises the load errors and
    // leaves the held picture in place when it fails.
    virtual void LoadPicture(const std::string& fileName) = 0;
    virtual int PictureWidth() const = 0;
    virtual int PictureHeight() const = 0;
    virtual int OuterWidth() const = 0;
    virtual int OuterHeight() const = 0;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Keeps the top-left corner where it is.
    virtual void SetOuterSize(int width, int height) = 0;
    virtual void SetHint(const std::string& hint) = 0;
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
    virtual std::uint32_t IntervalMs() const = 0;
    virtual void SetIntervalMs(std::uint32_t intervalMs) = 0;
};

struct SlideshowState {
    platform::StringList FileList;
    platform::StringList TitleList;
    platform::StringList LineBuffer;
    std::int32_t CurrentIndex = 0;
    bool AutoPlay = false;
    std::string ListTitle;
    bool ExitRequested = false;

    void AppendEntry(std::string fileName, std::string title)
    {
        FileList.Append(std::move(fileName));
        TitleList.Append(std::move(title));
    }
    void ClearEntries()
    {
        FileList.Clear();
        TitleList.Clear();
    }
};

class Slideshow {
public:
    Slideshow(PictureWindow& window, std::string settingsPath);

    SlideshowState& State() { return state_; }
    const SlideshowState& State() const { return state_; }
    PictureWindow& Window() { return window_; }
    const std::string& SettingsPath() const { return settingsPath_; }

    void ShowCurrentPicture();
    void ShowNextPicture();
    void FitWindowToPicture();

    // Start-up: stored settings, then the list from the arguments (when
    // there are any) or from the settings file, then the first picture.
    // Errors propagate; the caller reports them and goes on.
    void FormCreate(const std::vector<std::string>& arguments);
    void LoadListFromSettings();
    // Shut-down: stores the window position; raises the write error.
    void FormClose();

    // Loads a list file into the state (the "/D=" switch and list import).
    void LoadListFile(const std::string& path);

    // The settings dialog's Close: stores the edited list, the interval
    // (seconds, as typed) and the auto-play switch into the state and the
    // settings file, and makes the selected entry current. The list keys are
    // written before the interval is converted, so a bad interval leaves the
    // new list stored and the interval and auto-play as they were.
    void StoreEditedList(const std::vector<std::string>& fileNames, const std::vector<std::string>& titles,
                         const std::string& intervalText, bool autoPlay, int selectedIndex);

private:
    PictureWindow& window_;
    std::string settingsPath_;
    SlideshowState state_;
};

// Typed or stored seconds to the interval; raises the conversion error, or
// the interval error outside 0 … 4,294,967.
std::uint32_t IntervalFromSeconds(const std::string& text);
// Milliseconds from a switch or a list file; a negative value raises the
// interval error instead of wrapping into a huge unsigned period.
std::uint32_t IntervalFromMilliseconds(std::int32_t intervalMs);
std::uint32_t IntervalFromMilliseconds(const std::string& text);

} // namespace core

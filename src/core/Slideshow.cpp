/*
 * Drives the slideshow: file and title lists, current index and auto-play in the state, and the
 * window reached only through PictureWindow. FormCreate resets the state and applies the stored
 * settings. It then takes either the arguments or the stored list, and shows the current entry.
 * ShowNextPicture advances with wrap-around, and every show refits the window to the picture. List
 * files reach the state through StateListTarget, while StoreEditedList writes the edited list to
 * the settings file as it rebuilds the entries.
 */
#include "core/Slideshow.h"

#include "core/CommandLine.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "platform/Text.h"
#include "storage/ListFile.h"
#include "storage/SettingsFile.h"

namespace core {

namespace {
// Outer size used when the computed window has no area.
constexpr int kEmptyWindowWidth = 160;
constexpr int kEmptyWindowHeight = 100;
// Range texts passed to IntervalError, one for milliseconds, one for seconds.
const std::string kMillisecondRange = "0 ～ 2147483647 ミリ秒";
const std::string kSecondRange = "0 ～ 4294967 秒";

// A list file read straight into the running slideshow.
class StateListTarget final : public storage::ListTarget {
public:
    // Routes each list-file callback into the live state or window; intervals go through
    // IntervalFromMilliseconds, so a negative one raises instead of being set.
    StateListTarget(SlideshowState& state, PictureWindow& window) : state_(state), window_(window) {}
    void SetListTitle(const std::string& title) override { state_.ListTitle = title; }
    void SetLeft(std::int32_t left) override { window_.SetLeft(left); }
    void SetTop(std::int32_t top) override { window_.SetTop(top); }
    void SetAutoPlay(bool on) override { state_.AutoPlay = on; }
    void SetIntervalMs(std::int32_t intervalMs) override { window_.SetIntervalMs(IntervalFromMilliseconds(intervalMs)); }
    void AppendEntry(const std::string& fileName, const std::string& title) override
    {
        state_.AppendEntry(fileName, title);
    }

private:
    SlideshowState& state_;
    PictureWindow& window_;
};
} // namespace

std::uint32_t IntervalFromMilliseconds(std::int32_t intervalMs)
{
    if (intervalMs < 0) throw platform::IntervalError(std::to_string(intervalMs), kMillisecondRange);
    return static_cast<std::uint32_t>(intervalMs);
}

std::uint32_t IntervalFromMilliseconds(const std::string& text) { return IntervalFromMilliseconds(platform::StrToInt(text)); }

std::uint32_t IntervalFromSeconds(const std::string& text)
{
    const std::int32_t seconds = platform::StrToInt(text);
    if (!storage::settings::TimerSecondsFit(seconds)) throw platform::IntervalError(text, kSecondRange);
    // Casting before multiplying keeps the top of the range, 4,294,967 × 1000 = 4,294,967,000,
    // below the 32-bit limit 4,294,967,295.
    return static_cast<std::uint32_t>(seconds) * 1000u;
}

Slideshow::Slideshow(PictureWindow& window, std::string settingsPath)
    : window_(window), settingsPath_(std::move(settingsPath))
{
}

void Slideshow::ShowCurrentPicture()
{
    if (!state_.FileList.Empty()) {
        const std::string name = state_.FileList.At(state_.CurrentIndex);
        // A missing file shows a message naming it and keeps the previous picture; the window is
        // refit either way.
        if (platform::FileExists(name)) {
            window_.LoadPicture(name);
            // The title comes from the same index, since AppendEntry grows both lists together.
            window_.SetHint(state_.TitleList.At(state_.CurrentIndex));
        } else {
            platform::ShowPlainMessage(name + "が存在しません");
        }
    }
    FitWindowToPicture();
}

void Slideshow::ShowNextPicture()
{
    // At the last entry the index wraps to 0, e.g. with three entries, 2 goes to 0.
    if (state_.CurrentIndex < state_.FileList.Count() - 1) {
        ++state_.CurrentIndex;
    } else {
        state_.CurrentIndex = 0;
    }
    ShowCurrentPicture();
}

void Slideshow::FitWindowToPicture()
{
    // Outer minus client is the frame, so adding the picture fits the window to it: outer 820,
    // client 800, picture 640 give 660.
    int width = window_.OuterWidth() - window_.ClientWidth() + window_.PictureWidth();
    int height = window_.OuterHeight() - window_.ClientHeight() + window_.PictureHeight();
    // The 64-bit product cannot overflow; a zero width or height, as with no picture, gives 160 ×
    // 100.
    if (static_cast<std::int64_t>(width) * height == 0) {
        width = kEmptyWindowWidth;
        height = kEmptyWindowHeight;
    }
    window_.SetOuterSize(width, height);
}

void Slideshow::FormCreate(const std::vector<std::string>& arguments)
{
    // A fresh state, so nothing survives an earlier start.
    state_ = SlideshowState{};
    const storage::StartupSettings stored = storage::ReadStartupSettings(settingsPath_);
    window_.SetIntervalMs(stored.intervalMs);
    state_.AutoPlay = stored.autoPlay;
    if (stored.left) window_.SetLeft(*stored.left);
    if (stored.top) window_.SetTop(*stored.top);

    // Arguments replace the stored list; with any given, the stored list is not read.
    if (arguments.empty()) {
        LoadListFromSettings();
    } else {
        ApplyArguments(arguments, *this);
        ShowCurrentPicture();
    }
}

void Slideshow::LoadListFromSettings()
{
    state_.ClearEntries();
    std::vector<std::string> fileNames;
    std::vector<std::string> titles;
    storage::ReadStoredList(settingsPath_, fileNames, titles);
    state_.FileList.Assign(std::move(fileNames));
    state_.TitleList.Assign(std::move(titles));
    ShowCurrentPicture();
}

void Slideshow::FormClose() { storage::WritePosition(settingsPath_, window_.Left(), window_.Top()); }

void Slideshow::LoadListFile(const std::string& path)
{
    // A missing list file leaves the current entries in place; they are cleared only after it is
    // found.
    if (!platform::FileExists(path)) {
        platform::ShowPlainMessage(path + "が見つかりません");
        return;
    }
    state_.ClearEntries();
    state_.LineBuffer.Clear();
    StateListTarget target(state_, window_);
    storage::ReadListFile(path, state_.LineBuffer, target);
}

void Slideshow::StoreEditedList(const std::vector<std::string>& fileNames, const std::vector<std::string>& titles,
                                const std::string& intervalText, bool autoPlay, int selectedIndex)
{
    using namespace storage::settings;
    platform::ProfileFile file(settingsPath_);
    // The first write fails before anything changes when the file cannot be written.
    file.WriteInteger(kListNumber.section, kListNumber.key, static_cast<std::int64_t>(fileNames.size()));
    // Cleared only once the first write succeeded, so an unwritable file leaves the state
    // untouched.
    state_.ClearEntries();
    try {
        for (size_t i = 0; i < fileNames.size(); ++i) {
            const std::string key = std::to_string(i + 1);
            file.WriteString(kListSection, key, fileNames[i]);
            file.WriteString(kCommentSection, key, titles[i]);
            // The file and the state gain each entry together, so after a later error both hold
            // the same leading entries.
            state_.AppendEntry(fileNames[i], titles[i]);
        }
        const std::uint32_t intervalMs = IntervalFromSeconds(intervalText);
        window_.SetIntervalMs(intervalMs);
        file.WriteInteger(kTimerSeconds.section, kTimerSeconds.key, intervalMs / 1000);
        state_.AutoPlay = autoPlay;
        file.WriteBool(kAutoPlay.section, kAutoPlay.key, autoPlay);
    } catch (...) {
        // What was written before the error stays written.
        file.Flush();
        // Rethrown after the flush, so the caller still reports the error.
        throw;
    }
    file.Flush();
    // A negative selectedIndex leaves the current index as it was.
    if (selectedIndex >= 0) state_.CurrentIndex = selectedIndex;
}

} // namespace core

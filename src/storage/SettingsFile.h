// The settings file: where it lives, its keys and their defaults, and the
// reads and writes that start-up, shut-down and the settings dialog make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

struct SettingKey {
    std::string_view section;
    std::string_view key;
};

// Every key of the file, with its default, in one place.
namespace settings {
inline constexpr SettingKey kListNumber{"List", "Number"};
inline constexpr std::string_view kListSection = "List";       // keys "1", "2", …: file names
inline constexpr std::string_view kCommentSection = "Comment"; // keys "1", "2", …: titles
inline constexpr SettingKey kTimerSeconds{"Misc", "Timer"};
inline constexpr SettingKey kAutoPlay{"Misc", "AutoPlay"};
inline constexpr SettingKey kLeft{"Position", "Left"};
inline constexpr SettingKey kTop{"Position", "Top"};

inline constexpr std::int32_t kDefaultListNumber = 0;
inline constexpr std::int32_t kDefaultTimerSeconds = 0;
inline constexpr bool kDefaultAutoPlay = false;
// Seconds whose × 1000 still fits the unsigned 32-bit millisecond interval.
// A stored Timer outside 0 … this counts as not stored (interval 0).
inline constexpr std::int64_t kMaxTimerSeconds = 4294967;
constexpr bool TimerSecondsFit(std::int64_t seconds) { return seconds >= 0 && seconds <= kMaxTimerSeconds; }
// A stored position of -9999 stands for "not stored".
inline constexpr std::int32_t kPositionNotStored = -9999;

// A Number that runs past the stored keys yields empty entries for at most
// this many numbers beyond the highest stored key; the reads stop there, so
// a huge Number cannot hang start-up or exhaust memory.
inline constexpr std::int64_t kMaxEntriesPastLastKey = 1024;
} // namespace settings

// The settings file's path for an executable path: beside it, named after it
// with ".ini". An installed copy whose folder the user cannot write keeps its
// settings in $XDG_CONFIG_HOME/vistrel/ (~/.config/vistrel/ by default)
// instead, so that closing the window can store its position.
std::string SettingsPathFor(const std::string& executablePath);
// The same choice with the facts given: whether the executable's folder is
// writable, and the XDG config home and home folder ("" when unset).
std::string SettingsPathFor(const std::string& executablePath, bool folderWritable, const std::string& xdgConfigHome,
                            const std::string& home);

struct StartupSettings {
    std::uint32_t intervalMs = 0;
    bool autoPlay = false;
    std::optional<std::int32_t> left;
    std::optional<std::int32_t> top;
};

// Misc/Timer, Misc/AutoPlay, Position/Left, Position/Top, in this order. A
// Timer outside 0 … 4,294,967 seconds counts as not stored (interval 0).
StartupSettings ReadStartupSettings(const std::string& path);

// Number, then List k and Comment k for k = 1 … Number.
void ReadStoredList(const std::string& path, std::vector<std::string>& fileNames, std::vector<std::string>& titles);

// Position/Left then Position/Top; raises the write error.
void WritePosition(const std::string& path, std::int32_t left, std::int32_t top);

} // namespace storage

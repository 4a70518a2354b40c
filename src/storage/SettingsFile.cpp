/*
 * Picks the settings file's path and reads and writes its keys through platform::ProfileFile, each
 * function opening its own ProfileFile on the path it is given. SettingsPathFor(executablePath)
 * gathers the folder's writability and the environment, then leaves the choice to the overload
 * that takes these as arguments, so that choice can run without touching the system.
 * ReadStartupSettings and ReadStoredList turn stored values into typed results, treating
 * out-of-range or sentinel values as not stored. WritePosition sets both position keys, then
 * flushes once.
 */
#include "storage/SettingsFile.h"

#include "platform/FileSystem.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cstdlib>

namespace storage {

std::string SettingsPathFor(const std::string& executablePath, bool folderWritable, const std::string& xdgConfigHome,
                            const std::string& home)
{
    const std::string beside = platform::ChangeExtensionToIni(executablePath);
    // A writable executable folder keeps the file beside the executable, with no folder to create.
    if (folderWritable) return beside;
    // The XDG rules take only an absolute XDG_CONFIG_HOME.
    const std::string configHome = !xdgConfigHome.empty() && xdgConfigHome[0] == '/' ? xdgConfigHome : home + "/.config";
    // Only the file name of the beside path is kept; for example, a beside path of
    // /opt/app/vistrel.ini becomes <configHome>/vistrel/vistrel.ini.
    const size_t slash = beside.rfind('/');
    return configHome + "/vistrel/" + (slash == std::string::npos ? beside : beside.substr(slash + 1));
}

std::string SettingsPathFor(const std::string& executablePath)
{
    // An unset variable becomes "", which the other overload treats as not given.
    auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const std::string folder = platform::FolderOf(executablePath);
    const bool writable = platform::FolderWritable(folder);
    const std::string path = SettingsPathFor(executablePath, writable, env("XDG_CONFIG_HOME"), env("HOME"));
    // The per-user folder is created only on the fallback path, so that later writes can create
    // the file there.
    if (!writable) platform::MakeFolders(platform::FolderOf(path));
    return path;
}

StartupSettings ReadStartupSettings(const std::string& path)
{
    using namespace settings;
    platform::ProfileFile file(path);
    StartupSettings result;
    const std::int64_t seconds = file.ReadInteger(kTimerSeconds.section, kTimerSeconds.key, kDefaultTimerSeconds);
    // Timer 5 gives 5000 ms. Timer 4294968 fails the range check and gives 0 rather than wrapping
    // the 32-bit interval.
    result.intervalMs = TimerSecondsFit(seconds) ? static_cast<std::uint32_t>(seconds * 1000) : 0;
    result.autoPlay = file.ReadBool(kAutoPlay.section, kAutoPlay.key, kDefaultAutoPlay);
    // The -9999 default marks a missing key, so a stored -9999 also leaves the optional empty.
    const std::int32_t left = file.ReadInteger(kLeft.section, kLeft.key, kPositionNotStored);
    if (left != kPositionNotStored) result.left = left;
    const std::int32_t top = file.ReadInteger(kTop.section, kTop.key, kPositionNotStored);
    if (top != kPositionNotStored) result.top = top;
    return result;
}

void ReadStoredList(const std::string& path, std::vector<std::string>& fileNames, std::vector<std::string>& titles)
{
    using namespace settings;
    platform::ProfileFile file(path);
    fileNames.clear();
    titles.clear();
    const std::int64_t number = file.ReadInteger(kListNumber.section, kListNumber.key, kDefaultListNumber);
    // A Number of 0 or below yields two empty lists.
    if (number <= 0) return;
    const std::int64_t lastKey =
        std::max(file.HighestNumberedKey(kListSection), file.HighestNumberedKey(kCommentSection));
    // For example, Number 1000000 with highest key 3 reads 1027 entries; Number 5 with highest key
    // 3 reads 5 entries, the last two empty.
    const std::int64_t count = std::min(number, lastKey + kMaxEntriesPastLastKey);
    fileNames.reserve(static_cast<size_t>(count));
    titles.reserve(static_cast<size_t>(count));
    for (std::int64_t k = 1; k <= count; ++k) {
        const std::string key = std::to_string(k);
        // A missing key reads as "", so both vectors always have count elements and stay
        // index-aligned.
        fileNames.push_back(file.ReadString(kListSection, key, ""));
        titles.push_back(file.ReadString(kCommentSection, key, ""));
    }
}

void WritePosition(const std::string& path, std::int32_t left, std::int32_t top)
{
    using namespace settings;
    platform::ProfileFile file(path);
    file.WriteInteger(kLeft.section, kLeft.key, left);
    file.WriteInteger(kTop.section, kTop.key, top);
    // Both keys are set before the single Flush, which pushes them to the file.
    file.Flush();
}

} // namespace storage

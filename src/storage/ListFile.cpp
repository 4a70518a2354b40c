/*
 * Writes and reads the list file, a text of nested "object ... end" blocks. It holds the list's
 * title, position, autoplay flag and interval, and one Image block per entry. Saving builds the
 * whole text first, then replaces the file in one step. Reading loads the file, splits it into
 * lines kept in the caller's StringList, and passes each recognised property to the ListTarget as
 * it is met.
 */
#include "storage/ListFile.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <algorithm>

namespace storage {

using platform::StartsWith;
using platform::Trim;
using platform::ValueAfterEquals;

namespace {
// A list file is text; this bounds what a damaged one costs to read.
constexpr size_t kMaxListFileBytes = size_t(1) << 30;
} // namespace

std::string ListFileText(const ListFileData& data)
{
    std::string text;
    auto line = [&text](std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts) text.append(part);
        text.append("\r\n");
    };
    line({"object ListData"});
    line({"  Title = ", data.title});
    line({"  Left = ", std::to_string(data.left)});
    line({"  Top = ", std::to_string(data.top)});
    line({"  AutoPlay = ", data.autoPlay ? "True" : "False"});
    line({"  Timer = ", std::to_string(data.intervalMs)});
    for (size_t i = 0; i < data.entries.size(); ++i) {
        line({"  object Image", std::to_string(i + 1)});
        line({"    FileName = ", data.entries[i].fileName});
        line({"    Title = ", data.entries[i].title});
        line({"  end"});
    }
    line({"end"});
    return text;
}

void SaveListFile(const std::string& path, const ListFileData& data)
{
    const std::string text = ListFileText(data);
    // The replaceability check comes first, so a file that cannot be replaced raises
    // FileCreateError; only a failed write raises StreamWriteError.
    if (!platform::CanReplaceFile(path)) throw platform::FileCreateError(path);
    if (!platform::ReplaceFileAtomically(path, text)) throw platform::StreamWriteError();
}

void SplitListLines(const std::string& text, platform::StringList& lines)
{
    std::vector<std::string> result;
    // Everything from the first NUL byte on is ignored. CR, LF and CR LF each end a line, and
    // empty lines are kept: "a\r\nb\n\nc" gives "a", "b", "" and "c".
    const size_t end = std::min(text.find('\0'), text.size());
    size_t start = 0;
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        result.emplace_back(text, start, i - start);
        if (c == '\r' && i + 1 < end && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < end) result.emplace_back(text, start, end - start);
    lines.Assign(std::move(result));
}

int ReadImageBlock(const platform::StringList& lines, int j, ListTarget& target)
{
    std::string fileName;
    std::string title;
    std::string line = Trim(lines.At(j));
    // Keys match by prefix on the trimmed line. Comment and Title both set the title, and the
    // later line wins. An entry without a FileName is not passed on; the returned index is that of
    // the block's "end" line.
    while (!StartsWith(line, "end")) {
        const std::string& raw = lines.At(j);
        if (StartsWith(line, "FileName")) {
            fileName = ValueAfterEquals(raw);
        } else if (StartsWith(line, "Comment")) {
            title = ValueAfterEquals(raw);
        } else if (StartsWith(line, "Title")) {
            title = ValueAfterEquals(raw);
        }
        ++j;
        line = Trim(lines.At(j));
    }
    if (!fileName.empty()) target.AppendEntry(fileName, title);
    return j;
}

int ReadListData(const platform::StringList& lines, int i, ListTarget& target)
{
    std::string line = Trim(lines.At(i));
    for (;;) {
        if (StartsWith(line, "end")) break;
        // The list's last line is never taken as a property.
        if (i >= lines.Count() - 1) break;
        const std::string& raw = lines.At(i);
        if (StartsWith(line, "Title")) {
            target.SetListTitle(ValueAfterEquals(raw));
        } else if (StartsWith(line, "Left")) {
            // Left, Top and Timer go through StrToInt, which throws ConvertError on a malformed
            // number; AutoPlay is true only for exactly "True".
            target.SetLeft(platform::StrToInt(ValueAfterEquals(raw)));
        } else if (StartsWith(line, "Top")) {
            target.SetTop(platform::StrToInt(ValueAfterEquals(raw)));
        } else if (StartsWith(line, "AutoPlay")) {
            target.SetAutoPlay(ValueAfterEquals(raw) == "True");
        } else if (StartsWith(line, "Timer")) {
            target.SetIntervalMs(platform::StrToInt(ValueAfterEquals(raw)));
        } else if (StartsWith(line, "object Image")) {
            i = ReadImageBlock(lines, i + 1, target);
        }
        ++i;
        line = Trim(lines.At(i));
    }
    return i;
}

void ReadListFile(const std::string& path, platform::StringList& lines, ListTarget& target)
{
    std::string text;
    if (!platform::ReadWholeFile(path, text, kMaxListFileBytes)) throw platform::FileOpenError(path);
    SplitListLines(text, lines);
    // The raw bytes are released before parsing, since the lines now hold a copy.
    text = std::string();
    if (StartsWith(Trim(lines.At(0)), "object ListData")) ReadListData(lines, 1, target);
}

} // namespace storage

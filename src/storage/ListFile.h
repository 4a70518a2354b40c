// List files: a whole slideshow as an "object ListData" … "end" text.
#pragma once

#include "platform/StringList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

struct ListEntry {
    std::string fileName;
    std::string title;
};

struct ListFileData {
    std::string title;
    std::int32_t left = 0;
    std::int32_t top = 0;
    bool autoPlay = false;
    std::int32_t intervalMs = 0;
    std::vector<ListEntry> entries;
};

// Where a read list goes: each property applies the moment its line is read.
class ListTarget {
public:
    virtual ~ListTarget() = default;
    virtual void SetListTitle(const std::string& title) = 0;
    virtual void SetLeft(std::int32_t left) = 0;
    virtual void SetTop(std::int32_t top) = 0;
    virtual void SetAutoPlay(bool on) = 0;
    // Raises the interval error for a negative value.
    virtual void SetIntervalMs(std::int32_t intervalMs) = 0;
    virtual void AppendEntry(const std::string& fileName, const std::string& title) = 0;
};

// The lines of the file as they are written, each followed by CR LF.
std::string ListFileText(const ListFileData& data);

// Writes the list file. The text is complete before the file is touched,
// and it replaces an existing file in one step. Raises "ファイル %s を作成
// できません" or "ストリームへの書き込みエラー".
void SaveListFile(const std::string& path, const ListFileData& data);

// Splits a file's bytes into lines: CR LF, lone CR or lone LF end a line, a
// NUL ends the text, a last line without an end still counts.
void SplitListLines(const std::string& text, platform::StringList& lines);

// Reads the body of the list object from line i; returns the line it stopped at.
int ReadListData(const platform::StringList& lines, int i, ListTarget& target);
// Reads one picture object from line j; returns the line that ended it.
int ReadImageBlock(const platform::StringList& lines, int j, ListTarget& target);

// Reads the file at path into lines and target (the file must exist).
// Raises "ファイル %s は開けません" when it cannot be read.
void ReadListFile(const std::string& path, platform::StringList& lines, ListTarget& target);

} // namespace storage

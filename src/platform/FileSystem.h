// File system helpers on byte paths. Paths go to the system as the same bytes
// they came in, never through a QString round trip.
#pragma once

#include <string>

namespace platform {

// True when something other than a folder exists under the name.
bool FileExists(const std::string& path);

// Reads the whole file. Returns false when it cannot be opened or read.
// maxBytes bounds what a damaged or hostile file can make us allocate.
bool ReadWholeFile(const std::string& path, std::string& contents, size_t maxBytes);

// Replaces the file at path with contents in one step: the bytes go to a
// temporary file beside it, are flushed, and the temporary is renamed over
// the target, so a crash or a full disk never leaves a torn file. Keeps the
// permission bits of an existing target. Returns false on any failure, with
// the target untouched.
bool ReplaceFileAtomically(const std::string& path, const std::string& contents);

// Whether ReplaceFileAtomically could succeed: the folder can take a new file
// and an existing target is writable.
bool CanReplaceFile(const std::string& path);

// An empty folder name stands for the current folder.
bool FolderWritable(const std::string& folder);
// Creates the folder and its parents as needed; false when it cannot.
bool MakeFolders(const std::string& folder);

// The running executable's full path.
std::string ExecutablePath();

// The folder part of a path, without the trailing separator.
std::string FolderOf(const std::string& path);

// The executable's path with its extension replaced by ".ini", or ".ini"
// appended when the name has none.
std::string ChangeExtensionToIni(const std::string& path);

} // namespace platform

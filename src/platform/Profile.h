// Profile (INI) files: sections of "key=value" lines, each line ended by
// CR LF. Section and key names match without regard to ASCII case; values
// come back trimmed, without a matching pair of quotes around them, and at
// most 2047 bytes long. Reading never creates the file.
//
// One ProfileFile object serves one use of the file. It reads the file once,
// on the first read or write, and gathers its writes; Flush() replaces the
// file in one atomic step. The first write checks that the file can be
// replaced at all, so a read-only file or folder fails before anything else
// is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ProfileFile {
public:
    explicit ProfileFile(std::string path);
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    const std::string& Path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue);
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue);
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
    bool HasKey(std::string_view section, std::string_view key);

    // The highest decimal key number present in the section (0 when none).
    std::int64_t HighestNumberedKey(std::string_view section);

    // Raise WriteError with the path when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes the gathered changes; raises WriteError on failure. Does
    // nothing when nothing was written.
    void Flush();

    static constexpr size_t kMaxValueBytes = 2047;

private:
    struct Document;
    Document& Doc();

    std::string path_;
    std::unique_ptr<Document> doc_;
    bool writable_ = false;
    bool dirty_ = false;
};

} // namespace platform

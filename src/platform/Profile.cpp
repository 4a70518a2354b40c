/*
 * Reads and writes an INI-style settings file. It is loaded lazily into a Document that keeps
 * every line as written, so a save changes only edited or added entries, apart from normalising
 * line ends to CRLF. Section and key names are matched after trimming and ASCII upper-casing, and
 * the first section or key of a name wins for both reads and writes. Writes check once that the
 * file can be replaced, then edit the in-memory document and mark it dirty. Flush writes the whole
 * text atomically and clears the flag.
 */
#include "platform/Profile.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// A settings file edited by hand can be anything; this bounds what one read costs.
constexpr size_t kMaxProfileBytes = 256u << 20;

std::string Folded(std::string_view name) { return UpperAscii(Trim(name)); }

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR, LF and CRLF each end a line, so "a\r\nb\n\nc" gives "a", "b", "", "c". A final
            // terminator adds no empty line.
            lines.emplace_back(text, start, i - start);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
    return lines;
}

bool IsSectionLine(std::string_view trimmed) { return !trimmed.empty() && trimmed[0] == '['; }

std::string SectionName(std::string_view trimmed)
{
    std::string_view inner = trimmed.substr(1);
    const size_t close = inner.find(']');
    // Without a ']' the rest of the line is the name, and text after ']' is ignored: "[ list ] x"
    // folds to "LIST".
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    return Folded(inner);
}

// The key of an entry line, or nothing for blank and comment lines.
bool KeyOf(std::string_view line, std::string& key)
{
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';') return false;
    // The key is everything before the first '=', trimmed by Folded. A non-blank line without '='
    // is kept but can never be found.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Folded(line.substr(0, eq));
    return true;
}

} // namespace

struct ProfileFile::Document {
    struct Section {
        std::string header; // the line as written, "[List]"
        std::vector<std::string> lines;
        std::unordered_map<std::string, size_t> keys; // folded key -> first line holding it
    };
    std::vector<std::string> preamble; // lines before the first section
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> index; // folded name -> first section of that name

    void Parse(const std::string& text)
    {
        for (std::string& line : SplitLines(text)) {
            const std::string trimmed = Trim(line);
            if (IsSectionLine(trimmed)) {
                // Each repeated header gets its own Section, but index keeps only the first. Later
                // duplicates are written back unchanged and are never read or edited.
                sections.push_back(Section{std::move(line), {}, {}});
                index.try_emplace(SectionName(trimmed), sections.size() - 1);
                continue;
            }
            if (sections.empty()) {
                preamble.push_back(std::move(line));
                continue;
            }
            Section& section = sections.back();
            std::string key;
            // try_emplace keeps the first of repeated keys. The stored number is the line's
            // position within section.lines.
            if (KeyOf(line, key)) section.keys.try_emplace(key, section.lines.size());
            section.lines.push_back(std::move(line));
        }
    }

    // Returns the whole line, not the value. The pointer can move once Set inserts into the same
    // section.
    const std::string* Find(std::string_view sectionName, std::string_view keyName) const
    {
        const auto s = index.find(Folded(sectionName));
        if (s == index.end()) return nullptr;
        const Section& section = sections[s->second];
        const auto k = section.keys.find(Folded(keyName));
        if (k == section.keys.end()) return nullptr;
        return &section.lines[k->second];
    }

    void Set(std::string_view sectionName, std::string_view keyName, std::string_view value)
    {
        std::string line;
        line.reserve(keyName.size() + 1 + value.size());
        // The key is written as the caller spelled it, not folded, with no spaces around '='.
        line.append(keyName).append("=").append(value);

        const std::string folded = Folded(sectionName);
        auto s = index.find(folded);
        if (s == index.end()) {
            // A missing section is appended after all others, with a header built from the name as
            // given.
            sections.push_back(Section{"[" + std::string(sectionName) + "]", {}, {}});
            s = index.emplace(folded, sections.size() - 1).first;
        }
        Section& section = sections[s->second];
        const std::string key = Folded(keyName);
        const auto k = section.keys.find(key);
        if (k != section.keys.end()) {
            // The whole existing line is replaced, so anything after the old value on that line is
            // lost.
            section.lines[k->second] = std::move(line);
            return;
        }
        // A new key goes after the section's last non-blank line, so blank
        // lines that separate sections by hand stay where they were.
        size_t at = section.lines.size();
        while (at > 0 && Trim(section.lines[at - 1]).empty()) --at;
        if (at != section.lines.size()) {
            for (auto& entry : section.keys)
                if (entry.second >= at) ++entry.second;
        }
        // With lines "a=1", "b=2", "", "", a new "c=3" is inserted at position 2, ahead of both
        // blank lines.
        section.lines.insert(section.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        section.keys.emplace(key, at);
    }

    std::string Serialize() const
    {
        std::string text;
        auto put = [&text](const std::string& line) {
            text.append(line);
            text.append("\r\n");
        };
        // The preamble comes first, then each section's header and lines, every one ending in
        // CRLF.
        for (const auto& line : preamble) put(line);
        for (const auto& section : sections) {
            put(section.header);
            for (const auto& line : section.lines) put(line);
        }
        return text;
    }
};

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}
ProfileFile::~ProfileFile() = default;

ProfileFile::Document& ProfileFile::Doc()
{
    // The file is read at most once per object. When ReadWholeFile fails, the document stays empty
    // and later writes build it from nothing.
    if (!doc_) {
        doc_ = std::make_unique<Document>();
        std::string text;
        if (ReadWholeFile(path_, text, kMaxProfileBytes)) doc_->Parse(text);
    }
    return *doc_;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    const std::string* line = Doc().Find(section, key);
    if (!line) return std::string(defaultValue);
    std::string value = ValueAfterEquals(*line);
    // Matching outer quotes are stripped: "\"x\"" gives x, while "'x\"" is kept as written. The
    // length cap is applied after stripping.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > kMaxValueBytes) value.resize(kMaxValueBytes);
    return value;
}

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue)
{
    std::int32_t value = 0;
    // A missing key reads as "", which fails to parse, so both absence and non-numeric text give
    // defaultValue.
    return TryStrToInt(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue)
{
    // Any non-zero integer is true, and text such as "yes" is not an integer, so it gives the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) { return Doc().Find(section, key) != nullptr; }

std::int64_t ProfileFile::HighestNumberedKey(std::string_view sectionName)
{
    Document& doc = Doc();
    const auto s = doc.index.find(Folded(sectionName));
    if (s == doc.index.end()) return 0;
    std::int64_t highest = 0;
    for (const auto& entry : doc.sections[s->second].keys) {
        const std::string& key = entry.first;
        // Only keys of 1 to 10 digits with no leading zero count, so "007" and "12a" are skipped.
        // At most 9,999,999,999 fits int64, and a section with no such key gives 0.
        if (key.empty() || key.size() > 10 || key[0] == '0') continue;
        std::int64_t n = 0;
        bool digits = true;
        for (char c : key) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (digits && n > highest) highest = n;
    }
    return highest;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!writable_) {
        // The replace check runs once per object, and a failure throws before the document is
        // touched.
        if (!CanReplaceFile(path_)) throw WriteError(path_);
        writable_ = true;
    }
    Doc().Set(section, key, value);
    dirty_ = true;
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value)
{
    WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void ProfileFile::Flush()
{
    if (!dirty_) return;
    // On failure dirty_ stays set, so a later Flush writes again.
    if (!ReplaceFileAtomically(path_, Doc().Serialize())) throw WriteError(path_);
    dirty_ = false;
}

} // namespace platform

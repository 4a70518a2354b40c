// The profile reader and writer: read keys, write one, read it back.
#include "platform/Errors.h"
#include "platform/Profile.h"
#include "platform/Text.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // Made once per process and reused; each input overwrites the same v.ini.
    static const std::string folder = [] {
        char name[] = "/tmp/vistrel-fuzz-ini-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    const std::string path = folder + "/v.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The value written is the first 40 input bytes without CR, LF or NUL, so it stays on one line
    // of the file.
    const std::string value(reinterpret_cast<const char*>(data), std::min<size_t>(size, 40));
    std::string clean;
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '\0') clean.push_back(c);
    {
        // This scope ends the object, after its Flush, before the file is opened again below.
        platform::ProfileFile file(path);
        (void)file.ReadInteger("List", "Number", 0);
        (void)file.ReadString("Comment", "1", "");
        (void)file.HighestNumberedKey("List");
        file.WriteString("List", "7", clean);
        file.Flush();
    }
    platform::ProfileFile again(path);
    // What was written reads back trimmed, without a matching pair of quotes.
    std::string expected = platform::Trim(clean);
    // E.g. a clean value of space, "ab", space trims to "ab" with its quotes and is expected back
    // as ab.
    if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') && expected.back() == expected.front())
        expected = expected.substr(1, expected.size() - 2);
    if (again.ReadString("List", "7", "") != expected) std::abort();
    return 0;
}

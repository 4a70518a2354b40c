// The list-file reader on any text.
#include "platform/Errors.h"
#include "platform/StringList.h"
#include "storage/ListFile.h"

#include <string>

namespace {
// Every callback drops its value, so only the parsing itself is exercised.
class Sink final : public storage::ListTarget {
public:
    void SetListTitle(const std::string&) override {}
    void SetLeft(std::int32_t) override {}
    void SetTop(std::int32_t) override {}
    void SetAutoPlay(bool) override {}
    void SetIntervalMs(std::int32_t) override {}
    void AppendEntry(const std::string&, const std::string&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    platform::StringList lines;
    storage::SplitListLines(std::string(reinterpret_cast<const char*>(data), size), lines);
    Sink sink;
    try {
        // Read only when there is a line; platform::Error is the expected rejection of bad text,
        // while any other exception escapes to the fuzzer.
        if (lines.Count() > 0) storage::ReadListData(lines, 1, sink);
    } catch (const platform::Error&) {
    }
    return 0;
}

// The command-line splitter and classifier.
#include "core/CommandLine.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    for (const std::string& item : core::SplitCommandLine(line)) {
        // Items never hold a quote or a separator byte outside quotes, and never a NUL.
        if (item.find('"') != std::string::npos || item.find('\0') != std::string::npos) std::abort();
        (void)core::ClassifyArgument(item);
    }
    return 0;
}

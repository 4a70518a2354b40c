// The integer conversion: never crashes, and agrees with a plain reference
// for decimal text.
#include "platform/Text.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::int32_t value = 0;
    const bool ok = platform::TryStrToInt(text, value);
    bool plainDecimal = !text.empty() && text.size() < 10;
    for (char c : text) plainDecimal = plainDecimal && c >= '0' && c <= '9';
    if (plainDecimal && (!ok || value != std::atoi(text.c_str()))) std::abort();
    return 0;
}

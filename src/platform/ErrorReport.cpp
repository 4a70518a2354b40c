#include "platform/ErrorReport.h"

#include "platform/Prompts.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace platform {

std::string ReportText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void ReportError(const std::string& message) { ShowErrorBox(ReportText(message)); }

void ReportCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            ReportError("メモリが不足しています");
        } catch (const std::exception& e) {
            ReportError(e.what());
        } catch (...) {
            ReportError("不明なエラーが発生しました");
        }
    } catch (...) {
        // Showing the report failed too (out of memory); there is nothing
        // left to tell the user with.
        std::fputs("Vistrel: an error could not be reported\n", stderr);
    }
}

} // namespace platform

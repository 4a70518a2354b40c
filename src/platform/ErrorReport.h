// The top-level error report, and the guard that every entry from Qt's event
// loop into our code goes through: Qt is not exception-safe, so no exception
// may travel back into it.
#pragma once

#include <exception>
#include <string>

namespace platform {

// The report's text: the message with "." appended when its last character
// sorts after ".".
std::string ReportText(const std::string& message);

// Shows the error report for a message (through the current prompts).
void ReportError(const std::string& message);

// Reports the exception in flight; call from a catch block only.
void ReportCurrentException() noexcept;

// Runs f, reporting any error it raises. Returns false when it raised one.
template <class F>
bool Guarded(F&& f) noexcept
{
    try {
        f();
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

} // namespace platform

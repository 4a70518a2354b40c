// Turning stored byte strings into text to show, and typed text back into bytes.
#pragma once

#include <QString>

#include <string>

namespace platform {

// Valid UTF-8 shows as such; anything else is taken as Shift-JIS, so lists
// and settings written on Windows stay readable. The bytes themselves are
// never changed by showing them.
QString ToDisplay(const std::string& bytes);

// Typed text to the bytes the program stores (UTF-8).
std::string FromDisplay(const QString& text);

// Text for a widget that would guess rich text from a '<': escaped and
// wrapped so it always shows the characters as they are.
QString AsPlainRichText(const QString& text);

} // namespace platform

// The command line: splitting one command-line string into items, taking
// the arguments from argv, and applying them to the slideshow in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

class Slideshow;

// Splits a command line by the quoting rules of the platform it came from:
// runs of bytes 1…32 separate items outside quotes; a double quote opens a
// stretch that runs to the next one (or the end) and is dropped; bytes of 128
// and above never separate; an empty quoted pair standing alone is skipped.
// The first item is the program's name.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The arguments of argv: everything after the program's name, empty items
// skipped (where a shell passes "" the original line skipped the pair).
std::vector<std::string> ArgumentsFromArgv(int argc, const char* const* argv);

enum class ArgumentKind { ListFile, AutoPlayOn, AutoPlayOff, Interval, Left, Top, Picture };

// By the first three characters, upper-cased. An argument starting with "/"
// that is no switch is a picture file: on Linux that is an absolute path.
ArgumentKind ClassifyArgument(std::string_view argument);

// Clears the list, then applies each argument at once, in order. A bad
// value raises its error and ends the steps there.
void ApplyArguments(const std::vector<std::string>& arguments, Slideshow& slideshow);

} // namespace core

/*
 * Turns a raw command line or argv into argument strings, sorts each by its first three
 * characters, and applies them to a Slideshow one after another. SplitCommandLine and
 * ArgumentsFromArgv only produce strings, and ApplyArguments uses ClassifyArgument to pick each
 * action. The effects depend on order: a list-file switch replaces the entries added before it.
 */
#include "core/CommandLine.h"

#include "core/Slideshow.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace core {

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> items;
    size_t i = 0;
    // Nothing after the first NUL counts; with none, find gives npos and the whole line is used.
    const size_t end = std::min(line.find('\0'), line.size());
    auto separates = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
    while (i < end) {
        while (i < end && separates(line[i])) ++i;
        if (i >= end) break;
        std::string item;
        bool quoted = false;
        bool sawQuote = false;
        // Quotes toggle and are dropped, so a"b c"d is one item: ab cd.
        while (i < end && (quoted || !separates(line[i]))) {
            if (line[i] == '"') {
                quoted = !quoted;
                sawQuote = true;
            } else {
                item.push_back(line[i]);
            }
            ++i;
        }
        // A lone "" or """" yields no item.
        if (item.empty() && sawQuote) continue;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> ArgumentsFromArgv(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
    return arguments;
}

ArgumentKind ClassifyArgument(std::string_view argument)
{
    // A shorter argument gives fewer than three characters, e.g. "/a" becomes "/A" and falls to
    // Picture.
    const std::string prefix = platform::UpperAscii(argument.substr(0, 3));
    if (prefix == "/D=") return ArgumentKind::ListFile;
    if (prefix == "/A+") return ArgumentKind::AutoPlayOn;
    if (prefix == "/A-") return ArgumentKind::AutoPlayOff;
    if (prefix == "/I=") return ArgumentKind::Interval;
    if (prefix == "/L=") return ArgumentKind::Left;
    if (prefix == "/T=") return ArgumentKind::Top;
    return ArgumentKind::Picture;
}

void ApplyArguments(const std::vector<std::string>& arguments, Slideshow& slideshow)
{
    SlideshowState& state = slideshow.State();
    PictureWindow& window = slideshow.Window();
    state.ClearEntries();
    for (const std::string& argument : arguments) {
        const std::string value = platform::ValueAfterEquals(argument);
        switch (ClassifyArgument(argument)) {
        // LoadListFile clears the entries when the file exists, so pictures named before "/D=" are
        // dropped; later switches override earlier ones.
        case ArgumentKind::ListFile: slideshow.LoadListFile(value); break;
        case ArgumentKind::AutoPlayOn: state.AutoPlay = true; break;
        case ArgumentKind::AutoPlayOff: state.AutoPlay = false; break;
        case ArgumentKind::Interval: window.SetIntervalMs(IntervalFromMilliseconds(value)); break;
        case ArgumentKind::Left: window.SetLeft(platform::StrToInt(value)); break;
        case ArgumentKind::Top: window.SetTop(platform::StrToInt(value)); break;
        case ArgumentKind::Picture: state.AppendEntry(argument, std::string()); break;
        }
    }
}

} // namespace core

#pragma once
// The control systems' line protocol, as words: one command per line, UTF-8. Parsing is
// Qt-free and bounded, so the fuzz target drives it alone.
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::serve {

constexpr std::size_t kMaxControlLine = 1024;

struct ControlCommand {
    enum Verb { Auth, Get, Set, Recall, Watch, Unwatch, Quit, Bad } verb = Bad;
    std::vector<std::string> args;
    std::string why; // Bad: what is wrong, in words
};

// One line without its line end ("\r" is dropped). Words are separated by spaces or tabs.
ControlCommand ParseControlLine(std::string_view line);

// A whole number in text ("-12", "40"); false for anything else or beyond +-1e9.
bool ParseWholeNumber(std::string_view text, long long& out);

} // namespace kelvo::serve

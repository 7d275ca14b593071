#include "serve/LineProtocol.h"

#include <charconv>

namespace kelvo::serve {

namespace {

std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i)
            out.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

struct VerbSpec {
    std::string_view word;
    ControlCommand::Verb verb;
    std::size_t minArgs, maxArgs;
    std::string_view usage;
};

constexpr VerbSpec kVerbs[] = {
    {"auth", ControlCommand::Auth, 2, 2, "auth USER PIN"},
    {"get", ControlCommand::Get, 1, 1, "get PATH"},
    {"set", ControlCommand::Set, 2, 2, "set PATH CODE"},
    {"recall", ControlCommand::Recall, 1, 1, "recall N"},
    {"watch", ControlCommand::Watch, 0, 1, "watch [PREFIX]"},
    {"unwatch", ControlCommand::Unwatch, 0, 0, "unwatch"},
    {"quit", ControlCommand::Quit, 0, 0, "quit"},
};

} // namespace

bool ParseWholeNumber(std::string_view text, long long& out)
{
    if (text.empty() || text.size() > 11)
        return false;
    const char* begin = text.data();
    if (*begin == '+')
        ++begin;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= -1000000000LL && out <= 1000000000LL;
}

ControlCommand ParseControlLine(std::string_view line)
{
    ControlCommand c;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() > kMaxControlLine) {
        c.why = "line too long";
        return c;
    }
    for (char ch : line)
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') {
            c.why = "control characters in the line";
            return c;
        }
    std::vector<std::string> words = Words(line);
    if (words.empty()) {
        c.why = "empty line";
        return c;
    }
    for (const VerbSpec& v : kVerbs)
        if (words[0] == v.word) {
            const std::size_t n = words.size() - 1;
            if (n < v.minArgs || n > v.maxArgs) {
                c.why = "usage: " + std::string(v.usage);
                return c;
            }
            c.verb = v.verb;
            c.args.assign(words.begin() + 1, words.end());
            return c;
        }
    c.why = "unknown command (auth, get, set, recall, watch, unwatch, quit)";
    return c;
}

} // namespace kelvo::serve

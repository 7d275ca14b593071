// The line protocol's parser, on whatever a control system or an attacker sends.
//
// Input: one line's bytes. A refused line says why; an accepted one has the argument count
// its verb takes, arguments without blanks, and parses the same when written back.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "serve/LineProtocol.h"

using namespace kelvo::serve;
using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const ControlCommand c = ParseControlLine(line);
    if (c.verb == ControlCommand::Bad) {
        Check(!c.why.empty(), "a refused line says why");
        return 0;
    }
    Check(size <= kMaxControlLine + 1, "an accepted line is within the bound");
    Check(c.args.size() <= 2, "no verb takes more than two arguments");
    static const char* const kWords[] = {"auth", "get", "set", "recall", "watch", "unwatch", "quit"};
    std::string again = kWords[c.verb];
    for (const std::string& a : c.args) {
        Check(!a.empty() && a.find(' ') == std::string::npos && a.find('\t') == std::string::npos, "arguments are words");
        again += ' ' + a;
    }
    const ControlCommand d = ParseControlLine(again);
    Check(d.verb == c.verb && d.args == c.args, "a command written back parses the same");
    long long n = 0;
    for (const std::string& a : c.args)
        if (ParseWholeNumber(a, n))
            Check(n >= -1000000000LL && n <= 1000000000LL, "numbers stay within their bound");
    return 0;
}

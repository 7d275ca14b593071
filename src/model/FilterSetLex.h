#pragma once
// The small lexical helpers the filter-set readers share: ASCII case-insensitive words,
// blanks, tokens and printable excerpts for messages.
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::filterset {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

inline bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && Same(s.substr(0, prefix.size()), prefix);
}

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

inline std::vector<std::string_view> Tokens(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        const std::size_t b = i;
        while (i < s.size() && !IsBlank(s[i]))
            ++i;
        if (i > b)
            out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Printable text of a token for messages: at most 24 bytes, anything odd as '?'.
inline std::string Shown(std::string_view t)
{
    std::string s;
    for (char c : t.substr(0, 24))
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (t.size() > 24)
        s += "...";
    return s;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool LooksNumeric(std::string_view t)
{
    if (!t.empty() && (t.front() == '+' || t.front() == '-'))
        t.remove_prefix(1);
    return !t.empty() && (IsDigit(t.front()) || ((t.front() == '.' || t.front() == ',') && t.size() > 1 && IsDigit(t[1])));
}

// The body after "Filter n:".
} // namespace kelvo::filterset

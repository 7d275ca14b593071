// How a field's code reads: its value in units, a table's word, or its raw bytes.
#include "model/FieldRegistry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/Records.h"

namespace kelvo {

namespace {

bool Fits(const FieldDef& f, std::size_t recordSize) { return std::size_t{f.offset} + f.size <= recordSize; }

std::string Printf(const char* fmt, double v)
{
    if (std::fabs(v) < 1e-9)
        v = 0.0; // never "-0.0"
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string Fixed(double v, int decimals)
{
    if (std::fabs(v) < 1e-9)
        v = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string WithUnit(std::string text, std::string_view unit)
{
    text += unit;
    return text;
}

// Printable ASCII stays, everything else (and the backslash) is escaped, so a name
// read from a file can never drive a terminal or break JSON.
std::string Escaped(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string Hex(const std::uint8_t* p, std::size_t n)
{
    std::string out;
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        if (i)
            out += ' ';
        out += buf;
    }
    return out;
}

} // namespace

std::string FormatCode(const FieldDef& f, int code)
{
    const Display& d = f.display;
    switch (d.rule) {
    case ShowRule::OffAtMin:
        if (code == f.minCode)
            return "OFF";
        [[fallthrough]];
    case ShowRule::Linear:
        return WithUnit(std::to_string(code / d.divisor * d.scale - d.offset), d.unit);
    case ShowRule::Real:
        return WithUnit(Fixed(code * d.realScale - d.realOffset, d.decimals), d.unit);
    case ShowRule::Delay:
        // The value label's tenths of a millisecond and the distance label beside it.
        return Printf("%.1fms", code * 0.1) + " (" + Printf("%.3fm", DelayDistanceMetres(code)) + ")";
    case ShowRule::Frequency: {
        if (code < 0 || code > kFreqCodeMax)
            return "invalid";
        const double hz = HzFromFreqCode(code);
        return Printf(hz >= 101.0 ? "%.0f" : "%.1f", hz) + "Hz";
    }
    case ShowRule::Gain:
        return Fixed(GainDbFromCode(code), d.decimals) + "dB";
    case ShowRule::Q:
        if (code < 0 || code > kQCodeMax)
            return "invalid";
        return Fixed(QFromCode(code), d.decimals);
    case ShowRule::Table:
        if (code < 0 || static_cast<std::size_t>(code) >= d.table.size())
            return "invalid";
        return WithUnit(std::string(d.table[static_cast<std::size_t>(code)]), d.unit);
    case ShowRule::Volume:
        return std::to_string(code & 0x7F) + ((code & 0x80) ? " muted" : "");
    case ShowRule::Mode:
        if (code == 0)
            return "none";
        if (code <= 16)
            return std::to_string(code);
        if (code <= kStoredModeCount)
            return "F" + std::to_string(code - 16);
        return "invalid";
    case ShowRule::Text:
    case ShowRule::Secret:
    case ShowRule::Raw:
        break;
    }
    return "invalid";
}

std::string FormatField(const FieldDef& f, std::span<const std::uint8_t> record, bool showSecrets)
{
    if (!Fits(f, record.size()))
        return "invalid";
    const std::uint8_t* p = record.data() + f.offset;
    switch (f.kind) {
    case FieldKind::Number: {
        int code = 0;
        ReadCode(f, record, code);
        return FormatCode(f, code);
    }
    case FieldKind::Text:
        return Escaped(FixedTextToString(p, f.size));
    case FieldKind::Secret:
        return showSecrets ? Escaped(FixedTextToString(p, f.size)) : std::string(kSecretMask);
    case FieldKind::Raw:
        return Hex(p, f.size);
    }
    return "invalid";
}

} // namespace kelvo

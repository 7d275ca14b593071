#include "model/FilterSetText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/Codecs.h"

namespace kelvo {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && Same(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Tokens(std::string_view s)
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
std::string Shown(std::string_view t)
{
    std::string s;
    for (char c : t.substr(0, 24))
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (t.size() > 24)
        s += "...";
    return s;
}

// A decimal number with a point: [+-] digits [. digits], or [+-] . digits.
bool ParseDecimal(std::string_view t, double& out)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0 || i != t.size() || t.size() > 32)
        return false;
    std::string_view body = t;
    if (body.front() == '+')
        body.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    if (r.ec != std::errc() || r.ptr != body.data() + body.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

struct Cursor {
    const std::vector<std::string_view>& t;
    std::size_t i = 0;
    bool More() const { return i < t.size(); }
    std::string_view Peek() const { return More() ? t[i] : std::string_view(); }
};

// A number, optionally followed by its unit, glued ("62.5Hz") or as the next token.
bool TakeNumber(Cursor& c, std::string_view unit, double& v, std::string& error, std::string_view what)
{
    if (!c.More()) {
        error = std::string(what) + " has no value";
        return false;
    }
    std::string_view tok = c.t[c.i++];
    if (!unit.empty() && tok.size() > unit.size() && Same(tok.substr(tok.size() - unit.size()), unit))
        tok.remove_suffix(unit.size());
    else if (!unit.empty() && c.More() && Same(c.Peek(), unit))
        ++c.i;
    if (!ParseDecimal(tok, v)) {
        error = "'" + Shown(tok) + "' is not a number (" + std::string(what) + ")";
        return false;
    }
    return true;
}

bool KindOfWord(std::string_view w, FilterKind& k, bool& shelfWord)
{
    struct Entry {
        const char* word;
        FilterKind kind;
    };
    static constexpr Entry kWords[] = {
        {"PK", FilterKind::Peaking},   {"PEQ", FilterKind::Peaking},   {"LS", FilterKind::LowShelf},
        {"LSC", FilterKind::LowShelf}, {"LSQ", FilterKind::LowShelf},  {"HS", FilterKind::HighShelf},
        {"HSC", FilterKind::HighShelf}, {"HSQ", FilterKind::HighShelf}, {"LP", FilterKind::LowPass},
        {"LPQ", FilterKind::LowPass},  {"HP", FilterKind::HighPass},   {"HPQ", FilterKind::HighPass},
        {"NO", FilterKind::Notch},     {"AP", FilterKind::AllPass},    {"None", FilterKind::None},
    };
    for (const Entry& e : kWords)
        if (Same(w, e.word)) {
            k = e.kind;
            shelfWord = k == FilterKind::LowShelf || k == FilterKind::HighShelf;
            return true;
        }
    return false;
}

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The body after "Filter n:".
bool ParseFilterBody(std::string_view body, TextFilter& f, std::string& error)
{
    const std::vector<std::string_view> toks = Tokens(body);
    Cursor c{toks};
    if (!c.More()) {
        error = "the filter line ends before ON or OFF";
        return false;
    }
    const std::string_view state = toks[c.i++];
    if (Same(state, "ON"))
        f.on = true;
    else if (Same(state, "OFF"))
        f.on = false;
    else {
        error = "expected ON or OFF, found '" + Shown(state) + "'";
        return false;
    }
    if (!c.More()) {
        error = "the filter has no type";
        return false;
    }
    f.word = std::string(toks[c.i++]);
    bool shelf = false;
    if (!KindOfWord(f.word, f.kind, shelf)) {
        error = "unknown filter type '" + Shown(f.word) + "'";
        return false;
    }
    if (f.kind == FilterKind::None)
        return true; // an unused slot; whatever follows does not matter

    // A shelf may give its slope right after the type: "LS 12dB", "LSC 6 dB".
    bool hasSlope = false;
    double slopeDb = 0.0;
    if (shelf && c.More() && !Same(c.Peek(), "Fc")) {
        std::string_view t = c.Peek();
        const bool glued = t.size() > 2 && Same(t.substr(t.size() - 2), "dB");
        const bool unitNext = c.i + 1 < toks.size() && Same(toks[c.i + 1], "dB");
        if (glued || unitNext) {
            if (!TakeNumber(c, "dB", slopeDb, error, "slope"))
                return false;
            hasSlope = true;
        }
    }

    bool hasFc = false, hasQ = false, hasBw = false;
    double qValue = 0.0, bw = 0.0;
    while (c.More()) {
        const std::string_view key = toks[c.i++];
        if (Same(key, "Fc")) {
            if (hasFc) {
                error = "Fc is given twice";
                return false;
            }
            if (!TakeNumber(c, "Hz", f.fc, error, "Fc"))
                return false;
            hasFc = true;
        } else if (Same(key, "Gain")) {
            if (f.hasGain) {
                error = "Gain is given twice";
                return false;
            }
            if (!TakeNumber(c, "dB", f.gainDb, error, "Gain"))
                return false;
            f.hasGain = true;
        } else if (Same(key, "Q")) {
            if (hasQ || hasBw) {
                error = "Q is given twice";
                return false;
            }
            if (!TakeNumber(c, "", qValue, error, "Q"))
                return false;
            hasQ = true;
        } else if (Same(key, "BW")) {
            if (hasQ || hasBw) {
                error = "Q is given twice";
                return false;
            }
            if (c.More() && Same(c.Peek(), "Oct"))
                ++c.i;
            if (!TakeNumber(c, "", bw, error, "BW Oct"))
                return false;
            hasBw = true;
        } else {
            error = "unexpected '" + Shown(key) + "'";
            return false;
        }
    }

    if (!hasFc) {
        error = "the filter has no Fc";
        return false;
    }
    if (!InRange(f.fc, kTextMinHz, kTextMaxHz)) {
        error = "Fc " + Number(f.fc) + " Hz is outside " + Number(kTextMinHz) + ".." + Number(kTextMaxHz) + " Hz";
        return false;
    }
    const bool needsGain = f.kind == FilterKind::Peaking || shelf;
    if (needsGain && !f.hasGain) {
        error = std::string("a ") + FilterKindWord(f.kind) + " filter needs a Gain";
        return false;
    }
    if (!needsGain) {
        f.hasGain = false; // pass, notch and all-pass filters have no gain
        f.gainDb = 0.0;
    }
    if (!InRange(f.gainDb, -kTextMaxAbsGainDb, kTextMaxAbsGainDb)) {
        error = "Gain " + Number(f.gainDb) + " dB is outside -60..60 dB";
        return false;
    }
    if (hasSlope && (hasQ || hasBw)) {
        error = "a shelf takes a slope or a Q, not both";
        return false;
    }
    if (f.kind == FilterKind::Peaking && !hasQ && !hasBw) {
        error = "a PK filter needs Q or BW Oct";
        return false;
    }
    if (hasQ) {
        f.qFrom = QSource::Given;
        f.given = qValue;
        f.q = qValue;
    } else if (hasBw) {
        if (!(bw > 0.0 && bw <= kTextMaxBandwidthOct)) {
            error = "BW Oct " + Number(bw) + " is outside 0..10 octaves";
            return false;
        }
        f.qFrom = QSource::Bandwidth;
        f.given = bw;
        f.q = QFromBandwidth(bw);
    } else if (hasSlope) {
        f.qFrom = QSource::Slope;
        f.given = slopeDb;
        const double q = slopeDb > 0.0 ? ShelfQFromSlope(slopeDb / 12.0, f.gainDb) : 0.0;
        if (q <= 0.0) {
            error = "a slope of " + Number(slopeDb) + " dB per octave is not possible for a shelf of " +
                    Number(f.gainDb) + " dB";
            return false;
        }
        f.q = q;
    } else {
        f.qFrom = QSource::Default;
        f.q = 1.0 / std::sqrt(2.0);
    }
    if (!InRange(f.q, kTextMinQ, kTextMaxQ)) {
        error = "Q " + Number(f.q) + " is outside 0.01..1000";
        return false;
    }
    return true;
}

void AddChannel(FilterSetText& out, const std::string& name)
{
    if (std::find(out.channels.begin(), out.channels.end(), name) == out.channels.end())
        out.channels.push_back(name);
}

} // namespace

double QFromBandwidth(double octaves)
{
    const double p = std::pow(2.0, octaves);
    return std::sqrt(p) / (p - 1.0);
}

double ShelfQFromSlope(double slope, double gainDb)
{
    // Cookbook: 1/Q = sqrt((A + 1/A)(1/S - 1) + 2), A = 10^(gain/40).
    if (!(slope > 0.0))
        return 0.0;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double r = (a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0;
    if (!(r > 0.0))
        return 0.0;
    return 1.0 / std::sqrt(r);
}

const char* FilterKindWord(FilterKind k)
{
    switch (k) {
    case FilterKind::Peaking: return "PK";
    case FilterKind::LowShelf: return "LS";
    case FilterKind::HighShelf: return "HS";
    case FilterKind::LowPass: return "LP";
    case FilterKind::HighPass: return "HP";
    case FilterKind::Notch: return "NO";
    case FilterKind::AllPass: return "AP";
    case FilterKind::None: break;
    }
    return "None";
}

bool ParseFilterSetText(std::string_view text, FilterSetText& out, FilterTextError& err)
{
    out = FilterSetText{};
    FilterSetText set;
    if (text.size() > kTextMaxBytes) {
        err = {0, "the file is larger than 1 MB"};
        return false;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string channel;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) {
            if (end == text.size())
                break;
            continue;
        }

        std::string error;
        if (StartsWith(line, "Preamp:")) {
            const std::vector<std::string_view> toks = Tokens(line.substr(7));
            Cursor c{toks};
            double v = 0.0;
            if (!TakeNumber(c, "dB", v, error, "Preamp") || c.More()) {
                err = {lineNo, error.empty() ? "unexpected '" + Shown(c.Peek()) + "' after the Preamp" : error};
                return false;
            }
            if (!InRange(v, -kTextMaxAbsGainDb, kTextMaxAbsGainDb)) {
                err = {lineNo, "Preamp " + Number(v) + " dB is outside -60..60 dB"};
                return false;
            }
            set.hasPreamp = true;
            set.preampDb += v;
        } else if (StartsWith(line, "Channel:")) {
            const std::string_view name = Trim(line.substr(8));
            if (name.empty()) {
                err = {lineNo, "the Channel line names no channel"};
                return false;
            }
            channel = std::string(name.substr(0, 64));
            AddChannel(set, channel);
        } else if (StartsWith(line, "Filter")) {
            std::string_view rest = Trim(line.substr(6));
            std::size_t digits = 0;
            while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
                ++digits;
            const std::string_view afterNumber = Trim(rest.substr(digits));
            if (digits == 0 && (afterNumber.empty() || afterNumber.front() != ':')) {
                // A tool's header ("Filter Settings file"), not a filter.
                set.ignored.emplace_back(lineNo, std::string(line.substr(0, 80)));
            } else {
                if (afterNumber.empty() || afterNumber.front() != ':') {
                    err = {lineNo, "expected ':' after the filter number"};
                    return false;
                }
                TextFilter f;
                f.line = lineNo;
                f.channel = channel;
                if (digits > 0) {
                    if (digits > 4) {
                        err = {lineNo, "the filter number is too large"};
                        return false;
                    }
                    std::from_chars(rest.data(), rest.data() + digits, f.number);
                }
                if (!ParseFilterBody(afterNumber.substr(1), f, error)) {
                    err = {lineNo, error};
                    return false;
                }
                set.filters.push_back(std::move(f));
            }
        } else {
            set.ignored.emplace_back(lineNo, std::string(line.substr(0, 80)));
        }
        if (end == text.size())
            break;
    }
    out = std::move(set);
    return true;
}

std::vector<TextFilter> FiltersOfChannel(const FilterSetText& set, std::string_view channel)
{
    std::vector<TextFilter> out;
    for (const TextFilter& f : set.filters)
        if (channel.empty() || f.channel == channel)
            out.push_back(f);
    return out;
}

std::string FilterSetTextFromBands(const EqBand* bands, int count, std::string_view channel)
{
    std::string out = "Filter Settings file\n";
    char buf[160];
    for (int i = 0; i < count; ++i) {
        const EqBand& b = bands[i];
        const int fc = std::clamp<int>(b.Freq, 0, kFreqCodeMax);
        const int q = std::clamp<int>(b.Q, 0, kQCodeMax);
        const char* word = b.Type == 2 ? "LSC" : b.Type == 3 ? "HSC" : "PK";
        const bool on = b.Type >= 1 && b.Type <= 3;
        std::snprintf(buf, sizeof buf, "Filter %2d: %-3s %-3s Fc %g Hz Gain %.1f dB Q %g\n", i + 1, on ? "ON" : "OFF",
                      word, HzFromFreqCode(fc), GainDbFromCode(b.Gain), QFromCode(q));
        out += buf;
    }
    out += "Channel: ";
    out += channel;
    out += '\n';
    return out;
}

} // namespace kelvo

#include "model/FilterSetText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "model/Codecs.h"
#include "model/FilterSetLex.h"

namespace kelvo {

using namespace filterset;

namespace {

struct Cursor {
    const std::vector<std::string_view>& t;
    std::size_t i = 0;
    bool More() const { return i < t.size(); }
    std::string_view Peek(std::size_t ahead = 0) const { return i + ahead < t.size() ? t[i + ahead] : std::string_view(); }
};

// A number, optionally followed by its unit, glued ("62.5Hz") or as the next token.
// scale: the factor of the unit found ("kHz" gives 1000 where Hz is asked).
bool TakeNumber(Cursor& c, bool comma, std::string_view unit, double& v, std::string& error, std::string_view what)
{
    if (!c.More()) {
        error = std::string(what) + " has no value";
        return false;
    }
    std::string_view tok = c.t[c.i++];
    double scale = 1.0;
    auto endsWith = [](std::string_view t, std::string_view u) {
        return t.size() > u.size() && Same(t.substr(t.size() - u.size()), u);
    };
    if (!unit.empty()) {
        const bool hz = Same(unit, "Hz");
        if (hz && endsWith(tok, "kHz")) {
            tok.remove_suffix(3);
            scale = 1000.0;
        } else if (endsWith(tok, unit)) {
            tok.remove_suffix(unit.size());
        } else if (hz && c.More() && Same(c.Peek(), "kHz")) {
            ++c.i;
            scale = 1000.0;
        } else if (c.More() && Same(c.Peek(), unit)) {
            ++c.i;
        }
    }
    if (!ParseFileNumber(tok, comma, v)) {
        error = "'" + Shown(tok) + "' is not a number (" + std::string(what) + ")";
        return false;
    }
    v *= scale;
    return true;
}

// How a type word gives its frequency and Q.
enum class Form : std::uint8_t {
    Peak,        // PK: Q or BW required
    Shelf,       // LS/HS: a corner frequency unless a Q is given
    ShelfCentre, // LSC/HSC/LSQ/HSQ: the centre frequency
    Pass,        // LP/HP/LPQ/HPQ: Q optional
    FirstOrder,  // LP1/HP1
    Other,       // NO/AP: Q optional
    None,
};

struct Word {
    const char* word;
    FilterKind kind;
    Form form;
};

constexpr Word kWords[] = {
    {"PK", FilterKind::Peaking, Form::Peak},          {"PEQ", FilterKind::Peaking, Form::Peak},
    {"Modal", FilterKind::Peaking, Form::Peak},       {"LS", FilterKind::LowShelf, Form::Shelf},
    {"LSC", FilterKind::LowShelf, Form::ShelfCentre}, {"LSQ", FilterKind::LowShelf, Form::ShelfCentre},
    {"HS", FilterKind::HighShelf, Form::Shelf},       {"HSC", FilterKind::HighShelf, Form::ShelfCentre},
    {"HSQ", FilterKind::HighShelf, Form::ShelfCentre}, {"LP", FilterKind::LowPass, Form::Pass},
    {"LPQ", FilterKind::LowPass, Form::Pass},         {"LP1", FilterKind::LowPass, Form::FirstOrder},
    {"HP", FilterKind::HighPass, Form::Pass},         {"HPQ", FilterKind::HighPass, Form::Pass},
    {"HP1", FilterKind::HighPass, Form::FirstOrder},  {"NO", FilterKind::Notch, Form::Other},
    {"Notch", FilterKind::Notch, Form::Other},        {"AP", FilterKind::AllPass, Form::Other},
    {"AllPass", FilterKind::AllPass, Form::Other},    {"None", FilterKind::None, Form::None},
};

const Word* FindWord(std::string_view w)
{
    for (const Word& e : kWords)
        if (Same(w, e.word))
            return &e;
    return nullptr;
}

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool ParseFilterBody(std::string_view body, bool comma, TextFilter& f, std::string& error)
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
    if (Same(f.word, "All") && Same(c.Peek(), "pass")) { // "All pass"
        f.word = "AP";
        ++c.i;
    }
    const Word* w = FindWord(f.word);
    if (!w) {
        // Listed as not taken; the rest of the file goes on.
        f.kind = FilterKind::Unknown;
        f.word = Shown(f.word);
        return true;
    }
    f.kind = w->kind;
    Form form = w->form;
    if (form == Form::None)
        return true; // an unused slot; whatever follows does not matter
    const bool shelf = f.kind == FilterKind::LowShelf || f.kind == FilterKind::HighShelf;
    // The spaced forms "LP Q", "LS Q": a Q word standing before Fc, not a Q value.
    if ((form == Form::Shelf || form == Form::Pass) && Same(c.Peek(), "Q") && !LooksNumeric(c.Peek(1))) {
        ++c.i;
        f.word += " Q";
        if (shelf)
            form = Form::ShelfCentre;
    }

    // A shelf may give its slope right after the type: "LS 12dB", "LSC 6 dB".
    bool hasSlope = false;
    double slopeDb = 0.0;
    if (shelf && c.More() && !Same(c.Peek(), "Fc")) {
        std::string_view t = c.Peek();
        const bool glued = t.size() > 2 && Same(t.substr(t.size() - 2), "dB");
        const bool unitNext = Same(c.Peek(1), "dB");
        if (glued || unitNext) {
            if (!TakeNumber(c, comma, "dB", slopeDb, error, "slope"))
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
            if (!TakeNumber(c, comma, "Hz", f.fc, error, "Fc"))
                return false;
            hasFc = true;
        } else if (Same(key, "Gain")) {
            if (f.hasGain) {
                error = "Gain is given twice";
                return false;
            }
            if (!TakeNumber(c, comma, "dB", f.gainDb, error, "Gain"))
                return false;
            f.hasGain = true;
        } else if (Same(key, "Q")) {
            if (hasQ || hasBw) {
                error = "Q is given twice";
                return false;
            }
            if (!TakeNumber(c, comma, "", qValue, error, "Q"))
                return false;
            hasQ = true;
        } else if (Same(key, "BW")) {
            if (hasQ || hasBw) {
                error = "Q is given twice";
                return false;
            }
            if (Same(c.Peek(), "Oct"))
                ++c.i;
            if (!TakeNumber(c, comma, "", bw, error, "BW Oct"))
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
    f.writtenHz = f.fc;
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
    if (form == Form::FirstOrder) {
        f.firstOrder = true;
        f.qFrom = QSource::Default;
        f.q = 1.0 / std::sqrt(2.0); // not used by a first-order design
        return true;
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
    } else if (shelf) {
        f.qFrom = hasSlope ? QSource::Slope : QSource::Default;
        f.given = slopeDb;
        f.slopeS = hasSlope ? slopeDb / 12.0 : kDefaultShelfSlope;
        const double q = f.slopeS > 0.0 ? ShelfQFromSlope(f.slopeS, f.gainDb) : 0.0;
        if (q <= 0.0) {
            error = "a slope of " + Number(slopeDb) + " dB per octave is not possible for a shelf of " +
                    Number(f.gainDb) + " dB";
            return false;
        }
        f.q = q;
        if (form == Form::Shelf) {
            f.corner = true;
            f.fc = ShelfCentreFromCorner(f.writtenHz, f.gainDb, f.slopeS, f.kind == FilterKind::LowShelf);
            if (!InRange(f.fc, kTextMinHz, kTextMaxHz)) {
                error = "the shelf's centre " + Number(f.fc) + " Hz is outside " + Number(kTextMinHz) + ".." +
                        Number(kTextMaxHz) + " Hz";
                return false;
            }
        }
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

// "GraphicEQ: f g; f g; ...".
bool ParseGraphic(std::string_view body, bool comma, TextFilter& f, std::string& error)
{
    f.kind = FilterKind::Graphic;
    f.word = "GraphicEQ";
    std::size_t pos = 0;
    while (pos <= body.size()) {
        std::size_t end = body.find(';', pos);
        if (end == std::string_view::npos)
            end = body.size();
        const std::vector<std::string_view> toks = Tokens(body.substr(pos, end - pos));
        pos = end + 1;
        if (toks.empty()) {
            if (end == body.size())
                break;
            continue;
        }
        Cursor c{toks};
        double hz = 0.0, db = 0.0;
        if (!TakeNumber(c, comma, "Hz", hz, error, "GraphicEQ frequency") ||
            !TakeNumber(c, comma, "dB", db, error, "GraphicEQ gain"))
            return false;
        if (c.More()) {
            error = "unexpected '" + Shown(c.Peek()) + "' in the GraphicEQ points";
            return false;
        }
        if (!InRange(hz, kTextMinHz, kTextMaxHz) || !InRange(db, -kTextMaxAbsGainDb, kTextMaxAbsGainDb)) {
            error = "the GraphicEQ point " + Number(hz) + " Hz " + Number(db) + " dB is outside the ranges";
            return false;
        }
        if (!f.points.empty() && !(hz > f.points.back().first)) {
            error = "the GraphicEQ frequencies must rise (" + Number(hz) + " Hz)";
            return false;
        }
        if (f.points.size() >= 20000) {
            error = "the GraphicEQ line has more than 20000 points";
            return false;
        }
        f.points.emplace_back(hz, db);
        if (end == body.size())
            break;
    }
    if (f.points.empty()) {
        error = "the GraphicEQ line has no points";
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
    case FilterKind::Graphic: return "GraphicEQ";
    case FilterKind::Unknown: return "?";
    case FilterKind::None: break;
    }
    return "None";
}

namespace {

struct IncludeContext {
    const IncludeRules* rules = nullptr;
    std::filesystem::path dir;                // of the file being read
    std::vector<std::filesystem::path> chain; // the files being read, outermost first
};

std::filesystem::path PathOf(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Name(const std::filesystem::path& p)
{
    const std::u8string n = p.filename().u8string();
    return Shown(std::string_view(reinterpret_cast<const char*>(n.data()), n.size()));
}

bool ReadWholeFile(const std::filesystem::path& p, std::string& out, std::string& error)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        error = "cannot read '" + Utf8Name(p) + "'";
        return false;
    }
    out.assign(kTextMaxBytes + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<std::size_t>(in.gcount()));
    if (out.size() > kTextMaxBytes) {
        error = "'" + Utf8Name(p) + "' is larger than 1 MB";
        return false;
    }
    return true;
}

bool Inside(const std::filesystem::path& folder, const std::filesystem::path& p)
{
    auto q = p.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++q)
        if (q == p.end() || *f != *q)
            return false;
    return true;
}

bool ParseInto(std::string_view text, FilterSetText& set, std::string& channel, FilterTextError& err,
               const IncludeContext* inc, const std::string& fileLabel);

bool FollowInclude(std::string_view name, FilterSetText& set, std::string& channel, FilterTextError& err, int lineNo,
                   const IncludeContext* inc, const std::string& fileLabel)
{
    namespace fs = std::filesystem;
    auto fail = [&](std::string m) {
        err = {lineNo, std::move(m), fileLabel};
        return false;
    };
    if (!inc || !inc->rules)
        return fail("Include: is only read from a file");
    if (name.empty())
        return fail("the Include line names no file");
    if (static_cast<int>(inc->chain.size()) > inc->rules->maxDepth)
        return fail("Include: nested more than " + std::to_string(inc->rules->maxDepth) + " deep");
    const fs::path asked = PathOf(name);
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(asked.is_absolute() ? asked : inc->dir / asked, ec);
    if (ec)
        return fail("Include: '" + Shown(name) + "' cannot be resolved");
    if (!inc->rules->followOutside && !Inside(PathOf(inc->rules->folder), full))
        return fail("Include: '" + Shown(name) + "' is outside the file's folder (--follow-includes reads it)");
    if (std::find(inc->chain.begin(), inc->chain.end(), full) != inc->chain.end())
        return fail("Include: '" + Shown(name) + "' includes itself");
    std::string body, error;
    if (!ReadWholeFile(full, body, error))
        return fail("Include: " + error);
    IncludeContext inner{inc->rules, full.parent_path(), inc->chain};
    inner.chain.push_back(full);
    return ParseInto(body, set, channel, err, &inner, std::string(name.substr(0, 200)));
}

bool ParseInto(std::string_view text, FilterSetText& set, std::string& channel, FilterTextError& err,
               const IncludeContext* inc, const std::string& fileLabel)
{
    if (text.size() > kTextMaxBytes) {
        err = {0, "the file is larger than 1 MB", fileLabel};
        return false;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const bool comma = TextUsesDecimalComma(text);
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
        auto fail = [&](std::string m) {
            err = {lineNo, std::move(m), fileLabel};
            return false;
        };

        std::string error;
        if (StartsWith(line, "Preamp:")) {
            const std::vector<std::string_view> toks = Tokens(line.substr(7));
            Cursor c{toks};
            double v = 0.0;
            if (!TakeNumber(c, comma, "dB", v, error, "Preamp") || c.More())
                return fail(error.empty() ? "unexpected '" + Shown(c.Peek()) + "' after the Preamp" : error);
            if (!InRange(v, -kTextMaxAbsGainDb, kTextMaxAbsGainDb))
                return fail("Preamp " + Number(v) + " dB is outside -60..60 dB");
            set.hasPreamp = true;
            set.preampDb += v;
        } else if (StartsWith(line, "Channel:")) {
            const std::string_view name = Trim(line.substr(8));
            if (name.empty())
                return fail("the Channel line names no channel");
            channel = std::string(name.substr(0, 64));
            AddChannel(set, channel);
        } else if (StartsWith(line, "Include:")) {
            if (!FollowInclude(Trim(line.substr(8)), set, channel, err, lineNo, inc, fileLabel))
                return false;
        } else if (StartsWith(line, "GraphicEQ:")) {
            TextFilter f;
            f.line = lineNo;
            f.channel = channel;
            f.file = fileLabel;
            if (!ParseGraphic(line.substr(10), comma, f, error))
                return fail(error);
            set.filters.push_back(std::move(f));
        } else if (StartsWith(line, "Filter")) {
            std::string_view rest = Trim(line.substr(6));
            std::size_t digits = 0;
            while (digits < rest.size() && IsDigit(rest[digits]))
                ++digits;
            const std::string_view afterNumber = Trim(rest.substr(digits));
            if (digits == 0 && (afterNumber.empty() || afterNumber.front() != ':')) {
                // A tool's header ("Filter Settings file"), not a filter.
                set.ignored.emplace_back(lineNo, std::string(line.substr(0, 80)));
            } else {
                if (afterNumber.empty() || afterNumber.front() != ':')
                    return fail("expected ':' after the filter number");
                TextFilter f;
                f.line = lineNo;
                f.channel = channel;
                f.file = fileLabel;
                if (digits > 0) {
                    if (digits > 4)
                        return fail("the filter number is too large");
                    std::from_chars(rest.data(), rest.data() + digits, f.number);
                }
                if (!ParseFilterBody(afterNumber.substr(1), comma, f, error))
                    return fail(error);
                set.filters.push_back(std::move(f));
            }
        } else {
            set.ignored.emplace_back(lineNo, std::string(line.substr(0, 80)));
        }
        if (set.filters.size() > 10000)
            return fail("more than 10000 filters");
        if (end == text.size())
            break;
    }
    return true;
}

} // namespace

bool ParseFilterSetText(std::string_view text, FilterSetText& out, FilterTextError& err)
{
    out = FilterSetText{};
    FilterSetText set;
    std::string channel;
    if (!ParseInto(text, set, channel, err, nullptr, {}))
        return false;
    out = std::move(set);
    return true;
}

bool ParseFilterSetFile(const std::string& path, bool followOutside, FilterSetText& out, FilterTextError& err)
{
    namespace fs = std::filesystem;
    out = FilterSetText{};
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(PathOf(path), ec);
    std::string text, error;
    if (ec || !ReadWholeFile(full, text, error)) {
        err = {0, error.empty() ? "cannot read the file" : error, {}};
        return false;
    }
    IncludeRules rules;
    const std::u8string folder = full.parent_path().u8string();
    rules.folder.assign(reinterpret_cast<const char*>(folder.data()), folder.size());
    rules.followOutside = followOutside;
    const IncludeContext inc{&rules, full.parent_path(), {full}};
    FilterSetText set;
    std::string channel;
    if (!ParseInto(text, set, channel, err, &inc, {}))
        return false;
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

} // namespace kelvo

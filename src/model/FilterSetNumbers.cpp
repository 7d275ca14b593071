#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/FilterSetLex.h"
#include "model/FilterSetText.h"

// The numbers of a filter file: decimal marks, thousands groups, and the values the
// type words turn into (Q from bandwidth or slope, a shelf's centre, GraphicEQ points).
namespace kelvo {

using namespace filterset;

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

bool ParseFileNumber(std::string_view t, bool comma, double& out)
{
    if (t.size() > 32)
        return false;
    const char mark = comma ? ',' : '.';
    const char group = comma ? '.' : ',';
    std::string plain;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-')
            plain += '-';
        ++i;
    }
    // Whole part: digits, or groups of three after a first group of one to three.
    std::size_t run = 0, digits = 0;
    bool grouped = false;
    for (; i < t.size() && (IsDigit(t[i]) || t[i] == group); ++i) {
        if (t[i] == group) {
            if (run == 0 || (grouped && run != 3) || (!grouped && run > 3))
                return false;
            grouped = true;
            run = 0;
            continue;
        }
        plain += t[i];
        ++run;
        ++digits;
    }
    if (grouped && run != 3)
        return false;
    if (i < t.size() && t[i] == mark) {
        plain += '.';
        ++i;
        for (; i < t.size() && IsDigit(t[i]); ++i, ++digits)
            plain += t[i];
    }
    if (digits == 0 || i != t.size())
        return false;
    double v = 0.0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool TextUsesDecimalComma(std::string_view text)
{
    // A mark is the decimal one where the group after it is not three digits long, or
    // where the other mark stands before it ("1.234,5"). The first such number decides.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (!StartsWith(line, "Filter") && !StartsWith(line, "Preamp:") && !StartsWith(line, "GraphicEQ:"))
            continue;
        std::string spaced(line);
        std::replace(spaced.begin(), spaced.end(), ';', ' ');
        for (std::string_view tok : Tokens(spaced)) {
            while (!tok.empty() && !IsDigit(tok.back()))
                tok.remove_suffix(1); // a glued unit
            if (!LooksNumeric(tok))
                continue;
            const std::size_t comma = tok.rfind(','), point = tok.rfind('.');
            auto digitsAfter = [&](std::size_t at) {
                std::size_t n = 0;
                while (at + 1 + n < tok.size() && IsDigit(tok[at + 1 + n]))
                    ++n;
                return n;
            };
            if (comma != std::string_view::npos && point != std::string_view::npos)
                return comma > point;
            if (comma != std::string_view::npos && digitsAfter(comma) != 3)
                return true;
            if (point != std::string_view::npos && digitsAfter(point) != 3)
                return false;
        }
    }
    return false;
}

double ShelfCentreFromCorner(double cornerHz, double gainDb, double slopeS, bool lowShelf)
{
    if (!(slopeS > 0.0))
        return cornerHz;
    const double octaves = std::fabs(gainDb) / (2.0 * 12.0 * slopeS);
    const double ratio = std::pow(2.0, octaves);
    return lowShelf ? cornerHz * ratio : cornerHz / ratio;
}

double GraphicAt(const std::vector<std::pair<double, double>>& points, double hz)
{
    if (points.empty())
        return 0.0;
    if (hz <= points.front().first)
        return points.front().second;
    if (hz >= points.back().first)
        return points.back().second;
    const auto it = std::upper_bound(points.begin(), points.end(), hz,
                                     [](double f, const std::pair<double, double>& p) { return f < p.first; });
    const auto& hi = *it;
    const auto& lo = *(it - 1);
    const double t = std::log(hz / lo.first) / std::log(hi.first / lo.first);
    return lo.second + t * (hi.second - lo.second);
}

} // namespace kelvo

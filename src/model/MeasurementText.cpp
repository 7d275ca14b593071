#include "model/MeasurementText.h"

#include <algorithm>
#include <cmath>

#include "model/FilterSetLex.h"
#include "model/FilterSetText.h"

namespace kelvo {

using namespace filterset;

namespace {

std::vector<std::string_view> Split(std::string_view line, bool csv)
{
    std::vector<std::string_view> out;
    if (csv) {
        std::size_t pos = 0;
        while (pos <= line.size()) {
            std::size_t end = line.find(',', pos);
            if (end == std::string_view::npos)
                end = line.size();
            out.push_back(Trim(line.substr(pos, end - pos)));
            pos = end + 1;
        }
        return out;
    }
    // Spaces, tabs, ';' or ", " separate; a comma between digits is a decimal comma.
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ';' ||
                                   (line[i] == ',' && (i + 1 >= line.size() || line[i + 1] == ' ' || line[i + 1] == '\t'))))
            ++i;
        const std::size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';' &&
               !(line[i] == ',' && (i + 1 >= line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')))
            ++i;
        if (i > b)
            out.push_back(line.substr(b, i - b));
    }
    return out;
}

bool StartsNumeric(std::string_view t)
{
    if (!t.empty() && (t.front() == '+' || t.front() == '-'))
        t.remove_prefix(1);
    return !t.empty() && ((t.front() >= '0' && t.front() <= '9') || t.front() == '.');
}

} // namespace

bool ParseMeasurement(std::string_view text, std::string_view column, Measurement& out, MeasurementError& err)
{
    out = Measurement{};
    if (text.size() > kMeasurementMaxBytes) {
        err = {0, "the file is larger than 16 MB"};
        return false;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool csv = false, comma = false, decided = false;
    int valueColumn = 1;
    Measurement m;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty() || line.front() == '*')
            continue;
        if (!StartsNumeric(line)) {
            // A CSV header names its columns; anything else before the numbers is a title.
            if (m.points.empty() && line.find(',') != std::string_view::npos) {
                const std::vector<std::string_view> names = Split(line, true);
                if (names.size() >= 2 && Same(names[0], "frequency")) {
                    const std::string_view want = column.empty() ? std::string_view("raw") : column;
                    valueColumn = -1;
                    for (std::size_t i = 1; i < names.size(); ++i)
                        if (Same(names[i], want))
                            valueColumn = static_cast<int>(i);
                    if (valueColumn < 0) {
                        err = {lineNo, "the CSV has no column '" + std::string(want.substr(0, 40)) + "'"};
                        return false;
                    }
                    csv = true;
                    m.column = std::string(names[static_cast<std::size_t>(valueColumn)]);
                    continue;
                }
            }
            if (m.points.empty())
                continue;
            err = {lineNo, "'" + std::string(line.substr(0, 40)) + "' is not a line of numbers"};
            return false;
        }
        const std::vector<std::string_view> cols = Split(line, csv);
        if (static_cast<int>(cols.size()) <= valueColumn) {
            err = {lineNo, "the line has no value in column " + std::to_string(valueColumn + 1)};
            return false;
        }
        if (!decided) {
            // A comma between digits in a text export is a decimal comma; a CSV keeps points.
            const std::string_view rest = text;
            for (std::size_t i = 1; !csv && i + 1 < rest.size(); ++i)
                if (rest[i] == ',' && rest[i - 1] >= '0' && rest[i - 1] <= '9' && rest[i + 1] >= '0' && rest[i + 1] <= '9') {
                    comma = true;
                    break;
                }
            decided = true;
        }
        double hz = 0.0, db = 0.0;
        if (!ParseFileNumber(cols[0], comma, hz) || !ParseFileNumber(cols[static_cast<std::size_t>(valueColumn)], comma, db)) {
            err = {lineNo, "'" + std::string(line.substr(0, 60)) + "' is not a frequency and a level"};
            return false;
        }
        if (!(hz > 0.0) || !std::isfinite(db) || std::fabs(db) > 400.0) {
            err = {lineNo, "the frequency or level lies outside what a measurement holds"};
            return false;
        }
        if (!m.points.empty() && !(hz > m.points.back().first)) {
            err = {lineNo, "the frequencies must rise"};
            return false;
        }
        if (m.points.size() >= kMeasurementMaxPoints) {
            err = {lineNo, "more than 200000 points"};
            return false;
        }
        m.points.emplace_back(hz, db);
    }
    if (m.points.size() < 2) {
        err = {0, "the file holds fewer than two points"};
        return false;
    }
    if (m.column.empty())
        m.column = "SPL";
    out = std::move(m);
    return true;
}

std::vector<std::pair<double, double>> SmoothOctave(const std::vector<std::pair<double, double>>& points, int fraction)
{
    if (fraction <= 0 || points.size() < 3)
        return points;
    std::vector<double> prefix(points.size() + 1, 0.0);
    for (std::size_t i = 0; i < points.size(); ++i)
        prefix[i + 1] = prefix[i] + points[i].second;
    const double half = std::pow(2.0, 1.0 / (2.0 * fraction));
    std::vector<std::pair<double, double>> out(points.size());
    auto lower = [&](double f) {
        return static_cast<std::size_t>(std::lower_bound(points.begin(), points.end(), f,
                                                         [](const std::pair<double, double>& p, double v) { return p.first < v; }) -
                                        points.begin());
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double f = points[i].first;
        const std::size_t lo = lower(f / half);
        const std::size_t hi = std::max(lower(f * half * (1.0 + 1e-12)), lo + 1);
        out[i] = {f, (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo)};
    }
    return out;
}

bool MeasurementAt(const std::vector<std::pair<double, double>>& points, double hz, double& db)
{
    if (points.empty() || hz < points.front().first || hz > points.back().first)
        return false;
    db = GraphicAt(points, hz);
    return true;
}

} // namespace kelvo

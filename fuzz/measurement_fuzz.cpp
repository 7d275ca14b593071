// Arbitrary bytes as a measured response: the reader, the smoothing and the fit of a
// seven-band channel, which must give bands the processor runs and never a worse error.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dsp/MeasurementFit.h"
#include "model/MeasurementText.h"

using namespace kelvo;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Measurement m;
    MeasurementError err;
    if (!ParseMeasurement(text, {}, m, err)) {
        Check(m.points.empty() && !err.message.empty());
        return 0;
    }
    Check(m.points.size() >= 2);
    for (std::size_t i = 1; i < m.points.size(); ++i)
        Check(m.points[i].first > m.points[i - 1].first);
    MeasurementFitRequest req;
    req.measured = SmoothOctave(m.points, 6);
    Check(req.measured.size() == m.points.size());
    req.minHz = 20.0;
    req.maxHz = 20000.0;
    req.bands = 7;
    req.current.assign(7, EqBand{});
    const MeasurementFitResult fit = FitMeasurement(req);
    if (!fit.ok)
        return 0;
    Check(!(fit.after.rmsDb > fit.before.rmsDb + 1e-9));
    for (const EqBand& b : fit.bands)
        Check(b.Freq <= 361 && b.Q <= 100 && b.Gain <= 150 && b.Type <= 3);
    return 0;
}

#include "serve/CurveApi.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/ChannelCurve.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"

namespace kelvo::serve {

namespace {

// The field path of the bands a view draws, as the registry names them.
QString BandPrefix(const ParamImage& img, int view)
{
    static const char* const kChannels[] = {"MusicL.Eq", "MusicR.Eq", "Mic1.Eq",   "Mic2.Eq",
                                            "EchoA.Eq",  "EchoB.Eq",  "Reverb.Eq", "ReverbB.Eq"};
    if (view >= 0 && view < kFirstOutputView)
        return QString::fromLatin1(kChannels[view]);
    if (view >= kMusicLDynEqView)
        return view == kMusicLDynEqView ? QStringLiteral("MusicL.DynEq") : QStringLiteral("MusicR.DynEq");
    return QStringLiteral("Outputs[%1][%2].Eq").arg(OutputGroupForViews(img) - 1).arg(view - kFirstOutputView);
}

// Rounded to 0.001 dB: well inside what a drawing can show, and a short answer.
double Rounded(double v) { return std::isfinite(v) ? std::round(v * 1000.0) / 1000.0 : (v > 0 ? 999.0 : -999.0); }

} // namespace

bool CurveJson(DeviceState& st, int view, QJsonObject& out, QString& why)
{
    std::lock_guard lock(st.ImageLock);
    const ParamImage& img = st.Image;
    ViewFilters filters;
    DbArray db{};
    if (!ViewFilterSet(img, view, filters) || !ViewResponse(img, view, db)) {
        why = view < 0 || view >= kViewCount ? QStringLiteral("view is 0..17") : QStringLiteral("no output group is chosen");
        return false;
    }
    QJsonArray hz;
    QJsonArray dbs;
    for (int i = 0; i < kGridPoints; ++i) {
        hz.append(Rounded(FrequencyGrid[static_cast<std::size_t>(i)]));
        dbs.append(Rounded(db[static_cast<std::size_t>(i)]));
    }
    const QString prefix = BandPrefix(img, view);
    QJsonArray bands;
    for (int i = 0; i < filters.count; ++i) {
        const EqBand b = filters.bands ? filters.bands[i] : EqBandOf(filters.dynBands[i]);
        bands.append(QJsonObject{{QStringLiteral("path"), QStringLiteral("%1[%2]").arg(prefix).arg(i)},
                                 {QStringLiteral("type"), b.Type},
                                 {QStringLiteral("freq"), static_cast<int>(b.Freq)},
                                 {QStringLiteral("q"), b.Q},
                                 {QStringLiteral("gain"), b.Gain},
                                 {QStringLiteral("hz"), Rounded(HzFromFreqCode(std::min<int>(b.Freq, kFreqCodeMax)))},
                                 {QStringLiteral("db"), Rounded(GainDbFromCode(b.Gain))}});
    }
    out = {{QStringLiteral("view"), view},
           {QStringLiteral("hz"), hz},
           {QStringLiteral("db"), dbs},
           {QStringLiteral("bands"), bands},
           // Frequency code c sits at grid entry freqOffset + c; gain code c is gainDb0 + c * gainDbStep dB.
           {QStringLiteral("freqOffset"), kGridCodeOffset},
           {QStringLiteral("gainDb0"), GainDbFromCode(0)},
           {QStringLiteral("gainDbStep"), std::round((GainDbFromCode(1) - GainDbFromCode(0)) * 1e6) / 1e6}};
    return true;
}

} // namespace kelvo::serve

// 'kelvoctl eq fit': a channel's bands fitted straight from a measured response.
#include <QCommandLineParser>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "cli/Compare.h"
#include "cli/DeviceSession.h"
#include "cli/EqChannel.h"
#include "cli/EqCommands.h"
#include "dsp/MeasurementFit.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/MeasurementText.h"
#include "model/Presets.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

const Command kFit = {"eq fit",
                      "MEASUREMENT.txt CHANNEL (--into PRESET.dia | --port NAME | --usb PATH) [--target flat|FILE] "
                      "[--range 40-16000] [--max-boost 6] [--bands N] [--smoothing 6] [--column NAME] [--dry-run] [--json]",
                      "", nullptr};

int Usage(const QString& what) { return Fail(ExitUsage, QStringLiteral("eq fit: %1 (see 'kelvoctl eq fit --help')").arg(what)); }

int ReadCurve(const QString& path, const QString& column, std::vector<std::pair<double, double>>& points, std::string& taken)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(ExitFile, QStringLiteral("cannot read '%1': %2").arg(path, f.errorString()));
    const QByteArray data = f.read(static_cast<qint64>(kMeasurementMaxBytes) + 1);
    Measurement m;
    MeasurementError err;
    if (!ParseMeasurement(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), column.toStdString(), m, err)) {
        if (err.line > 0)
            return Fail(ExitFile, QStringLiteral("%1:%2: %3; nothing was changed").arg(path).arg(err.line).arg(QString::fromStdString(err.message)));
        return Fail(ExitFile, QStringLiteral("%1: %2; nothing was changed").arg(path, QString::fromStdString(err.message)));
    }
    points = std::move(m.points);
    taken = m.column;
    return ExitOk;
}

std::string Db(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f dB", v);
    return buf;
}

std::string Table(const MeasurementFitResult& fit, const ChannelRecords& ch, int bands)
{
    std::string out;
    if (ch.asked != ch.name)
        out += "# " + ch.asked + " is linked to " + ch.name + ": the bands go to " + ch.name + "\n";
    for (int i = 0; i < bands; ++i)
        out += "band " + std::to_string(i + 1) + "\t" + EqBandText(fit.bands[static_cast<std::size_t>(i)]) + "\n";
    out += "level offset\t" + Db(fit.levelOffsetDb) + "\n";
    out += "before\tRMS " + Db(fit.before.rmsDb) + ", largest " + Db(fit.before.maxDb) + "\n";
    out += "after\tRMS " + Db(fit.after.rmsDb) + ", largest " + Db(fit.after.maxDb) + "\n";
    return out;
}

std::string Json(const MeasurementFitResult& fit, const ChannelRecords& ch, int bands, bool written)
{
    std::string out = "{\"channel\":" + JsonString(ch.name) + ",\"bands\":[";
    for (int i = 0; i < bands; ++i)
        out += (i ? "," : "") + EqBandJson(fit.bands[static_cast<std::size_t>(i)]);
    out += "],\"levelOffsetDb\":" + EqJsonNumber(fit.levelOffsetDb) + ",\"before\":{\"rmsDb\":" + EqJsonNumber(fit.before.rmsDb) +
           ",\"maxDb\":" + EqJsonNumber(fit.before.maxDb) + "},\"after\":{\"rmsDb\":" + EqJsonNumber(fit.after.rmsDb) +
           ",\"maxDb\":" + EqJsonNumber(fit.after.maxDb) + "},\"written\":" + (written ? "true" : "false") + "}\n";
    return out;
}

} // namespace

int RunEqFit(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Fit a channel's EQ bands to a measured frequency response: the measurement tools'\n"
        "text export ('* Freq(Hz) SPL(dB) Phase(degrees)') or a CSV with a 'frequency,raw'\n"
        "header (--column takes another column). The measurement is smoothed (1/6 octave\n"
        "unless --smoothing N, 0 for none), set to the target's level over the range, and\n"
        "the processor's own bands are placed on their codes to bring it to the target\n"
        "(flat, or a house curve in the same format). Prints the bands and the error before\n"
        "and after (RMS and largest, in dB, within the range). Bands beyond --bands become BY.\n"
        "--into changes a .dia in place; --port and --usb send the changed bands."));
    p.addPositionalArgument(QStringLiteral("MEASUREMENT.txt"), QStringLiteral("the measured response"));
    p.addPositionalArgument(QStringLiteral("CHANNEL"), QStringLiteral("the channel to fill"));
    const QCommandLineOption into(QStringLiteral("into"), QStringLiteral("Change this .dia file."), QStringLiteral("PRESET.dia"));
    const QCommandLineOption target(QStringLiteral("target"), QStringLiteral("flat, or a target curve file."), QStringLiteral("flat|FILE"),
                                    QStringLiteral("flat"));
    const QCommandLineOption range(QStringLiteral("range"), QStringLiteral("The span fitted, in Hz."), QStringLiteral("LOW-HIGH"),
                                   QStringLiteral("40-16000"));
    const QCommandLineOption maxBoost(QStringLiteral("max-boost"), QStringLiteral("The largest boost, in dB."), QStringLiteral("DB"),
                                      QStringLiteral("6"));
    const QCommandLineOption bands(QStringLiteral("bands"), QStringLiteral("How many bands to use (all of the channel's)."),
                                   QStringLiteral("N"));
    const QCommandLineOption smoothing(QStringLiteral("smoothing"), QStringLiteral("1/N octave smoothing; 0 for none."),
                                       QStringLiteral("N"), QStringLiteral("6"));
    const QCommandLineOption column(QStringLiteral("column"), QStringLiteral("The CSV column to take."), QStringLiteral("NAME"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print the fit; change nothing."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    p.addOptions({into, target, range, maxBoost, bands, smoothing, column, dryRun, json});
    AddLinkOptions(p);
    int status = ExitOk;
    if (!ParseCommandLine(p, kFit, args, status))
        return status;
    LinkArgs link;
    if (!ReadLinkOptions(p, kFit, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 2)
        return Usage(QStringLiteral("needs the measurement and a channel"));
    const bool toFile = p.isSet(into);
    if (toFile == LinkOptionGiven(p))
        return Usage(QStringLiteral("give either --into PRESET.dia or --port/--usb"));

    MeasurementFitRequest req;
    {
        const QStringList r = p.value(range).split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        if (r.size() == 2) {
            req.minHz = r[0].toDouble(&ok1);
            req.maxHz = r[1].toDouble(&ok2);
        }
        if (!ok1 || !ok2 || !(req.minHz >= 10.0) || !(req.maxHz > req.minHz) || !(req.maxHz <= 32000.0))
            return Usage(QStringLiteral("--range takes LOW-HIGH in Hz within 10-32000, not '%1'").arg(p.value(range)));
        bool ok = false;
        req.maxBoostDb = p.value(maxBoost).toDouble(&ok);
        if (!ok || !(req.maxBoostDb >= 0.0) || !(req.maxBoostDb <= 12.0))
            return Usage(QStringLiteral("--max-boost takes 0..12 dB, not '%1'").arg(p.value(maxBoost)));
    }
    const int smooth = p.value(smoothing).toInt();
    if (!(smooth >= 0 && smooth <= 96) || (smooth == 0 && p.value(smoothing) != QLatin1String("0")))
        return Usage(QStringLiteral("--smoothing takes 0..96, not '%1'").arg(p.value(smoothing)));
    int bandCount = -1;
    if (p.isSet(bands)) {
        bool ok = false;
        bandCount = p.value(bands).toInt(&ok);
        if (!ok || bandCount < 1)
            return Usage(QStringLiteral("--bands takes a count >= 1, not '%1'").arg(p.value(bands)));
    }
    Channel channel;
    if (!ParseChannel(pos[1], channel))
        return Fail(ExitValue, QStringLiteral("eq fit: '%1' is no channel with bands").arg(pos[1]));
    std::string taken;
    if (const int rc = ReadCurve(pos[0], p.value(column), req.measured, taken); rc != ExitOk)
        return rc;
    req.measured = SmoothOctave(req.measured, smooth);
    if (p.value(target) != QLatin1String("flat")) {
        std::string ignored;
        if (const int rc = ReadCurve(p.value(target), QString(), req.target, ignored); rc != ExitOk)
            return rc;
    }
    const bool asJson = p.isSet(json);

    auto fitOnto = [&](const ChannelRecords& ch, MeasurementFitResult& fit) -> int {
        req.current.assign(ch.bands, ch.bands + ch.count);
        req.bands = bandCount < 0 ? ch.count : bandCount;
        if (req.bands > ch.count)
            return Fail(ExitValue, QStringLiteral("eq fit: %1 has %2 bands, not %3")
                                       .arg(QString::fromStdString(ch.name)).arg(ch.count).arg(req.bands));
        fit = FitMeasurement(req);
        if (!fit.ok)
            return Fail(ExitValue, QStringLiteral("eq fit: %1; nothing was changed").arg(QString::fromStdString(fit.error)));
        return ExitOk;
    };
    auto write = [](const MeasurementFitResult& fit, EqBand* to, int count) {
        for (int i = 0; i < count; ++i)
            to[i] = fit.bands[static_cast<std::size_t>(i)];
    };
    auto report = [&](const MeasurementFitResult& fit, const ChannelRecords& ch, bool written) {
        return WriteOut(asJson ? Json(fit, ch, req.bands, written) : Table(fit, ch, req.bands));
    };

    if (toFile) {
        ModeFileChannel mf;
        if (const int rc = OpenModeFileChannel(p.value(into), channel, QStringLiteral("eq fit"), mf); rc != ExitOk)
            return rc;
        ChannelRecords& ch = mf.ch;
        MeasurementFitResult fit;
        if (const int rc = fitOnto(ch, fit); rc != ExitOk)
            return rc;
        const bool save = !p.isSet(dryRun);
        if (const int rc = report(fit, ch, save); rc != ExitOk || !save)
            return rc;
        write(fit, ch.bands, ch.count);
        if (ch.partnerBands)
            write(fit, ch.partnerBands, ch.count);
        return EqWriteFile(mf.file.path, EncodeModeFile(mf.sys, *mf.img));
    }

    DeviceSession s(kFit, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    DeviceState& st = s.State();
    ChannelRecords ch;
    MeasurementFitResult fit;
    {
        std::lock_guard lock(st.ImageLock);
        QString error;
        if (!Resolve(st.Image, channel, ch, error)) {
            s.Close();
            return Fail(ExitValue, QStringLiteral("eq fit: %1").arg(error));
        }
        if (ch.group >= 0 && ch.group + 1 != ActiveOutputGroup(st)) {
            s.Close();
            return Fail(ExitValue, QStringLiteral("eq fit: %1 is not in the active scene; nothing was sent")
                                       .arg(QString::fromStdString(ch.name)));
        }
        if (const int rc = fitOnto(ch, fit); rc != ExitOk) {
            s.Close();
            return rc;
        }
    }
    if (p.isSet(dryRun)) {
        if (const int rc = s.Close(); rc != ExitOk)
            return rc;
        return report(fit, ch, false);
    }
    {
        std::lock_guard lock(st.ImageLock);
        write(fit, ch.bands, ch.count);
    }
    s.SetStep("sending the bands");
    if (const int rc = s.Close(s.Settle(QStringLiteral("taking the bands"))); rc != ExitOk)
        return rc;
    return report(fit, ch, true);
}

} // namespace kelvoctl

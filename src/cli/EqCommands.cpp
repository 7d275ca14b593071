// 'kelvoctl eq import' and 'eq export': a channel's bands from and to the filter-set text
// the room-measurement tools write, on a .dia file or on the processor.
#include "cli/EqCommands.h"

#include <QFile>
#include "cli/CliFiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Compare.h"
#include "cli/DeviceSession.h"
#include "cli/EqChannel.h"
#include "dsp/ChannelCurve.h"
#include "dsp/FilterSetFit.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/FilterSetText.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "model/Records.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

int RunEq(const QStringList& args);
int RunImport(const QStringList& args);
int RunExport(const QStringList& args);

const Command kEq = {"eq",
                     "import FILE.txt CHANNEL (--into PRESET.dia | --port NAME | --usb PATH) | export (PRESET.dia | "
                     "--port NAME | --usb PATH) CHANNEL",
                     "a channel's EQ bands from or to a measurement tool's filter-set text", RunEq};
const Command kImport = {"eq import",
                         "FILE.txt CHANNEL (--into PRESET.dia | --port NAME | --usb PATH) [--max-deviation DB] "
                         "[--dry-run] [--json] [--use-crossovers] [--file-channel NAME]",
                         "", RunImport};
const Command kExport = {"eq export", "(PRESET.dia | --port NAME | --usb PATH) CHANNEL [--json]", "", RunExport};

const char* kChannelHelp =
    "\n\nCHANNEL is named as in 'kelvoctl show': MusicL, MusicR, Mic1, Mic2, EchoA, EchoB,\n"
    "Reverb (or ReverbA), Outputs[g][c] (group 0..2, channel 0..7), or Outputs[c] for\n"
    "channel c of the active scene. The right side of a linked pair is edited through\n"
    "its left side, as the console does.";

// ---- texts -----------------------------------------------------------------------------

std::string Fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Requested(const TextFilter& f)
{
    if (f.kind == FilterKind::None)
        return "None";
    std::string s = std::string(FilterKindWord(f.kind)) + " Fc " + Fmt("%g", f.fc) + " Hz";
    if (f.hasGain)
        s += " Gain " + Fmt("%g", f.gainDb) + " dB";
    s += " Q " + Fmt("%.3g", f.q);
    if (f.qFrom == QSource::Bandwidth)
        s += " (BW Oct " + Fmt("%g", f.given) + ")";
    else if (f.qFrom == QSource::Slope)
        s += " (slope " + Fmt("%g", f.given) + " dB)";
    return s;
}

std::string BandText(const EqBand& b)
{
    return std::string(BandTypeNames[b.Type & 3]) + " " + Fmt("%g", HzFromFreqCode(b.Freq)) + " Hz " +
           Fmt("%.1f", GainDbFromCode(b.Gain)) + " dB Q " + Fmt("%g", QFromCode(b.Q));
}

std::string CrossoverText(const CrossoverFilter& x)
{
    return std::string(x.Kind == 0 ? "Hpf " : "Lpf ") + std::string(CrossoverTypeNames[x.Type]) + " " +
           Fmt("%g", HzFromFreqCode(x.Freq)) + " Hz";
}

const char* StatusWord(FitStatus s)
{
    switch (s) {
    case FitStatus::Applied: return "applied";
    case FitStatus::LeftOut: return "left out";
    case FitStatus::Crossover: return "crossover";
    case FitStatus::NotABand: return "not a band";
    case FitStatus::Off: break;
    }
    return "off";
}

std::string Clamped(const FitEntry& e)
{
    std::string s;
    if (e.freqClamped)
        s += "frequency";
    if (e.qClamped)
        s += std::string(s.empty() ? "" : ", ") + "Q";
    if (e.gainClamped)
        s += std::string(s.empty() ? "" : ", ") + "gain";
    return s;
}

double Deviation(const FittedSet& fit, bool crossovers)
{
    return crossovers ? fit.maxDeviationWithCrossoversDb : fit.maxDeviationDb;
}

std::string ImportTable(const FittedSet& fit, const ChannelRecords& ch, bool crossovers)
{
    std::string out;
    if (ch.asked != ch.name)
        out += "# " + ch.asked + " is linked to " + ch.name + ": the bands go to " + ch.name + "\n";
    for (const FitEntry& e : fit.entries) {
        out += std::to_string(e.filter.line) + "\t" + StatusWord(e.status) + "\t" + Requested(e.filter) + "\t";
        switch (e.status) {
        case FitStatus::Applied:
            out += "band " + std::to_string(e.band + 1) + ": " + BandText(e.codes);
            if (const std::string c = Clamped(e); !c.empty())
                out += " (" + c + " clamped)";
            break;
        case FitStatus::Crossover: {
            const CrossoverOffer& x = e.filter.kind == FilterKind::HighPass ? fit.highPass : fit.lowPass;
            out += CrossoverText(x.record) + (crossovers ? "" : " (offered: --use-crossovers)");
            break;
        }
        case FitStatus::LeftOut: out += "- (more filters than bands; least effect)"; break;
        case FitStatus::NotABand: out += "- (no band does this type)"; break;
        case FitStatus::Off: out += "-"; break;
        }
        out += "\t" + (e.status == FitStatus::Off ? std::string("-") : Fmt("%.2f dB", e.deviationDb)) + "\n";
    }
    if (fit.hasPreamp)
        out += "preamp\t" + Fmt("%g dB", fit.preampDb) + " (no band carries it)\n";
    out += "largest deviation\t" + Fmt("%.2f dB", Deviation(fit, crossovers)) + "\n";
    return out;
}

std::string JsonNumber(double v)
{
    if (!std::isfinite(v))
        return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string JsonBand(const EqBand& b)
{
    return "{\"type\":" + JsonString(BandTypeNames[b.Type & 3]) + ",\"freqCode\":" + std::to_string(b.Freq) +
           ",\"hz\":" + JsonNumber(HzFromFreqCode(b.Freq)) + ",\"gainCode\":" + std::to_string(b.Gain) +
           ",\"db\":" + JsonNumber(GainDbFromCode(b.Gain)) + ",\"qCode\":" + std::to_string(b.Q) +
           ",\"q\":" + JsonNumber(QFromCode(b.Q)) + "}";
}

std::string ImportJson(const FittedSet& fit, const ChannelRecords& ch, bool crossovers,
                       const std::vector<int>& changed, bool written)
{
    std::string out = "{\"channel\":" + JsonString(ch.name) + ",\"asked\":" + JsonString(ch.asked) + ",\"filters\":[";
    for (std::size_t i = 0; i < fit.entries.size(); ++i) {
        const FitEntry& e = fit.entries[i];
        const TextFilter& f = e.filter;
        out += i ? ",\n" : "\n";
        out += "{\"line\":" + std::to_string(f.line) + ",\"number\":" + std::to_string(f.number) +
               ",\"on\":" + (f.on ? "true" : "false") + ",\"type\":" + JsonString(f.word) +
               ",\"kind\":" + JsonString(FilterKindWord(f.kind));
        if (f.kind != FilterKind::None)
            out += ",\"fc\":" + JsonNumber(f.fc) + ",\"gainDb\":" + JsonNumber(f.gainDb) + ",\"q\":" + JsonNumber(f.q);
        out += ",\"status\":" + JsonString(StatusWord(e.status));
        if (e.status == FitStatus::Applied) {
            out += ",\"band\":" + std::to_string(e.band + 1) + ",\"applied\":" + JsonBand(e.codes) +
                   ",\"clamped\":" + JsonString(Clamped(e));
        }
        if (e.status != FitStatus::Off)
            out += ",\"deviationDb\":" + JsonNumber(e.deviationDb);
        out += "}";
    }
    out += "],\"crossovers\":[";
    bool first = true;
    for (const CrossoverOffer* x : {&fit.highPass, &fit.lowPass}) {
        if (!x->offered)
            continue;
        out += first ? "" : ",";
        first = false;
        out += "{\"slot\":" + JsonString(x->record.Kind == 0 ? "Hpf" : "Lpf") +
               ",\"line\":" + std::to_string(fit.entries[static_cast<std::size_t>(x->entry)].filter.line) +
               ",\"type\":" + JsonString(CrossoverTypeNames[x->record.Type]) + ",\"freqCode\":" +
               std::to_string(x->record.Freq) + ",\"hz\":" + JsonNumber(HzFromFreqCode(x->record.Freq)) +
               ",\"deviationDb\":" + JsonNumber(x->deviationDb) + ",\"taken\":" + (crossovers ? "true" : "false") + "}";
    }
    out += "],\"preampDb\":" + (fit.hasPreamp ? JsonNumber(fit.preampDb) : std::string("null"));
    out += ",\"maxDeviationDb\":" + JsonNumber(Deviation(fit, crossovers));
    out += ",\"changedBands\":[";
    for (std::size_t i = 0; i < changed.size(); ++i)
        out += (i ? "," : "") + std::to_string(changed[i] + 1);
    out += "],\"written\":" + std::string(written ? "true" : "false") + "}\n";
    return out;
}

// ---- the filter file -------------------------------------------------------------------

int ReadFilterFile(const QString& path, const QString& fileChannel, std::vector<TextFilter>& filters,
                   bool& hasPreamp, double& preamp)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(ExitFile, QStringLiteral("cannot read '%1': %2").arg(path, f.errorString()));
    const QByteArray data = f.read(static_cast<qint64>(kTextMaxBytes) + 1);
    FilterSetText set;
    FilterTextError err;
    if (!ParseFilterSetText(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), set, err)) {
        if (err.line > 0)
            return Fail(ExitFile, QStringLiteral("%1:%2: %3; nothing was changed")
                                      .arg(path)
                                      .arg(err.line)
                                      .arg(QString::fromStdString(err.message)));
        return Fail(ExitFile, QStringLiteral("%1: %2; nothing was changed").arg(path, QString::fromStdString(err.message)));
    }
    const std::string wanted = fileChannel.toStdString();
    if (!wanted.empty() && std::find(set.channels.begin(), set.channels.end(), wanted) == set.channels.end())
        return Fail(ExitValue, QStringLiteral("'%1' has no 'Channel: %2' line").arg(path, fileChannel));
    if (wanted.empty() && set.channels.size() > 1) {
        QStringList names;
        for (const std::string& c : set.channels)
            names << QString::fromStdString(c);
        return Fail(ExitValue, QStringLiteral("'%1' holds filters for the channels %2; choose one with --file-channel")
                                   .arg(path, names.join(", ")));
    }
    filters = FiltersOfChannel(set, wanted);
    if (filters.empty())
        return Fail(ExitFile, QStringLiteral("'%1' holds no Filter lines; nothing was changed").arg(path));
    hasPreamp = set.hasPreamp;
    preamp = set.preampDb;
    return ExitOk;
}

std::vector<int> ChangedBands(const FittedSet& fit, const EqBand* bands)
{
    std::vector<int> changed;
    for (int i = 0; i < fit.bandCount; ++i)
        if (std::memcmp(&fit.bands[static_cast<std::size_t>(i)], &bands[i], sizeof(EqBand)) != 0)
            changed.push_back(i);
    return changed;
}

void WriteChannel(const FittedSet& fit, ChannelRecords& ch, bool crossovers, bool partnerToo)
{
    WriteFittedSet(fit, ch.bands, ch.hp, ch.lp, crossovers);
    if (partnerToo && ch.partnerBands)
        WriteFittedSet(fit, ch.partnerBands, ch.partnerHp, ch.partnerLp, crossovers);
}

int WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    if (QString error; !SaveWhole(path, bytes, error))
        return Fail(ExitFile, QStringLiteral("cannot write '%1': %2").arg(path, error));
    return ExitOk;
}

int Usage(const Command& c, const QString& what)
{
    return Fail(ExitUsage, QStringLiteral("%1: %2 (see 'kelvoctl %1 --help')").arg(c.name, what));
}

// ---- eq import -------------------------------------------------------------------------

int RunImport(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(
        "Put a filter-set text (Filter n: ON PK Fc .. Hz Gain .. dB Q ..) onto a channel's\n"
        "EQ bands: each filter on the nearest codes, bands no filter takes set to BY. Prints\n"
        "one line per filter, 'line<TAB>status<TAB>requested<TAB>applied<TAB>deviation',\n"
        "then the largest deviation in dB between the file's filters and the bands over\n"
        "20 Hz..20 kHz. OFF filters are listed, LP/HP/NO/AP and filters beyond the band\n"
        "count reported, one LP and one HP offered to the channel's crossovers (taken with\n"
        "--use-crossovers). A bad line fails the whole file: nothing is changed.\n"
        "--into changes a .dia in place (replaced only once written whole); --port and\n"
        "--usb send the changed bands to the processor.") +
        QLatin1String(kChannelHelp));
    p.addPositionalArgument(QStringLiteral("FILE.txt"), QStringLiteral("the filter-set text"));
    p.addPositionalArgument(QStringLiteral("CHANNEL"), QStringLiteral("the channel to fill"));
    const QCommandLineOption into(QStringLiteral("into"), QStringLiteral("Change this .dia file."), QStringLiteral("PRESET.dia"));
    const QCommandLineOption maxDev(QStringLiteral("max-deviation"),
                                    QStringLiteral("Fail with status 4, changing nothing, above DB decibels."),
                                    QStringLiteral("DB"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print the table; change nothing."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    const QCommandLineOption useX(QStringLiteral("use-crossovers"),
                                  QStringLiteral("Also set the crossovers the file's LP and HP are offered to."));
    const QCommandLineOption fileChannel(QStringLiteral("file-channel"),
                                         QStringLiteral("Take the filters after 'Channel: NAME' only."), QStringLiteral("NAME"));
    p.addOptions({into, maxDev, dryRun, json, useX, fileChannel});
    AddLinkOptions(p);
    int status = ExitOk;
    if (!ParseCommandLine(p, kImport, args, status))
        return status;
    LinkArgs link;
    if (!ReadLinkOptions(p, kImport, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 2)
        return Usage(kImport, QStringLiteral("needs the filter file and a channel"));
    const bool toFile = p.isSet(into);
    if (toFile == LinkOptionGiven(p))
        return Usage(kImport, QStringLiteral("give either --into PRESET.dia or --port/--usb"));
    double bound = -1.0;
    if (p.isSet(maxDev)) {
        bool ok = false;
        bound = p.value(maxDev).toDouble(&ok);
        if (!ok || !(bound >= 0.0) || !std::isfinite(bound))
            return Usage(kImport, QStringLiteral("--max-deviation takes decibels >= 0, not '%1'").arg(p.value(maxDev)));
    }
    Channel channel;
    if (!ParseChannel(pos[1], channel))
        return Fail(ExitValue, QStringLiteral("eq import: '%1' is no channel with bands").arg(pos[1]));
    std::vector<TextFilter> filters;
    bool hasPreamp = false;
    double preamp = 0.0;
    if (const int rc = ReadFilterFile(pos[0], p.value(fileChannel), filters, hasPreamp, preamp); rc != ExitOk)
        return rc;
    const bool crossovers = p.isSet(useX);
    const bool asJson = p.isSet(json);

    auto fitOnto = [&](ChannelRecords& ch) {
        FittedSet fit = FitFilterSet(filters, ch.bands, ch.count, true);
        fit.hasPreamp = hasPreamp;
        fit.preampDb = preamp;
        return fit;
    };
    auto report = [&](const FittedSet& fit, const ChannelRecords& ch, const std::vector<int>& changed, bool written) {
        return WriteOut(asJson ? ImportJson(fit, ch, crossovers, changed, written) : ImportTable(fit, ch, crossovers));
    };
    auto tooFar = [&](const FittedSet& fit) { return bound >= 0.0 && !(Deviation(fit, crossovers) <= bound); };
    auto failTooFar = [&](const FittedSet& fit) {
        return Fail(ExitValue, QStringLiteral("eq import: the largest deviation %1 dB is above %2 dB; nothing was changed")
                                   .arg(Deviation(fit, crossovers), 0, 'f', 2)
                                   .arg(bound));
    };

    if (toFile) {
        PresetFile file;
        if (const int rc = ReadPreset(p.value(into), file); rc != ExitOk)
            return rc;
        if (file.kind != PresetKind::Mode)
            return Fail(ExitFile, QStringLiteral("'%1' is a bank file; --into takes a mode file (.dia)").arg(file.path));
        SystemBlock sys{};
        auto img = std::make_unique<ParamImage>();
        DecodeModeFile(file.bytes, sys, *img);
        ChannelRecords ch;
        QString error;
        if (!Resolve(*img, channel, ch, error))
            return Fail(ExitValue, QStringLiteral("eq import: %1").arg(error));
        const FittedSet fit = fitOnto(ch);
        const std::vector<int> changed = ChangedBands(fit, ch.bands);
        const bool write = !p.isSet(dryRun) && !tooFar(fit);
        if (const int rc = report(fit, ch, changed, write); rc != ExitOk)
            return rc;
        if (tooFar(fit))
            return failTooFar(fit);
        if (!write)
            return ExitOk;
        // A file carries a linked pair's copy, so both sides get the bands.
        WriteChannel(fit, ch, crossovers, true);
        return WriteFile(file.path, EncodeModeFile(sys, *img));
    }

    DeviceSession s(kImport, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    DeviceState& st = s.State();
    ChannelRecords ch;
    FittedSet fit;
    std::vector<int> changed;
    {
        std::lock_guard lock(st.ImageLock);
        QString error;
        if (!Resolve(st.Image, channel, ch, error)) {
            s.Close();
            return Fail(ExitValue, QStringLiteral("eq import: %1").arg(error));
        }
        if (ch.group >= 0 && ch.group + 1 != ActiveOutputGroup(st)) {
            s.Close();
            return Fail(ExitValue, QStringLiteral("eq import: %1 is not in the active scene (group %2), so no change "
                                                  "frame carries it; nothing was sent")
                                       .arg(QString::fromStdString(ch.name))
                                       .arg(ActiveOutputGroup(st) - 1));
        }
        fit = fitOnto(ch);
        changed = ChangedBands(fit, ch.bands);
    }
    const bool write = !p.isSet(dryRun) && !tooFar(fit);
    if (!write) {
        if (const int rc = s.Close(); rc != ExitOk)
            return rc;
        if (const int rc = report(fit, ch, changed, false); rc != ExitOk)
            return rc;
        return tooFar(fit) ? failTooFar(fit) : ExitOk;
    }
    {
        // The processor keeps a linked pair's right side a copy of the left itself.
        std::lock_guard lock(st.ImageLock);
        WriteChannel(fit, ch, crossovers, false);
    }
    s.SetStep("sending the bands");
    if (const int rc = s.Close(s.Settle(QStringLiteral("taking the bands"))); rc != ExitOk)
        return rc;
    return report(fit, ch, changed, true);
}

// ---- eq export -------------------------------------------------------------------------

std::string ExportJson(const ChannelRecords& ch, const std::string& text)
{
    std::string out = "{\"channel\":" + JsonString(ch.name) + ",\"bands\":[";
    for (int i = 0; i < ch.count; ++i)
        out += (i ? ",\n" : "\n") + JsonBand(ch.bands[i]);
    out += "],\"text\":" + JsonString(text) + "}\n";
    return out;
}

int RunExport(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(
        "Print a channel's EQ bands as filter-set text, one 'Filter n:' line per band (BY\n"
        "bands as OFF) and a 'Channel:' line, for a room-measurement tool to model what\n"
        "the processor runs. From a .dia file, or with --port/--usb from the processor.") +
        QLatin1String(kChannelHelp));
    p.addPositionalArgument(QStringLiteral("PRESET.dia"), QStringLiteral("the mode file (not with --port/--usb)"));
    p.addPositionalArgument(QStringLiteral("CHANNEL"), QStringLiteral("the channel"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object with the bands and the text."));
    p.addOption(json);
    AddLinkOptions(p);
    int status = ExitOk;
    if (!ParseCommandLine(p, kExport, args, status))
        return status;
    LinkArgs link;
    if (!ReadLinkOptions(p, kExport, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    const bool device = LinkOptionGiven(p);
    if (pos.size() != (device ? 1 : 2))
        return Usage(kExport, device ? QStringLiteral("with --port or --usb, needs only the channel")
                                     : QStringLiteral("needs a .dia file and a channel"));
    Channel channel;
    if (!ParseChannel(pos.last(), channel))
        return Fail(ExitValue, QStringLiteral("eq export: '%1' is no channel with bands").arg(pos.last()));

    auto exportFrom = [&](ParamImage& img) {
        ChannelRecords ch;
        QString error;
        if (!Resolve(img, channel, ch, error))
            return Fail(ExitValue, QStringLiteral("eq export: %1").arg(error));
        const std::string text = FilterSetTextFromBands(ch.bands, ch.count, ch.name);
        return WriteOut(p.isSet(json) ? ExportJson(ch, text) : text);
    };

    if (!device) {
        PresetFile file;
        if (const int rc = ReadPreset(pos[0], file); rc != ExitOk)
            return rc;
        if (file.kind != PresetKind::Mode)
            return Fail(ExitFile, QStringLiteral("'%1' is a bank file; eq export reads a mode file (.dia)").arg(file.path));
        SystemBlock sys{};
        auto img = std::make_unique<ParamImage>();
        DecodeModeFile(file.bytes, sys, *img);
        return exportFrom(*img);
    }
    DeviceSession s(kExport, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    auto img = std::make_unique<ParamImage>();
    {
        std::lock_guard lock(s.State().ImageLock);
        *img = s.State().Image;
    }
    if (const int rc = s.Close(); rc != ExitOk)
        return rc;
    return exportFrom(*img);
}

int RunEq(const QStringList& args)
{
    if (args.size() >= 2 && args[1] == QLatin1String("import"))
        return RunImport(args.mid(1));
    if (args.size() >= 2 && args[1] == QLatin1String("export"))
        return RunExport(args.mid(1));
    if (args.size() >= 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")))
        return WriteOut(std::string("Usage: kelvoctl eq import ") + kImport.synopsis + "\n       kelvoctl eq export " +
                        kExport.synopsis + "\nRun 'kelvoctl eq import --help' or 'kelvoctl eq export --help' for more.\n");
    return Usage(kEq, QStringLiteral("needs 'import' or 'export'"));
}

} // namespace

std::vector<Command> EqCommands() { return {kEq}; }

} // namespace kelvoctl

// 'kelvoctl eq import' and 'eq export': a channel's bands from and to the filter-set text
// the room-measurement tools write, on a .dia file or on the processor.
#include "cli/EqCommands.h"

#include <QFile>
#include "store/CliFiles.h"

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

// Declared ahead because the Command records below store pointers to these functions, while the
// functions themselves use the records.
int RunEq(const QStringList& args);
int RunImport(const QStringList& args);
int RunExport(const QStringList& args);

const Command kEq = {"eq",
                     "import FILE.txt CHANNEL (--into PRESET.dia | --port NAME | --usb PATH) | export (PRESET.dia | "
                     "--port NAME | --usb PATH) CHANNEL | fit MEASUREMENT.txt CHANNEL (--into PRESET.dia | --port NAME | "
                     "--usb PATH)",
                     "a channel's EQ bands from or to a measurement tool's filter-set text, or fitted to a measurement",
                     RunEq};
// EqCommands does not hand out this record or kExport. RunEq calls their handlers directly, and
// the records supply the names and synopses for parsing, usage errors and help.
const Command kImport = {"eq import",
                         "FILE.txt CHANNEL (--into PRESET.dia | --port NAME | --usb PATH) [--max-deviation DB] "
                         "[--dry-run] [--json] [--use-crossovers] [--apply-preamp] [--file-channel NAME] [--follow-includes]",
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
    // format must take exactly one double. A result longer than 63 characters is cut short, not
    // written past the buffer.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Puts a filter back into words for the table's third column. The returns are ordered from the
// filters with least to show: None, Unknown and Graphic have no frequency to print, and a
// first-order filter stops after its frequency, before gain and Q.
std::string Requested(const TextFilter& f)
{
    if (f.kind == FilterKind::None)
        return "None";
    if (f.kind == FilterKind::Unknown)
        return f.word;
    if (f.kind == FilterKind::Graphic)
        return "GraphicEQ (" + std::to_string(f.points.size()) + " points)";
    std::string s = std::string(FilterKindWord(f.kind)) + (f.firstOrder ? "1" : "") + " Fc " + Fmt("%g", f.fc) + " Hz";
    if (f.corner)
        s += " (corner " + Fmt("%g", f.writtenHz) + " Hz)";
    if (f.firstOrder)
        return s;
    if (f.hasGain)
        s += " Gain " + Fmt("%g", f.gainDb) + " dB";
    // Where the Q was worked out from another figure, the bracket shows that figure: a bandwidth
    // of 1 octave prints the resulting Q followed by "(BW Oct 1)".
    s += " Q " + Fmt("%.3g", f.q);
    if (f.qFrom == QSource::Bandwidth)
        s += " (BW Oct " + Fmt("%g", f.given) + ")";
    else if (f.qFrom == QSource::Slope)
        s += " (slope " + Fmt("%g", f.given) + " dB)";
    else if (f.qFrom == QSource::Default && (f.kind == FilterKind::LowShelf || f.kind == FilterKind::HighShelf))
        s += " (S " + Fmt("%g", f.slopeS) + ")";
    return s;
}

} // namespace

// The mask keeps the table index within 0..3 whatever the stored type holds. The codes are turned
// back into Hz, dB and Q, so the text shows what the band holds after rounding to codes, not what
// the filter file asked for.
std::string EqBandText(const EqBand& b)
{
    return std::string(BandTypeNames[b.Type & 3]) + " " + Fmt("%g", HzFromFreqCode(b.Freq)) + " Hz " +
           Fmt("%.1f", GainDbFromCode(b.Gain)) + " dB Q " + Fmt("%g", QFromCode(b.Q));
}

namespace {

// Kind 0 is the high pass; any other value is shown as the low pass.
std::string CrossoverText(const CrossoverFilter& x)
{
    return std::string(x.Kind == 0 ? "Hpf " : "Lpf ") + std::string(CrossoverTypeNames[x.Type]) + " " +
           Fmt("%g", HzFromFreqCode(x.Freq)) + " Hz";
}

// Both the table and the JSON print these words, so changing one changes what a script reads from
// either. With no default case, a compiler can warn when a status is added and not handled here.
const char* StatusWord(FitStatus s)
{
    switch (s) {
    case FitStatus::Applied: return "applied";
    case FitStatus::LeftOut: return "left out";
    case FitStatus::Crossover: return "crossover";
    case FitStatus::NotABand: return "not a band";
    case FitStatus::Target: return "fitted";
    case FitStatus::Off: break;
    }
    return "off";
}

// Limits hit in Q and gain give "Q, gain". An empty result means no value was clamped, which
// ImportTable tests before it adds its bracket.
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

// The table, the JSON and the --max-deviation test all take their figure from here, so the number
// checked is the number printed.
double Deviation(const FittedSet& fit, bool crossovers)
{
    return crossovers ? fit.maxDeviationWithCrossoversDb : fit.maxDeviationDb;
}

// Each entry gives one row of five tab-separated columns, in the order of fit.entries; the summary
// rows after them hold a label and a value. A script that splits on tabs depends on this column
// order.
std::string ImportTable(const FittedSet& fit, const ChannelRecords& ch, bool crossovers, const std::string& preampNote)
{
    std::string out;
    if (ch.asked != ch.name)
        out += "# " + ch.asked + " is linked to " + ch.name + ": the bands go to " + ch.name + "\n";
    for (const FitEntry& e : fit.entries) {
        out += std::to_string(e.filter.line) + "\t" + StatusWord(e.status) + "\t" + Requested(e.filter) + "\t";
        switch (e.status) {
        case FitStatus::Applied:
            out += "band " + std::to_string(e.band + 1) + ": " + EqBandText(e.codes);
            if (const std::string c = Clamped(e); !c.empty())
                out += " (" + c + " clamped)";
            break;
        case FitStatus::Crossover: {
            // The crossover record is kept in the fit's offer, not in the entry, so the filter's
            // kind picks which of the two offers to print.
            const CrossoverOffer& x = e.filter.kind == FilterKind::HighPass ? fit.highPass : fit.lowPass;
            out += CrossoverText(x.record) + (crossovers ? "" : " (offered: --use-crossovers)");
            break;
        }
        case FitStatus::LeftOut: out += "- (more filters than bands; leaving it out costs least)"; break;
        case FitStatus::NotABand:
            out += e.filter.kind == FilterKind::Unknown ? "- (unknown type; not taken)" : "- (no band does this type)";
            break;
        case FitStatus::Target: out += "- (fitted with the free bands)"; break;
        case FitStatus::Off: out += "-"; break;
        }
        // A row without a figure gets "-", so the fifth column is filled in every row.
        const bool none = e.status == FitStatus::Off || e.filter.kind == FilterKind::Unknown;
        out += "\t" + (none ? std::string("-") : Fmt("%.2f dB", e.deviationDb)) + "\n";
    }
    // addedBands holds indexes from 0 while the text counts from 1: index 4 prints as "band 5".
    for (int b : fit.addedBands)
        out += "added\tband " + std::to_string(b + 1) + ": " + EqBandText(fit.bands[static_cast<std::size_t>(b)]) +
               " (a free band that reduces the error)\n";
    out += "bands refined\t" + Fmt("%.2f dB", fit.bandErrorBeforeDb) + " before, " + Fmt("%.2f dB", fit.bandErrorAfterDb) +
           " after\n";
    out += "largest boost\t" + Fmt("%.1f dB", fit.largestBoostDb) + "\n";
    if (fit.hasPreamp)
        out += "preamp\t" + Fmt("%g dB", fit.preampDb) + (preampNote.empty() ? " (no band carries it)" : " (" + preampNote + ")") + "\n";
    out += "largest deviation\t" + Fmt("%.2f dB", Deviation(fit, crossovers)) + "\n";
    return out;
}

} // namespace

std::string EqJsonNumber(double v)
{
    // JSON has no NaN or infinity, so such a value becomes null. Others keep six significant
    // digits: 1234.5678 is written as 1234.57.
    if (!std::isfinite(v))
        return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Gives each setting both as its stored code and as the decoded figure, so a script can compare
// codes exactly and need not match rounded numbers.
std::string EqBandJson(const EqBand& b)
{
    return "{\"type\":" + JsonString(BandTypeNames[b.Type & 3]) + ",\"freqCode\":" + std::to_string(b.Freq) +
           ",\"hz\":" + EqJsonNumber(HzFromFreqCode(b.Freq)) + ",\"gainCode\":" + std::to_string(b.Gain) +
           ",\"db\":" + EqJsonNumber(GainDbFromCode(b.Gain)) + ",\"qCode\":" + std::to_string(b.Q) +
           ",\"q\":" + EqJsonNumber(QFromCode(b.Q)) + "}";
}

namespace {

std::string ImportJson(const FittedSet& fit, const ChannelRecords& ch, bool crossovers,
                       const std::vector<int>& changed, bool written, const std::string& preampNote)
{
    // A reader must expect absent keys: a None filter has no fc, gainDb or q, only an applied one
    // has band, applied and clamped, and an off one has no deviationDb.
    std::string out = "{\"channel\":" + JsonString(ch.name) + ",\"asked\":" + JsonString(ch.asked) + ",\"filters\":[";
    for (std::size_t i = 0; i < fit.entries.size(); ++i) {
        const FitEntry& e = fit.entries[i];
        const TextFilter& f = e.filter;
        out += i ? ",\n" : "\n";
        out += "{\"line\":" + std::to_string(f.line) + ",\"number\":" + std::to_string(f.number) +
               ",\"on\":" + (f.on ? "true" : "false") + ",\"type\":" + JsonString(f.word) +
               ",\"kind\":" + JsonString(FilterKindWord(f.kind));
        if (f.kind != FilterKind::None)
            out += ",\"fc\":" + EqJsonNumber(f.fc) + ",\"gainDb\":" + EqJsonNumber(f.gainDb) + ",\"q\":" + EqJsonNumber(f.q);
        out += ",\"status\":" + JsonString(StatusWord(e.status));
        if (e.status == FitStatus::Applied) {
            out += ",\"band\":" + std::to_string(e.band + 1) + ",\"applied\":" + EqBandJson(e.codes) +
                   ",\"clamped\":" + JsonString(Clamped(e));
        }
        if (e.status != FitStatus::Off)
            out += ",\"deviationDb\":" + EqJsonNumber(e.deviationDb);
        out += "}";
    }
    out += "],\"crossovers\":[";
    // The comma depends on what has been printed, not on the position in the loop: when only the
    // low pass is offered, the second of the two is the first one written.
    bool first = true;
    for (const CrossoverOffer* x : {&fit.highPass, &fit.lowPass}) {
        if (!x->offered)
            continue;
        out += first ? "" : ",";
        first = false;
        // x->entry is an index into fit.entries, and is used only after the offered test above has
        // passed.
        out += "{\"slot\":" + JsonString(x->record.Kind == 0 ? "Hpf" : "Lpf") +
               ",\"line\":" + std::to_string(fit.entries[static_cast<std::size_t>(x->entry)].filter.line) +
               ",\"type\":" + JsonString(CrossoverTypeNames[x->record.Type]) + ",\"freqCode\":" +
               std::to_string(x->record.Freq) + ",\"hz\":" + EqJsonNumber(HzFromFreqCode(x->record.Freq)) +
               ",\"deviationDb\":" + EqJsonNumber(x->deviationDb) + ",\"taken\":" + (crossovers ? "true" : "false") + "}";
    }
    out += "],\"preampDb\":" + (fit.hasPreamp ? EqJsonNumber(fit.preampDb) : std::string("null"));
    out += ",\"maxDeviationDb\":" + EqJsonNumber(Deviation(fit, crossovers));
    // headroomWarning looks at the boost alone, so it stays true when the preamp has been applied,
    // while the warning on stderr is then dropped.
    out += ",\"bandErrorBeforeDb\":" + EqJsonNumber(fit.bandErrorBeforeDb) +
           ",\"bandErrorAfterDb\":" + EqJsonNumber(fit.bandErrorAfterDb) +
           ",\"largestBoostDb\":" + EqJsonNumber(fit.largestBoostDb) +
           ",\"headroomWarning\":" + (fit.largestBoostDb > kHeadroomWarnDb ? "true" : "false") +
           ",\"preampApplied\":" + JsonString(preampNote);
    // Band numbers count from 1 here as in the "band" key: changed indexes 0 and 4 are written as
    // [1,5].
    out += ",\"changedBands\":[";
    for (std::size_t i = 0; i < changed.size(); ++i)
        out += (i ? "," : "") + std::to_string(changed[i] + 1);
    out += "],\"written\":" + std::string(written ? "true" : "false") + "}\n";
    return out;
}

// ---- the filter file -------------------------------------------------------------------

int ReadFilterFile(const QString& path, const QString& fileChannel, bool follow, std::vector<TextFilter>& filters,
                   bool& hasPreamp, double& preamp)
{
    // Runs before a preset is opened or the processor is contacted, which is what makes "nothing
    // was changed" hold in the messages below. hasPreamp and preamp are set only on success.
    FilterSetText set;
    FilterTextError err;
    if (!ParseFilterSetFile(path.toStdString(), follow, set, err)) {
        // An error in an included file names both files, the included one first: "sub.txt (in
        // main.txt)". An error without a line number takes the shorter message further down.
        const QString where = err.file.empty() ? path : QStringLiteral("%1 (in %2)").arg(QString::fromStdString(err.file), path);
        if (err.line > 0)
            return Fail(ExitFile, QStringLiteral("%1:%2: %3; nothing was changed")
                                      .arg(where)
                                      .arg(err.line)
                                      .arg(QString::fromStdString(err.message)));
        return Fail(ExitFile, QStringLiteral("%1: %2; nothing was changed").arg(where, QString::fromStdString(err.message)));
    }
    const std::string wanted = fileChannel.toStdString();
    if (!wanted.empty() && std::find(set.channels.begin(), set.channels.end(), wanted) == set.channels.end())
        return Fail(ExitValue, QStringLiteral("'%1' has no 'Channel: %2' line").arg(path, fileChannel));
    // A file with no Channel line, or with just one, needs no choice. With two or more, taking all
    // the filters would mix the channels' curves, so the names are listed and the user must pick.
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
    // The preamp is taken from the set as a whole, whichever channel was chosen.
    hasPreamp = set.hasPreamp;
    preamp = set.preampDb;
    return ExitOk;
}

// Compares whole records byte by byte and returns indexes from 0. It must run before WriteChannel,
// since afterwards the old bands are gone and there is nothing left to compare with. bands must
// hold at least fit.bandCount records.
std::vector<int> ChangedBands(const FittedSet& fit, const EqBand* bands)
{
    std::vector<int> changed;
    for (int i = 0; i < fit.bandCount; ++i)
        if (std::memcmp(&fit.bands[static_cast<std::size_t>(i)], &bands[i], sizeof(EqBand)) != 0)
            changed.push_back(i);
    return changed;
}

// partnerBands is null unless Resolve found a linked pair, so partnerToo changes nothing for other
// channels. Where it is set, partnerHp and partnerLp are set too, because BindPartner fills all
// three.
void WriteChannel(const FittedSet& fit, ChannelRecords& ch, bool crossovers, bool partnerToo)
{
    WriteFittedSet(fit, ch.bands, ch.hp, ch.lp, crossovers);
    if (partnerToo && ch.partnerBands)
        WriteFittedSet(fit, ch.partnerBands, ch.partnerHp, ch.partnerLp, crossovers);
}

} // namespace

int EqWriteFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    if (QString error; !SaveWhole(path, bytes, error))
        return Fail(ExitFile, QStringLiteral("cannot write '%1': %2").arg(path, error));
    return ExitOk;
}

namespace {

// %1 stands twice in the text and one argument fills both places, so the message names the
// subcommand and points to its own help: "eq import: ... (see 'kelvoctl eq import --help')".
int Usage(const Command& c, const QString& what)
{
    return Fail(ExitUsage, QStringLiteral("%1: %2 (see 'kelvoctl %1 --help')").arg(c.name, what));
}

// ---- eq import -------------------------------------------------------------------------

int RunImport(const QStringList& args)
{
    // Whatever can be refused from the arguments or the filter text is refused before a .dia is
    // read or the processor is connected. After that the file and device branches share the fit,
    // the limit and the report through the lambdas below. They differ in order: the file branch
    // reports and then writes, the device branch sends and then reports.
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(
        "Put a filter-set text (Filter n: ON PK Fc .. Hz Gain .. dB Q ..) onto a channel's\n"
        "EQ bands: each filter on the nearest codes, bands no filter takes set to BY. Prints\n"
        "one line per filter, 'line<TAB>status<TAB>requested<TAB>applied<TAB>deviation',\n"
        "then the largest deviation in dB between the file's filters and the bands over\n"
        "20 Hz..20 kHz. OFF filters are listed, LP/HP/NO/AP and filters beyond the band\n"
        "count reported, one LP and one HP offered to the channel's crossovers (taken with\n"
        "--use-crossovers). A bad line fails the whole file: nothing is changed; a filter\n"
        "of an unknown type is listed as not taken. When the file holds more filters than\n"
        "the channel has bands, those whose absence costs least are left out; the bands'\n"
        "codes are then refined together (the error before and after is printed).\n"
        "--apply-preamp puts the file's Preamp into the channel's level (microphone level,\n"
        "output mix levels, music input gains); a fitted curve that boosts by more than\n"
        "6 dB is warned of. Include: lines are read relative to the file and only inside\n"
        "its folder unless --follow-includes.\n"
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
    const QCommandLineOption applyPreamp(QStringLiteral("apply-preamp"),
                                         QStringLiteral("Put the file's Preamp into the channel's level."));
    const QCommandLineOption follow(QStringLiteral("follow-includes"),
                                    QStringLiteral("Also read Include: files outside the file's folder."));
    p.addOptions({into, maxDev, dryRun, json, useX, fileChannel, applyPreamp, follow});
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
    // Equal means that both targets or neither were given, and either way the command is refused:
    // exactly one must be named.
    if (toFile == LinkOptionGiven(p))
        return Usage(kImport, QStringLiteral("give either --into PRESET.dia or --port/--usb"));
    // A negative bound stands for no limit, so 0 remains a valid limit that demands an exact
    // match.
    double bound = -1.0;
    if (p.isSet(maxDev)) {
        bool ok = false;
        bound = p.value(maxDev).toDouble(&ok);
        // Written as "not >=" so that NaN is refused too, since a comparison with NaN is false;
        // isfinite then refuses infinity.
        if (!ok || !(bound >= 0.0) || !std::isfinite(bound))
            return Usage(kImport, QStringLiteral("--max-deviation takes decibels >= 0, not '%1'").arg(p.value(maxDev)));
    }
    Channel channel;
    if (!ParseChannel(pos[1], channel))
        return Fail(ExitValue, QStringLiteral("eq import: '%1' is no channel with bands").arg(pos[1]));
    std::vector<TextFilter> filters;
    bool hasPreamp = false;
    double preamp = 0.0;
    if (const int rc = ReadFilterFile(pos[0], p.value(fileChannel), p.isSet(follow), filters, hasPreamp, preamp); rc != ExitOk)
        return rc;
    const bool crossovers = p.isSet(useX);
    const bool asJson = p.isSet(json);

    auto fitOnto = [&](ChannelRecords& ch) {
        // The result is held in a FittedSet of its own, which ChangedBands compares with the
        // channel's bands before WriteChannel puts it in. The preamp is copied in for the report
        // only; takePreamp uses the file's value directly.
        FittedSet fit = FitFilterSet(filters, ch.bands, ch.count, true);
        fit.hasPreamp = hasPreamp;
        fit.preampDb = preamp;
        return fit;
    };
    // Shared by the two lambdas below: empty means that the preamp has gone into no level.
    // takePreamp fills it and report reads it, so where both run, takePreamp must come first.
    std::string preampNote;
    const bool wantPreamp = p.isSet(applyPreamp) && hasPreamp;
    // Puts the preamp into the channel's level; without it, a boost beyond 6 dB is warned of.
    auto takePreamp = [&](const ChannelRecords& ch, SystemBlock* sys, bool partnerToo) {
        if (wantPreamp && !ApplyPreamp(ch, sys, preamp, partnerToo, preampNote))
            preampNote.clear();
    };
    auto report = [&](const FittedSet& fit, const ChannelRecords& ch, const std::vector<int>& changed, bool written) {
        // A preamp that has gone into a level silences this warning. The hint in brackets is added
        // only where the file has a preamp that was not applied.
        if (fit.largestBoostDb > kHeadroomWarnDb && preampNote.empty())
            std::fprintf(stderr, "eq import: warning: the fitted curve boosts by %.1f dB; leave that much headroom before "
                                 "it%s\n",
                         fit.largestBoostDb,
                         hasPreamp ? " (the file's Preamp; --apply-preamp puts it into the channel's level)" : "");
        // An empty note shows that the channel has no level only if takePreamp has run. For a file
        // it has run even on a dry run; for the processor it runs only when the bands are written,
        // hence the test.
        if (wantPreamp && preampNote.empty() && (written || toFile))
            std::fprintf(stderr, "eq import: warning: %s has no level to take the Preamp; it is not applied\n", ch.name.c_str());
        return WriteOut(asJson ? ImportJson(fit, ch, crossovers, changed, written, preampNote)
                               : ImportTable(fit, ch, crossovers, preampNote));
    };
    // Written as "not <=" so that a deviation of NaN counts as too far. With a bound of 1.5, a
    // deviation of 1.5 passes and 1.51 fails; without the option no fit is too far.
    auto tooFar = [&](const FittedSet& fit) { return bound >= 0.0 && !(Deviation(fit, crossovers) <= bound); };
    auto failTooFar = [&](const FittedSet& fit) {
        return Fail(ExitValue, QStringLiteral("eq import: the largest deviation %1 dB is above %2 dB; nothing was changed")
                                   .arg(Deviation(fit, crossovers), 0, 'f', 2)
                                   .arg(bound));
    };

    if (toFile) {
        // mf owns the decoded image that ch points into, so it must live until the image is
        // encoded at the end of this branch.
        ModeFileChannel mf;
        if (const int rc = OpenModeFileChannel(p.value(into), channel, QStringLiteral("eq import"), mf); rc != ExitOk)
            return rc;
        ChannelRecords& ch = mf.ch;
        const FittedSet fit = fitOnto(ch);
        const std::vector<int> changed = ChangedBands(fit, ch.bands);
        const bool write = !p.isSet(dryRun) && !tooFar(fit);
        takePreamp(ch, &mf.sys, true); // on the decoded copy: written only with the bands
        // The report goes out before the .dia is replaced, so if the output fails the command ends
        // with the file untouched. A fit beyond the limit is printed as well before it fails,
        // which lets the user see which filters are behind it.
        if (const int rc = report(fit, ch, changed, write); rc != ExitOk)
            return rc;
        if (tooFar(fit))
            return failTooFar(fit);
        if (!write)
            return ExitOk;
        // A file carries a linked pair's copy, so both sides get the bands.
        WriteChannel(fit, ch, crossovers, true);
        // The system block is encoded along with the image because the music input gains that
        // takePreamp may have changed are stored there.
        return EqWriteFile(mf.file.path, EncodeModeFile(mf.sys, *mf.img));
    }

    DeviceSession s(kImport, link);
    // Close keeps a failing status as it is; only ExitOk can be replaced, by ExitFile when the
    // frame log could not be written.
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    DeviceState& st = s.State();
    // Declared outside the locked block because the write and the report come later. The pointers
    // in ch lead into st.Image, so its records are touched only under ImageLock; the report after
    // closing reads just the names.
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
        // ActiveOutputGroup counts from 1 and ch.group from 0, so Outputs[2][0] passes only when
        // it returns 3. Input channels keep group -1 and skip the test.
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
    // On a dry run or a fit beyond the limit the link is closed before anything is printed, and a
    // frame log that could not be written ends the command without a report. The preamp is not
    // tried on this path, so its note stays empty.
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
        // No send call follows: this edits the shared image and system block, and Settle below
        // serves the link until the changes have been sent and answered. Bands and preamp go in
        // under one lock, so no other holder of it sees the first without the second.
        WriteChannel(fit, ch, crossovers, false);
        takePreamp(ch, &st.System, false);
    }
    s.SetStep("sending the bands");
    // Settle runs first and its status passes through Close, so the link and the log are closed
    // after a failure too. The report comes only when both succeed, so "written" is printed as
    // true only once the processor has answered.
    if (const int rc = s.Close(s.Settle(QStringLiteral("taking the bands"))); rc != ExitOk)
        return rc;
    return report(fit, ch, changed, true);
}

// ---- eq export -------------------------------------------------------------------------

std::string ExportJson(const ChannelRecords& ch, const std::string& text)
{
    // The bands come in channel order, including those of type BY, and "text" carries the same
    // filter-set text that the plain output prints.
    std::string out = "{\"channel\":" + JsonString(ch.name) + ",\"bands\":[";
    for (int i = 0; i < ch.count; ++i)
        out += (i ? ",\n" : "\n") + EqBandJson(ch.bands[i]);
    out += "],\"text\":" + JsonString(text) + "}\n";
    return out;
}

int RunExport(const QStringList& args)
{
    // Gets a whole image, from the file or from the processor, and hands it to exportFrom, so both
    // sources go through the same lookup and output.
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
    // With a link option there is no file argument, so one positional is expected instead of two,
    // and pos.last() is the channel in both cases.
    if (pos.size() != (device ? 1 : 2))
        return Usage(kExport, device ? QStringLiteral("with --port or --usb, needs only the channel")
                                     : QStringLiteral("needs a .dia file and a channel"));
    Channel channel;
    if (!ParseChannel(pos.last(), channel))
        return Fail(ExitValue, QStringLiteral("eq export: '%1' is no channel with bands").arg(pos.last()));

    // The image is not const because Resolve hands out writable pointers into it; nothing here
    // writes through them.
    auto exportFrom = [&](ParamImage& img) {
        ChannelRecords ch;
        QString error;
        if (!Resolve(img, channel, ch, error))
            return Fail(ExitValue, QStringLiteral("eq export: %1").arg(error));
        // The text gets the name of the channel resolved, not the one asked for: MusicR with
        // MusicSync on is exported as MusicL.
        const std::string text = FilterSetTextFromBands(ch.bands, ch.count, ch.name);
        return WriteOut(p.isSet(json) ? ExportJson(ch, text) : text);
    };

    if (!device) {
        PresetFile file;
        if (const int rc = ReadPreset(pos[0], file); rc != ExitOk)
            return rc;
        if (file.kind != PresetKind::Mode)
            return Fail(ExitFile, QStringLiteral("'%1' is a bank file; eq export reads a mode file (.dia)").arg(file.path));
        // DecodeModeFile fills a system block as well as the image; the export reads only the
        // image.
        SystemBlock sys{};
        auto img = std::make_unique<ParamImage>();
        DecodeModeFile(file.bytes, sys, *img);
        return exportFrom(*img);
    }
    DeviceSession s(kExport, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    // The image is copied under the lock and the link closed before the text is built, so the
    // output shows one consistent state and the connection is not held open while it is printed.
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
    // args[0] is the command word itself. mid(1) drops it, so "import" moves into first place,
    // where the handler's parser expects a command name and not an argument.
    if (args.size() >= 2 && args[1] == QLatin1String("import"))
        return RunImport(args.mid(1));
    if (args.size() >= 2 && args[1] == QLatin1String("export"))
        return RunExport(args.mid(1));
    if (args.size() >= 2 && args[1] == QLatin1String("fit"))
        return RunEqFit(args.mid(1));
    // Only a help option directly after "eq" gets here; "eq import --help" has already gone to
    // RunImport.
    if (args.size() >= 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")))
        return WriteOut(std::string("Usage: kelvoctl eq import ") + kImport.synopsis + "\n       kelvoctl eq export " +
                        kExport.synopsis + "\n       kelvoctl eq fit MEASUREMENT.txt CHANNEL (--into PRESET.dia | --port NAME | --usb PATH)\n"
                        "Run 'kelvoctl eq import --help', 'eq export --help' or 'eq fit --help' for more.\n");
    // Also reached by "eq" alone, since each test above needs at least two arguments.
    return Usage(kEq, QStringLiteral("needs 'import', 'export' or 'fit'"));
}

} // namespace

// One entry covers all three subcommands, because RunEq picks among them by the second word.
std::vector<Command> EqCommands() { return {kEq}; }

// out.ch points into *out.img, so out must be kept for as long as the records are used. After a
// failure it may be partly filled, with the file read but no channel bound, so a caller should go
// by the status alone.
int OpenModeFileChannel(const QString& path, const Channel& channel, const QString& command, ModeFileChannel& out)
{
    if (const int rc = ReadPreset(path, out.file); rc != ExitOk)
        return rc;
    if (out.file.kind != PresetKind::Mode)
        return Fail(ExitFile, QStringLiteral("'%1' is a bank file; --into takes a mode file (.dia)").arg(out.file.path));
    out.img = std::make_unique<ParamImage>();
    DecodeModeFile(out.file.bytes, out.sys, *out.img);
    QString error;
    // The caller's command name leads the message, because Resolve gives only the reason.
    if (!Resolve(*out.img, channel, out.ch, error))
        return Fail(ExitValue, QStringLiteral("%1: %2").arg(command, error));
    return ExitOk;
}

} // namespace kelvoctl

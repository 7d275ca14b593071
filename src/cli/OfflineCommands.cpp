// Commands that need no processor: show and diff preset files, print filter curves.
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/Cli.h"
#include "cli/Compare.h"
#include "cli/DeviceSession.h"
#include "store/CliFiles.h"
#include "dsp/ChannelCurve.h"
#include "dsp/FilterMath.h"
#include "model/Codecs.h"
#include "model/FieldCaptions.h"
#include "model/FieldRegistry.h"
#include "model/ImageOps.h"
#include "model/PresetDiff.h"
#include "model/Presets.h"
#include "model/Records.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

const char* KindName(PresetKind k) { return k == PresetKind::Mode ? "a mode file (.dia)" : "a bank file (.dat)"; }

std::span<const std::uint8_t> RecordOf(const PresetFile& file, const FileField& f)
{
    return std::span<const std::uint8_t>(file.bytes).subspan(f.recordOffset);
}

std::string CodeText(const FileField& f, std::span<const std::uint8_t> record)
{
    int code = 0;
    return ReadCode(*f.def, record, code) ? std::to_string(code) : std::string("-");
}

// {"code": .., "text": ..} members; code only for number fields.
std::string JsonValue(const FileField& f, std::span<const std::uint8_t> record, bool secrets)
{
    std::string s;
    int code = 0;
    if (ReadCode(*f.def, record, code))
        s += "\"code\":" + std::to_string(code) + ",";
    s += "\"text\":" + JsonString(FormatField(*f.def, record, secrets));
    return s;
}

std::string JsonHead(const FileField& f)
{
    return "{\"field\":" + JsonString(f.name) + ",\"offset\":" + std::to_string(f.FileOffset()) +
           ",\"size\":" + std::to_string(f.def->size);
}

// ---- show ------------------------------------------------------------------------------

int RunShow(const QStringList& args);
int RunDiff(const QStringList& args);
int RunResponse(const QStringList& args);

const Command kShow = {"show", "FILE [FIELD...] [--json] [--show-secrets]",
                       "every field of a .dia or .dat file with its code and shown value", RunShow};
const Command kDiff = {"diff", "A B | FILE --port NAME | FILE --usb PATH [--json] [--show-secrets] [--all] [--captions [--lang zh|en]]",
                       "the fields that differ between two files of one kind, or between a file and the processor",
                       RunDiff};
const Command kResponse = {"response", "--band TYPE FREQ Q GAIN | --crossover KIND TYPE FREQ | FILE VIEW",
                           "420 lines 'hz<TAB>db' of a band, a crossover or a channel of a preset", RunResponse};

const QCommandLineOption kJson(QStringLiteral("json"), QStringLiteral("Print one JSON array of objects."));
const QCommandLineOption kSecrets(QStringLiteral("show-secrets"), QStringLiteral("Print passwords as their characters."));
const QCommandLineOption kAll(QStringLiteral("all"), QStringLiteral("Also compare ImageSum, reserved and spare bytes."));
const QCommandLineOption kCaptions(QStringLiteral("captions"),
                                   QStringLiteral("Name the fields by page and caption, as the console shows them."));
const QCommandLineOption kLang(QStringLiteral("lang"), QStringLiteral("zh or en for --captions (default: the system's language)."),
                               QStringLiteral("LANG"));

int RunShow(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Print every field of a preset file: name, code and shown value. A mode file (.dia)\n"
        "names image fields bare and system fields System.*; a bank file (.dat) names\n"
        "StoredSystem.*, Mode[1..21].* and StoredModesValid. FIELD limits the output to\n"
        "a field or a record of fields (for example MusicL.Eq[3] or Mode[2].Mic1)."));
    p.addOption(kJson);
    p.addOption(kSecrets);
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a .dia or .dat file"));
    p.addPositionalArgument(QStringLiteral("FIELD"), QStringLiteral("fields to show (all when none)"), QStringLiteral("[FIELD...]"));
    int status = ExitOk;
    if (!ParseCommandLine(p, kShow, args, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.isEmpty())
        return Fail(ExitUsage, QStringLiteral("show: no file given (see 'kelvoctl show --help')"));

    PresetFile file;
    if (const int rc = ReadPreset(pos.first(), file); rc != ExitOk)
        return rc;
    const bool json = p.isSet(kJson);
    const bool secrets = p.isSet(kSecrets);
    const std::vector<FileField>& fields = PresetFileFields(file.kind);

    std::vector<std::string> filters;
    for (const QString& q : pos.mid(1)) {
        const std::string filter = q.toStdString();
        bool found = false;
        for (const FileField& f : fields)
            if ((found = FieldMatches(f.name, filter)))
                break;
        if (!found)
            return Fail(ExitValue, QStringLiteral("unknown field '%1' in %2").arg(q, KindName(file.kind)));
        filters.push_back(filter);
    }

    std::string out = json ? "[\n" : "";
    bool first = true;
    for (const FileField& f : fields) {
        if (!filters.empty()) {
            bool wanted = false;
            for (const std::string& filter : filters)
                wanted = wanted || FieldMatches(f.name, filter);
            if (!wanted)
                continue;
        }
        const auto record = RecordOf(file, f);
        if (json) {
            out += first ? "" : ",\n";
            out += JsonHead(f) + "," + JsonValue(f, record, secrets) + "}";
        } else {
            out += f.name + "\t" + CodeText(f, record) + "\t" + FormatField(*f.def, record, secrets) + "\n";
        }
        first = false;
    }
    if (json)
        out += first ? "]\n" : "\n]\n";
    return WriteOut(out);
}

// ---- diff ------------------------------------------------------------------------------

int RunDiff(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Print the fields whose codes or bytes differ between two preset files of one kind,\n"
        "named as by 'kelvoctl show'. Prints nothing when the files agree. With one file\n"
        "and --port or --usb, the processor's settings are read back and compared with\n"
        "the file (A the file, B the processor). ImageSum, reserved and spare bytes are\n"
        "left out unless --all is given. Exit status 0 when they agree, 1 when fields\n"
        "differ, 2 when the processor failed, 3 for a file that cannot be read."));
    p.addOption(kJson);
    p.addOption(kSecrets);
    p.addOption(kAll);
    p.addOption(kCaptions);
    p.addOption(kLang);
    AddLinkOptions(p);
    p.addPositionalArgument(QStringLiteral("A"), QStringLiteral("the first file"));
    p.addPositionalArgument(QStringLiteral("B"), QStringLiteral("the second file, or none to compare with the processor"),
                            QStringLiteral("[B]"));
    int status = ExitOk;
    if (!ParseCommandLine(p, kDiff, args, status))
        return status;
    DiffOptions options{p.isSet(kJson), p.isSet(kSecrets), p.isSet(kAll)};
    int chinese = 0;
    if (!ChosenLanguage(p, kLang, chinese))
        return Fail(ExitUsage, QStringLiteral("diff: --lang takes zh or en, not '%1'").arg(p.value(kLang)));
    if (p.isSet(kCaptions))
        options.captions = chinese;
    const QStringList pos = p.positionalArguments();
    if (pos.size() == 1 && LinkOptionGiven(p))
        return DeviceDiff(p, kDiff, pos.first(), options);
    if (pos.size() != 2 || LinkOptionGiven(p))
        return Fail(ExitUsage, QStringLiteral("diff: needs two files, or one file and --port or --usb (see 'kelvoctl diff --help')"));

    PresetFile a, b;
    if (const int rc = ReadPreset(pos[0], a); rc != ExitOk)
        return rc;
    if (const int rc = ReadPreset(pos[1], b); rc != ExitOk)
        return rc;
    if (a.kind != b.kind)
        return Fail(ExitFile, QStringLiteral("'%1' is %2 and '%3' %4; diff compares files of one kind")
                                  .arg(a.path, KindName(a.kind), b.path, KindName(b.kind)));
    if (const int rc = WriteOut(DiffText(a.kind, a.bytes, b.bytes, options)); rc != ExitOk)
        return rc;
    return DiffStatus(a.kind, a.bytes, b.bytes, options);
}

} // namespace

int DiffStatus(PresetKind kind, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, DiffOptions o)
{
    return DifferingFields(kind, a, b, o.all).empty() ? ExitOk : ExitDiffers;
}

std::string DiffText(PresetKind kind, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, DiffOptions o)
{
    std::string out = o.json ? "[\n" : "";
    bool first = true;
    for (const FileField* pf : DifferingFields(kind, a, b, o.all)) {
        const FileField& f = *pf;
        const auto ra = a.subspan(f.recordOffset);
        const auto rb = b.subspan(f.recordOffset);
        const bool zh = o.captions == 1;
        // A bank's fields sit in a stored mode: its name goes in front of the caption.
        const std::string record = f.name.size() > f.def->name.size() ? f.name.substr(0, f.name.find('.')) + " " : "";
        const Words caption = LongCaption(*f.def);
        const std::string words = record + PlaceOf(f.def->name).page.In(zh) + " / " + caption.In(zh);
        if (o.json) {
            out += first ? "" : ",\n";
            out += JsonHead(f);
            if (o.captions >= 0)
                out += ",\"page\":" + JsonString(PlaceOf(f.def->name).page.In(zh)) + ",\"caption\":" + JsonString(caption.In(zh));
            out += ",\"a\":{" + JsonValue(f, ra, o.secrets) + "},\"b\":{" + JsonValue(f, rb, o.secrets) + "}}";
        } else if (o.captions >= 0) {
            out += words + "\t" + FormatField(*f.def, ra, o.secrets) + "\t" + FormatField(*f.def, rb, o.secrets) + "\n";
        } else {
            auto side = [&](std::span<const std::uint8_t> r) {
                const std::string text = FormatField(*f.def, r, o.secrets);
                int code = 0;
                return ReadCode(*f.def, r, code) ? std::to_string(code) + " (" + text + ")" : text;
            };
            out += f.name + "\t" + side(ra) + "\t" + side(rb) + "\n";
        }
        first = false;
    }
    if (o.json)
        out += first ? "]\n" : "\n]\n";
    return out;
}

namespace {

// ---- response --------------------------------------------------------------------------

int PrintCurve(const DbArray& db)
{
    std::string out;
    out.reserve(kGridPoints * 32);
    char line[96];
    for (int g = 0; g < kGridPoints; ++g) {
        std::snprintf(line, sizeof line, "%.6f\t%.6f\n", FrequencyGrid[static_cast<std::size_t>(g)],
                      db[static_cast<std::size_t>(g)]);
        out += line;
    }
    return WriteOut(out);
}

// The range a code may take, from the field that holds it.
const FieldDef& RangeOf(const char* field)
{
    FieldRef ref;
    LookupField(field, ref);
    return *ref.def;
}

bool Code(const QString& text, const char* what, int min, int max, int& code, int& status)
{
    if (ParseCode(text, min, max, code))
        return true;
    status = Fail(ExitValue, QStringLiteral("response: %1 '%2' is not a code %3..%4").arg(what, text).arg(min).arg(max));
    return false;
}

bool FieldCode(const QString& text, const char* what, const char* field, int& code, int& status)
{
    const FieldDef& f = RangeOf(field);
    return Code(text, what, f.minCode, f.maxCode, code, status);
}

// The image a preset puts into the console when it is loaded: the bank's current mode
// (0 counting as mode 1), with the link copies applied as an import applies them.
int PresetImage(const PresetFile& file, ParamImage& img)
{
    if (file.kind == PresetKind::Mode) {
        SystemBlock sys;
        DecodeModeFile(file.bytes, sys, img);
    } else {
        const auto bank = std::make_unique<ModeBank>(); // 57 kB: not on the stack
        DecodeBankFile(file.bytes, *bank);
        const int mode = bank->StoredSystemBlock.CurrentMode == 0 ? 1 : bank->StoredSystemBlock.CurrentMode;
        if (mode > kStoredModeCount)
            return Fail(ExitValue, QStringLiteral("response: '%1' has current mode %2, which is no stored mode (1..%3)")
                                       .arg(file.path)
                                       .arg(mode)
                                       .arg(kStoredModeCount));
        img = bank->StoredModes[mode - 1];
    }
    ApplyLinksToImage(img);
    return ExitOk;
}

int RunResponse(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Print a magnitude response on the 420-point grid, one 'hz<TAB>db' line per point:\n"
        "  --band TYPE FREQ Q GAIN     one EQ band (type 0..3, frequency code 0..361,\n"
        "                              Q code 0..100, gain code 0..180)\n"
        "  --crossover KIND TYPE FREQ  one crossover (kind 0 high-pass, 1 low-pass,\n"
        "                              type 0..12, frequency code 0..361)\n"
        "  FILE VIEW                   the summed curve of curve view 0..17 of a preset's\n"
        "                              image (a bank file: its current mode), link copies applied"));
    const QCommandLineOption band(QStringLiteral("band"), QStringLiteral("The arguments are TYPE FREQ Q GAIN of an EQ band."));
    const QCommandLineOption crossover(QStringLiteral("crossover"),
                                       QStringLiteral("The arguments are KIND TYPE FREQ of a crossover."));
    p.addOption(band);
    p.addOption(crossover);
    p.addPositionalArgument(QStringLiteral("ARGS"), QStringLiteral("codes, or FILE VIEW"), QStringLiteral("ARGS..."));
    int status = ExitOk;
    if (!ParseCommandLine(p, kResponse, args, status))
        return status;
    const QStringList pos = p.positionalArguments();
    const auto usage = [](const char* what) {
        return Fail(ExitUsage, QStringLiteral("response: %1 (see 'kelvoctl response --help')").arg(what));
    };
    if (p.isSet(band) && p.isSet(crossover))
        return usage("--band and --crossover exclude each other");

    DbArray db{};
    if (p.isSet(band)) {
        if (pos.size() != 4)
            return usage("--band takes TYPE FREQ Q GAIN");
        int type = 0, freq = 0, q = 0, gain = 0;
        if (!FieldCode(pos[0], "TYPE", "MusicL.Eq[0].Type", type, status) ||
            !FieldCode(pos[1], "FREQ", "MusicL.Eq[0].Freq", freq, status) ||
            !FieldCode(pos[2], "Q", "MusicL.Eq[0].Q", q, status) ||
            !FieldCode(pos[3], "GAIN", "MusicL.Eq[0].Gain", gain, status))
            return status;
        EqBand b{};
        b.Type = static_cast<u8>(type);
        b.Freq = static_cast<std::uint16_t>(freq);
        b.Q = static_cast<u8>(q);
        b.Gain = static_cast<u8>(gain);
        BandResponse(b, db);
        return PrintCurve(db);
    }
    if (p.isSet(crossover)) {
        if (pos.size() != 3)
            return usage("--crossover takes KIND TYPE FREQ");
        int kind = 0, type = 0, freq = 0;
        if (!Code(pos[0], "KIND", 0, 1, kind, status) || !FieldCode(pos[1], "TYPE", "MusicL.Hpf.Type", type, status) ||
            !FieldCode(pos[2], "FREQ", "MusicL.Hpf.Freq", freq, status))
            return status;
        CrossoverFilter x{};
        x.Kind = static_cast<u8>(kind);
        x.Type = static_cast<u8>(type);
        x.Freq = static_cast<std::uint16_t>(freq);
        CrossoverResponse(x, db);
        return PrintCurve(db);
    }
    if (pos.size() != 2)
        return usage("give --band, --crossover or FILE VIEW");
    PresetFile file;
    if (const int rc = ReadPreset(pos[0], file); rc != ExitOk)
        return rc;
    int view = 0;
    if (!Code(pos[1], "VIEW", 0, kViewCount - 1, view, status))
        return status;
    ParamImage img{};
    if (const int rc = PresetImage(file, img); rc != ExitOk)
        return rc;
    if (!ViewResponse(img, view, db))
        return Fail(ExitValue, QStringLiteral("response: view %1 shows an output group, but the image's OutputMode %2 names none")
                                   .arg(view)
                                   .arg(img.OutputMode));
    return PrintCurve(db);
}

} // namespace

std::vector<Command> OfflineCommands() { return {kShow, kDiff, kResponse}; }

// The kind follows the size: a file is exactly one of the two layouts or it is refused.
int ReadPreset(const QString& path, PresetFile& out)
{
    std::error_code ec;
    const std::filesystem::path native = NativePath(path);
    const std::filesystem::file_status info = std::filesystem::status(native, ec);
    if (info.type() == std::filesystem::file_type::not_found)
        return Fail(ExitFile, QStringLiteral("cannot read '%1': no such file").arg(path));
    if (info.type() != std::filesystem::file_type::regular)
        return Fail(ExitFile, QStringLiteral("cannot read '%1': not a file").arg(path));
    const auto size = static_cast<qint64>(std::filesystem::file_size(native, ec));
    if (ec)
        return Fail(ExitFile, QStringLiteral("cannot read '%1': %2").arg(path, QString::fromStdString(ec.message())));
    if (size != static_cast<qint64>(kDiaSize) && size != static_cast<qint64>(kDatSize))
        return Fail(ExitFile, QStringLiteral("'%1' has %2 bytes; a mode file (.dia) has %3 and a bank file (.dat) %4")
                                  .arg(path)
                                  .arg(size)
                                  .arg(kDiaSize)
                                  .arg(kDatSize));
    QFile f;
    QString error;
    if (!OpenRead(f, path, error))
        return Fail(ExitFile, QStringLiteral("cannot read '%1': %2").arg(path, error));
    const QByteArray data = f.readAll();
    if (data.size() != size) // changed under us, or a read error
        return Fail(ExitFile, QStringLiteral("cannot read '%1': read %2 of %3 bytes").arg(path).arg(data.size()).arg(size));
    out.path = path;
    out.kind = size == static_cast<qint64>(kDiaSize) ? PresetKind::Mode : PresetKind::Bank;
    out.bytes.assign(data.begin(), data.end());
    return ExitOk;
}

} // namespace kelvoctl

#include "model/FieldRegistry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/FieldCaptions.h"
#include "model/Records.h"

namespace kelvo {

namespace {


constexpr std::array<std::string_view, 2> kOffOn = {"OFF", "ON"};
constexpr std::array<std::string_view, 2> kPhase = {"normal", "inverted"};
constexpr std::array<std::string_view, 2> kKind = {"high-pass", "low-pass"};
constexpr std::array<std::string_view, 5> kFeedback = {"OFF", "FB.EX1", "FB.EX2", "FB.EX3", "FB.EX4"};
constexpr std::array<std::string_view, 4> kScene = {"Auto", "Sing", "Disco", "Decode"};
constexpr std::array<std::string_view, 9> kInput = {"Auto",  "VOD",   "BGM",   "COAX", "OPTI",
                                                    "HDMI1", "HDMI2", "HDMI3", "ARC"};
constexpr std::array<std::string_view, 2> kSensitivity = {"L", "H"};
constexpr std::array<std::string_view, 2> kIrRemote = {"Disable", "Enable"};

// Display rules, named after the label kinds of the pages.
Display Lin(int scale = 1, int offset = 0, std::string_view unit = {}, int divisor = 1)
{
    Display d;
    d.scale = scale;
    d.offset = offset;
    d.unit = unit;
    d.divisor = divisor;
    return d;
}
Display OffAtMin(int offset, std::string_view unit)
{
    Display d = Lin(1, offset, unit);
    d.rule = ShowRule::OffAtMin;
    return d;
}
Display Real(double scale, double offset, std::string_view unit)
{
    Display d;
    d.rule = ShowRule::Real;
    d.realScale = scale;
    d.realOffset = offset;
    d.unit = unit;
    d.decimals = 1;
    return d;
}
Display Rule(ShowRule r)
{
    Display d;
    d.rule = r;
    // As the band strips and the delay labels show them.
    d.decimals = r == ShowRule::Q ? 3 : r == ShowRule::Gain || r == ShowRule::Delay ? 1 : 0;
    return d;
}
template <std::size_t N>
Display Tab(const std::array<std::string_view, N>& table, std::string_view unit = {})
{
    Display d;
    d.rule = ShowRule::Table;
    d.table = table;
    d.unit = unit;
    return d;
}

std::string Idx(std::string_view name, int i)
{
    std::string s(name);
    s += '[';
    s += std::to_string(i);
    s += ']';
    return s;
}

class Builder {
public:
    explicit Builder(std::vector<FieldDef>& out) : out_(out) {}

    void Num(std::string name, std::size_t off, std::size_t size, int min, int max, Display d,
             std::uint8_t mask = 0xFF)
    {
        FieldDef f;
        f.name = std::move(name);
        f.offset = static_cast<std::uint32_t>(off);
        f.size = static_cast<std::uint32_t>(size);
        f.mask = mask;
        f.kind = FieldKind::Number;
        f.minCode = min;
        f.maxCode = max;
        f.display = d;
        out_.push_back(std::move(f));
    }
    void U8(const std::string& name, std::size_t off, int min, int max, Display d) { Num(name, off, 1, min, max, d); }
    void Word(const std::string& name, std::size_t off, int min, int max, Display d) { Num(name, off, 2, min, max, d); }
    // A field a control edits: its codes are the control's.
    void U8(const std::string& name, std::size_t off, CodeRange r, Display d) { Ranged(name, off, 1, r, d); }
    void Word(const std::string& name, std::size_t off, CodeRange r, Display d) { Ranged(name, off, 2, r, d); }
    void Ranged(const std::string& name, std::size_t off, std::size_t size, CodeRange r, Display d)
    {
        Num(name, off, size, r.min, r.max, d);
        out_.back().step = r.step;
    }

    void Chars(std::string name, std::size_t off, std::size_t size, FieldKind kind)
    {
        FieldDef f;
        f.name = std::move(name);
        f.offset = static_cast<std::uint32_t>(off);
        f.size = static_cast<std::uint32_t>(size);
        f.kind = kind;
        f.display = Rule(kind == FieldKind::Text ? ShowRule::Text : kind == FieldKind::Secret ? ShowRule::Secret : ShowRule::Raw);
        out_.push_back(std::move(f));
    }

    FieldDef& Last() { return out_.back(); }

private:
    std::vector<FieldDef>& out_;
};

// ---- sub-records ------------------------------------------------------------------

void AddEqBand(Builder& b, const std::string& p, std::size_t base, int gainMin = limit::Gain.min)
{
    b.Word(p + ".Freq", base + offsetof(EqBand, Freq), limit::Frequency, Rule(ShowRule::Frequency));
    b.U8(p + ".Gain", base + offsetof(EqBand, Gain), gainMin, limit::Gain.max, Rule(ShowRule::Gain));
    b.U8(p + ".Q", base + offsetof(EqBand, Q), limit::Q, Rule(ShowRule::Q));
    b.U8(p + ".Type", base + offsetof(EqBand, Type), 0, static_cast<int>(BandTypeNames.size()) - 1, Tab(BandTypeNames));
}

void AddEqBands(Builder& b, const std::string& p, std::size_t base, int count)
{
    for (int i = 0; i < count; ++i)
        AddEqBand(b, Idx(p, i), base + static_cast<std::size_t>(i) * sizeof(EqBand));
}

// kind: the slot's fixed Kind byte (0 high-pass, 1 low-pass); the slot never changes it.
void AddCrossover(Builder& b, const std::string& p, std::size_t base, int kind)
{
    b.U8(p + ".Kind", base + offsetof(CrossoverFilter, Kind), kind, kind, Tab(kKind));
    b.Word(p + ".Freq", base + offsetof(CrossoverFilter, Freq), limit::Frequency, Rule(ShowRule::Frequency));
    b.U8(p + ".Type", base + offsetof(CrossoverFilter, Type), 0, static_cast<int>(CrossoverTypeNames.size()) - 1,
         Tab(CrossoverTypeNames));
}

void AddCompressor(Builder& b, const std::string& p, std::size_t base, std::string_view thresholdUnit)
{
    b.U8(p + ".Threshold", base + offsetof(Compressor, Threshold), limit::CompThreshold, Lin(1, 22, thresholdUnit));
    b.U8(p + ".Attack", base + offsetof(Compressor, Attack), limit::Attack, Tab(AttackTable, "ms"));
    b.U8(p + ".Release", base + offsetof(Compressor, Release), limit::Release, Tab(ReleaseTable));
    b.U8(p + ".Ratio", base + offsetof(Compressor, Ratio), limit::Ratio, Tab(RatioTable));
}

void AddGate(Builder& b, const std::string& p, std::size_t base)
{
    b.U8(p + ".Threshold", base + offsetof(NoiseGate, Threshold), limit::GateThreshold, OffAtMin(78, "dBV"));
    b.U8(p + ".Attack", base + offsetof(NoiseGate, Attack), limit::Attack, Tab(AttackTable, "ms"));
    b.U8(p + ".Release", base + offsetof(NoiseGate, Release), limit::Release, Tab(ReleaseTable));
}

void AddExciter(Builder& b, const std::string& p, std::size_t base)
{
    b.Word(p + ".Freq", base + offsetof(Exciter, Freq), limit::Frequency, Rule(ShowRule::Frequency));
    b.U8(p + ".Harmonic", base + offsetof(Exciter, Harmonic), limit::ExciterDigit, Lin());
    b.U8(p + ".Timbre", base + offsetof(Exciter, Timbre), limit::ExciterDigit, Lin());
}

void AddDynEqBand(Builder& b, const std::string& p, std::size_t base)
{
    b.Word(p + ".Freq", base + offsetof(DynEqBand, Freq), limit::Frequency, Rule(ShowRule::Frequency));
    b.U8(p + ".Gain", base + offsetof(DynEqBand, Gain), limit::DynEqGain, Rule(ShowRule::Gain));
    b.U8(p + ".Q", base + offsetof(DynEqBand, Q), limit::Q, Rule(ShowRule::Q));
    b.U8(p + ".Type", base + offsetof(DynEqBand, Type), 0, static_cast<int>(BandTypeNames.size()) - 1, Tab(BandTypeNames));
    b.U8(p + ".Threshold", base + offsetof(DynEqBand, Threshold), limit::DynEqThreshold, Lin(1, 48, "dBV"));
    b.U8(p + ".Attack", base + offsetof(DynEqBand, Attack), limit::Attack, Tab(AttackTable, "ms"));
    b.U8(p + ".Release", base + offsetof(DynEqBand, Release), limit::Release, Tab(ReleaseTable));
    b.U8(p + ".Ratio", base + offsetof(DynEqBand, Ratio), limit::Ratio, Tab(RatioTable));
    // No page edits it and its meaning is unknown: any byte is carried.
    b.U8(p + ".Enable", base + offsetof(DynEqBand, Enable), 0, 255, Lin());
}

// The fields EchoBlock and ReverbBlock share (offsets 0..47).
template <typename Block>
void AddEffectCommon(Builder& b, const std::string& p, std::size_t base)
{
    AddEqBands(b, p + ".Eq", base + offsetof(Block, Eq), 7);
    b.U8(p + ".EqBypass", base + offsetof(Block, EqBypass), 0, 1, Tab(kOffOn));
    b.U8(p + ".WetLevel", base + offsetof(Block, WetLevel), limit::EffectLevel, Lin(1, 0, "%"));
    b.U8(p + ".WetPhase", base + offsetof(Block, WetPhase), 0, 1, Tab(kPhase));
    b.U8(p + ".DryLevel", base + offsetof(Block, DryLevel), limit::EffectLevel, Lin(1, 0, "%"));
    b.U8(p + ".DryPhase", base + offsetof(Block, DryPhase), 0, 1, Tab(kPhase));
    AddCrossover(b, p + ".Hpf", base + offsetof(Block, Hpf), 0);
    AddCrossover(b, p + ".Lpf", base + offsetof(Block, Lpf), 1);
}

// The delay words hold slider position x factor; the pages show position x step.
void AddEcho(Builder& b, const std::string& p, std::size_t base)
{
    AddEffectCommon<EchoBlock>(b, p, base);
    b.Word(p + ".PreDelay", base + offsetof(EchoBlock, PreDelay), limit::EchoPreDelay, Lin(1, 0, "ms", 10));
    b.Word(p + ".RightPreDelay", base + offsetof(EchoBlock, RightPreDelay), limit::EchoRightPreDelay, Lin(1, 0, "%"));
    b.Word(p + ".Delay", base + offsetof(EchoBlock, Delay), limit::EchoDelay, Lin(2, 0, "ms", 20));
    b.Word(p + ".RightDelay", base + offsetof(EchoBlock, RightDelay), limit::EchoRightDelay, Lin(1, 50, "%"));
    b.U8(p + ".Repeat", base + offsetof(EchoBlock, Repeat), limit::EchoRepeat, Lin(1, 0, "%"));
}

void AddReverb(Builder& b, const std::string& p, std::size_t base)
{
    AddEffectCommon<ReverbBlock>(b, p, base);
    b.Word(p + ".PreDelay", base + offsetof(ReverbBlock, PreDelay), limit::ReverbPreDelay, Lin(2, 0, "ms", 20));
    b.Word(p + ".Time", base + offsetof(ReverbBlock, Time), limit::ReverbTime, Lin(50, 0, "ms", 500));
}

void AddMic(Builder& b, const std::string& p, std::size_t base)
{
    b.U8(p + ".Level", base + offsetof(MicChannel, Level), limit::MicLevel, Real(0.5, 10.0, "dB"));
    b.U8(p + ".Feedback", base + offsetof(MicChannel, Feedback), 0, 4, Tab(kFeedback));
    AddCompressor(b, p + ".Comp", base + offsetof(MicChannel, Comp), "dBV");
    AddGate(b, p + ".Gate", base + offsetof(MicChannel, Gate));
    AddCrossover(b, p + ".Hpf", base + offsetof(MicChannel, Hpf), 0);
    AddCrossover(b, p + ".Lpf", base + offsetof(MicChannel, Lpf), 1);
    AddEqBands(b, p + ".Eq", base + offsetof(MicChannel, Eq), 20);
    b.U8(p + ".EqBypass", base + offsetof(MicChannel, EqBypass), 0, 1, Tab(kOffOn));
    AddEqBands(b, p + ".EqExtra", base + offsetof(MicChannel, EqExtra), 5);
    b.U8(p + ".EqExtraBypass", base + offsetof(MicChannel, EqExtraBypass), 0, 1, Tab(kOffOn));
    AddExciter(b, p + ".LowExciter", base + offsetof(MicChannel, LowExciter));
    AddExciter(b, p + ".HighExciter", base + offsetof(MicChannel, HighExciter));
    b.Chars(p + ".Reserved", base + offsetof(MicChannel, Reserved), sizeof(MicChannel::Reserved), FieldKind::Raw);
}

void AddMusic(Builder& b, const std::string& p, std::size_t base)
{
    AddCompressor(b, p + ".Comp", base + offsetof(MusicChannel, Comp), "dBV");
    AddGate(b, p + ".Gate", base + offsetof(MusicChannel, Gate));
    AddCrossover(b, p + ".Hpf", base + offsetof(MusicChannel, Hpf), 0);
    AddCrossover(b, p + ".Lpf", base + offsetof(MusicChannel, Lpf), 1);
    AddEqBands(b, p + ".Eq", base + offsetof(MusicChannel, Eq), 15);
    b.U8(p + ".EqBypass", base + offsetof(MusicChannel, EqBypass), 0, 1, Tab(kOffOn));
    AddEqBands(b, p + ".EqExtra", base + offsetof(MusicChannel, EqExtra), 5);
    b.U8(p + ".EqExtraBypass", base + offsetof(MusicChannel, EqExtraBypass), 0, 1, Tab(kOffOn));
    AddCrossover(b, p + ".MainHpf", base + offsetof(MusicChannel, MainHpf), 0);
    for (int i = 0; i < 3; ++i)
        AddDynEqBand(b, Idx(p + ".DynEq", i), base + offsetof(MusicChannel, DynEq) + static_cast<std::size_t>(i) * sizeof(DynEqBand));
    AddExciter(b, p + ".LowExciter", base + offsetof(MusicChannel, LowExciter));
    AddExciter(b, p + ".HighExciter", base + offsetof(MusicChannel, HighExciter));
    b.Chars(p + ".Reserved", base + offsetof(MusicChannel, Reserved), sizeof(MusicChannel::Reserved), FieldKind::Raw);
}

void AddOutput(Builder& b, const std::string& p, std::size_t base)
{
    b.U8(p + ".Mute", base + offsetof(OutputChannel, Mute), 0, 1, Tab(kOffOn));
    for (int s = 0; s < 5; ++s) {
        const std::string m = Idx(p + ".Mix", s);
        const std::size_t at = base + offsetof(OutputChannel, Mix) + static_cast<std::size_t>(s) * sizeof(MixPair);
        b.U8(m + ".Level", at + offsetof(MixPair, Level), limit::MixLevel, Lin(1, 0, "%"));
        b.U8(m + ".Phase", at + offsetof(MixPair, Phase), 0, 1, Tab(kPhase));
    }
    AddEqBands(b, p + ".Eq", base + offsetof(OutputChannel, Eq), 10);
    b.U8(p + ".EqBypass", base + offsetof(OutputChannel, EqBypass), 0, 1, Tab(kOffOn));
    AddCompressor(b, p + ".Limiter", base + offsetof(OutputChannel, Limiter), "dB");
    AddCrossover(b, p + ".Hpf", base + offsetof(OutputChannel, Hpf), 0);
    AddCrossover(b, p + ".Lpf", base + offsetof(OutputChannel, Lpf), 1);
    b.Word(p + ".Delay", base + offsetof(OutputChannel, Delay), limit::OutputDelay, Rule(ShowRule::Delay));
}

std::vector<FieldDef> ImageFields()
{
    std::vector<FieldDef> v;
    v.reserve(3200);
    Builder b(v);
    b.Chars("ModeName", offsetof(ParamImage, ModeName), kModeNameSize, FieldKind::Text);
    AddEcho(b, "EchoA", offsetof(ParamImage, EchoA));
    AddEcho(b, "EchoB", offsetof(ParamImage, EchoB));
    AddReverb(b, "Reverb", offsetof(ParamImage, Reverb));
    AddReverb(b, "ReverbB", offsetof(ParamImage, ReverbB));
    AddMic(b, "Mic1", offsetof(ParamImage, Mic1));
    AddMic(b, "Mic2", offsetof(ParamImage, Mic2));
    b.U8("MicSync", offsetof(ParamImage, MicSync), 0, 1, Tab(kOffOn));
    AddMusic(b, "MusicL", offsetof(ParamImage, MusicL));
    AddMusic(b, "MusicR", offsetof(ParamImage, MusicR));
    b.U8("MusicSync", offsetof(ParamImage, MusicSync), 0, 1, Tab(kOffOn));
    for (int g = 0; g < kOutputGroups; ++g)
        for (int k = 0; k < kOutputChannels; ++k)
            AddOutput(b, Idx(Idx("Outputs", g), k),
                      offsetof(ParamImage, Outputs) + static_cast<std::size_t>(g * kOutputChannels + k) * sizeof(OutputChannel));
    b.U8("OutputMode", offsetof(ParamImage, OutputMode), 0, 3, Tab(kScene));
    for (int i = 0; i < 4; ++i)
        b.U8(Idx("OutputSync", i), offsetof(ParamImage, OutputSync) + static_cast<std::size_t>(i), 0, 1, Tab(kOffOn));
    b.U8("ImageSum", offsetof(ParamImage, ImageSum), 0, 255, Lin());
    return v;
}

std::vector<FieldDef> SystemFields()
{
    std::vector<FieldDef> v;
    Builder b(v);
    const std::string s = "System.";
    b.U8(s + "CurrentMode", offsetof(SystemBlock, CurrentMode), 0, kStoredModeCount, Rule(ShowRule::Mode));
    // The whole byte: a write sets volume and mute together, as the header does. The
    // volume bits go no higher than the header slider, nor than the maximum volume.
    const auto volume = [&](const char* name, std::size_t off, CodeRange r, std::string_view max) {
        b.U8(s + name, off, r.min, limit::kMuteBit | r.max, Rule(ShowRule::Volume));
        b.Last().boundBy = max;
    };
    volume("EffectVolume", offsetof(SystemBlock, EffectVolume), limit::EffectVolume, "System.EffectMaxVolume");
    volume("MicVolume", offsetof(SystemBlock, MicVolume), limit::MicVolume, "System.MicMaxVolume");
    volume("MusicVolume", offsetof(SystemBlock, MusicVolume), limit::MusicVolume, "System.MusicMaxVolume");
    b.U8(s + "EffectMaxVolume", offsetof(SystemBlock, EffectMaxVolume), limit::EffectVolume, Lin());
    b.U8(s + "MicMaxVolume", offsetof(SystemBlock, MicMaxVolume), limit::MicVolume, Lin());
    b.U8(s + "MusicMaxVolume", offsetof(SystemBlock, MusicMaxVolume), limit::MusicVolume, Lin());
    b.U8(s + "PhantomPower", offsetof(SystemBlock, PhantomPower), 0, 1, Tab(kOffOn));
    b.U8(s + "InputSelect", offsetof(SystemBlock, InputSelect), 0, 8, Tab(kInput));
    b.Num(s + "AnalogSensitivity", offsetof(SystemBlock, SensitivityKey), 1, 0, 1, Tab(kSensitivity), 0x0F);
    b.Num(s + "MusicKey", offsetof(SystemBlock, SensitivityKey), 1, limit::MusicKey.min, limit::MusicKey.max, Lin(1, 7), 0xF0);
    for (int i = 0; i < 4; ++i)
        b.U8(Idx(s + "InputGain", i), offsetof(SystemBlock, InputGain) + static_cast<std::size_t>(i), limit::InputGain,
             Real(0.5, 10.0, {}));
    b.U8(s + "IrRemote", offsetof(SystemBlock, IrRemote), 0, 1, Tab(kIrRemote));
    b.Chars(s + "PanelPassword", offsetof(SystemBlock, PanelPassword), sizeof(SystemBlock::PanelPassword), FieldKind::Secret);
    b.Chars(s + "SystemPassword", offsetof(SystemBlock, SystemPassword), sizeof(SystemBlock::SystemPassword), FieldKind::Secret);
    b.Chars(s + "Reserved", offsetof(SystemBlock, Reserved), sizeof(SystemBlock::Reserved), FieldKind::Raw);
    return v;
}

bool Fits(const FieldDef& f, std::size_t recordSize) { return std::size_t{f.offset} + f.size <= recordSize; }

int Shift(std::uint8_t mask) { return std::countr_zero(static_cast<unsigned>(mask)); }

std::vector<FileField> BuildFileFields(PresetKind kind)
{
    const FieldRegistry& img = FieldRegistry::ForImage();
    const FieldRegistry& sys = FieldRegistry::ForSystem();
    std::vector<FileField> out;
    auto addSystem = [&](std::string_view prefix) {
        for (const FieldDef& f : sys.Fields())
            out.push_back({std::string(prefix) + f.name.substr(std::string_view("System.").size()), 0, &f});
    };
    auto addImage = [&](const std::string& prefix, std::size_t at) {
        for (const FieldDef& f : img.Fields())
            out.push_back({prefix + f.name, at, &f});
    };
    if (kind == PresetKind::Mode) {
        out.reserve(sys.Fields().size() + img.Fields().size());
        addSystem("System.");
        addImage("", sizeof(SystemBlock));
        return out;
    }
    static const FieldDef valid = [] {
        FieldDef f;
        f.name = "StoredModesValid";
        f.minCode = 0;
        f.maxCode = 1;
        return f;
    }();
    out.reserve(sys.Fields().size() + kStoredModeCount * img.Fields().size() + 1);
    addSystem("StoredSystem.");
    for (int n = 1; n <= kStoredModeCount; ++n)
        addImage(Idx("Mode", n) + ".", offsetof(ModeBank, StoredModes) + static_cast<std::size_t>(n - 1) * sizeof(ParamImage));
    out.push_back({valid.name, offsetof(ModeBank, StoredModesValid), &valid});
    return out;
}

} // namespace

// ---- registry ---------------------------------------------------------------------

FieldRegistry::FieldRegistry(Block block, std::size_t recordSize, std::vector<FieldDef> fields)
    : block_(block), recordSize_(recordSize), fields_(std::move(fields))
{
    std::stable_sort(fields_.begin(), fields_.end(), [](const FieldDef& a, const FieldDef& b) { return a.offset < b.offset; });
    byName_.resize(fields_.size());
    for (std::size_t i = 0; i < byName_.size(); ++i)
        byName_[i] = i;
    std::sort(byName_.begin(), byName_.end(), [this](std::size_t a, std::size_t b) { return fields_[a].name < fields_[b].name; });
}

const FieldRegistry& FieldRegistry::ForImage()
{
    static const FieldRegistry r(Block::Image, sizeof(ParamImage), DescribeFields(ImageFields()));
    return r;
}

const FieldRegistry& FieldRegistry::ForSystem()
{
    static const FieldRegistry r(Block::System, sizeof(SystemBlock), DescribeFields(SystemFields()));
    return r;
}

const FieldDef* FieldRegistry::Find(std::string_view name) const
{
    auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                               [this](std::size_t i, std::string_view n) { return fields_[i].name < n; });
    if (it == byName_.end() || fields_[*it].name != name)
        return nullptr;
    return &fields_[*it];
}

bool LookupField(std::string_view name, FieldRef& out)
{
    const bool system = name.starts_with("System.");
    const FieldRegistry& r = system ? FieldRegistry::ForSystem() : FieldRegistry::ForImage();
    const FieldDef* f = r.Find(name);
    if (!f)
        return false;
    out.block = r.block();
    out.def = f;
    return true;
}

// ---- codes ------------------------------------------------------------------------

bool ReadCode(const FieldDef& f, std::span<const std::uint8_t> record, int& code)
{
    if (f.kind != FieldKind::Number || !Fits(f, record.size()))
        return false;
    const std::uint8_t* p = record.data() + f.offset;
    if (f.size == 2)
        code = p[0] | (p[1] << 8);
    else
        code = (p[0] & f.mask) >> Shift(f.mask);
    return true;
}

WriteResult WriteCode(const FieldDef& f, std::span<std::uint8_t> record, long long code)
{
    if (f.kind != FieldKind::Number)
        return WriteResult::NotNumber;
    if (code < f.minCode || code > f.maxCode)
        return WriteResult::OutOfRange;
    if (!Fits(f, record.size()))
        return WriteResult::RecordTooShort;
    std::uint8_t* p = record.data() + f.offset;
    const auto v = static_cast<unsigned>(code);
    if (f.size == 2) {
        p[0] = static_cast<std::uint8_t>(v & 0xFF);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    } else {
        const unsigned bits = (v << Shift(f.mask)) & f.mask;
        p[0] = static_cast<std::uint8_t>((p[0] & ~f.mask) | bits);
    }
    return WriteResult::Ok;
}

std::string ControlLimit(const FieldDef& f, long long code)
{
    if (f.kind != FieldKind::Number)
        return "no code: the field holds text";
    const std::string range = std::to_string(f.minCode) + ".." + std::to_string(f.maxCode);
    if (f.display.rule == ShowRule::Volume) {
        FieldRef max;
        const int top = LookupField(f.boundBy, max) ? max.def->maxCode : f.maxCode;
        if (code < 0 || code > 0xFF || (code & 0x7F) > top)
            return "a volume 0.." + std::to_string(top) + ", plus " + std::to_string(limit::kMuteBit) + " when muted";
        return {};
    }
    if (code < f.minCode || code > f.maxCode)
        return "a code " + range;
    if (f.step > 1 && (code - f.minCode) % f.step != 0)
        return "a code " + range + " in steps of " + std::to_string(f.step);
    return {};
}

bool FieldDiffers(const FieldDef& f, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    if (!Fits(f, a.size()) || !Fits(f, b.size()))
        return a.size() != b.size();
    if (f.kind == FieldKind::Number && f.size == 1)
        return ((a[f.offset] ^ b[f.offset]) & f.mask) != 0;
    return std::memcmp(a.data() + f.offset, b.data() + f.offset, f.size) != 0;
}

// ---- preset files -----------------------------------------------------------------

const std::vector<FileField>& PresetFileFields(PresetKind kind)
{
    if (kind == PresetKind::Mode) {
        static const std::vector<FileField> mode = BuildFileFields(PresetKind::Mode);
        return mode;
    }
    static const std::vector<FileField> bank = BuildFileFields(PresetKind::Bank);
    return bank;
}

std::size_t PresetFileSize(PresetKind kind) { return kind == PresetKind::Mode ? kModeFileSize : kBankFileSize; }

static_assert(kModeFileSize == sizeof(SystemBlock) + sizeof(ParamImage));
static_assert(kBankFileSize == sizeof(ModeBank));

} // namespace kelvo

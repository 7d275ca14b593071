#include "model/ChangeTable.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "model/Records.h"

namespace kelvo {

namespace {

using Off = std::uint16_t;

constexpr Off kEchoA = offsetof(ParamImage, EchoA);
constexpr Off kEchoB = offsetof(ParamImage, EchoB);
constexpr Off kReverb = offsetof(ParamImage, Reverb);
constexpr Off kMic[2] = {offsetof(ParamImage, Mic1), offsetof(ParamImage, Mic2)};
constexpr Off kMusic[2] = {offsetof(ParamImage, MusicL), offsetof(ParamImage, MusicR)};
static_assert(kOutputGroupBytes == sizeof(OutputChannel) * kOutputChannels && kOutputGroups == 3);

// Output channel k of group 1; other groups are kOutputGroupBytes further on.
constexpr Off Out(int k) { return static_cast<Off>(offsetof(ParamImage, Outputs) + sizeof(OutputChannel) * k); }

// Output channels in the order the mix indices number them: left or single channels first.
constexpr int kMixWireOrder[kOutputChannels] = {OutMainL, OutCenter, OutSub, OutRearL, OutSurroundL,
                                                OutMainR, OutRearR, OutSurroundR};
// Channels that own a limiter, in code 7 index order 2..6.
constexpr int kLimiterChannels[5] = {OutMainL, OutCenter, OutSub, OutRearL, OutSurroundL};

constexpr std::size_t kSlotCount = 413;

struct TableBuilder {
    std::array<ChangeSlot, kSlotCount> slots{};
    std::size_t n = 0;

    constexpr ChangeSlot& Add(std::uint8_t code, int index, std::uint8_t L, Area area, std::size_t offset,
                              std::uint8_t width, std::uint8_t frameOffset = 6, bool perGroup = false)
    {
        ChangeSlot& s = slots[n++];
        s.code = code;
        s.index = static_cast<std::uint8_t>(index);
        s.L = L;
        s.field = ChangeField{area, static_cast<Off>(offset), width, frameOffset, Nibble::Whole};
        s.perGroup = perGroup;
        return s;
    }
    constexpr ChangeSlot& Img(std::uint8_t code, int index, std::uint8_t L, std::size_t offset, std::uint8_t width,
                              std::uint8_t frameOffset = 6)
    {
        return Add(code, index, L, Area::Image, offset, width, frameOffset);
    }
    constexpr ChangeSlot& Output(std::uint8_t code, int index, std::uint8_t L, std::size_t offset, std::uint8_t width)
    {
        return Add(code, index, L, Area::Image, offset, width, 6, true);
    }
    constexpr ChangeSlot& Sys(std::uint8_t code, int index, std::uint8_t L, std::size_t offset,
                              std::uint8_t frameOffset = 6)
    {
        return Add(code, index, L, Area::System, offset, 1, frameOffset);
    }
};

// An 8-bit level or phase of an effect block: code 2 or 11 with L = 4.
constexpr void EffectByte(TableBuilder& t, std::uint8_t code, int index, std::size_t offset)
{
    t.Img(code, index, 4, offset, 1);
}

constexpr void AddCrossover(TableBuilder& t, int index, std::size_t hpf, std::size_t lpf, bool perGroup)
{
    t.Add(code::Crossover, index, 7, Area::Image, hpf, 4, 6, perGroup).kind = 0;
    t.Add(code::Crossover, index, 7, Area::Image, lpf, 4, 6, perGroup).kind = 1;
}

constexpr TableBuilder BuildTable()
{
    TableBuilder t;

    // 1. Header volumes, SystemBlock bytes 1, 2, 3.
    t.Sys(code::HeaderVolume, 2, 4, offsetof(SystemBlock, EffectVolume));
    t.Sys(code::HeaderVolume, 1, 4, offsetof(SystemBlock, MicVolume));
    t.Sys(code::HeaderVolume, 0, 4, offsetof(SystemBlock, MusicVolume));

    // 2. Levels and phases of the effects, then the output mixes.
    for (int e = 0; e < 2; ++e) {
        const std::size_t b = e == 0 ? kEchoA : kEchoB;
        const int i = 3 * e;
        EffectByte(t, code::Level, i + 0, b + offsetof(EchoBlock, Repeat));
        EffectByte(t, code::Level, i + 1, b + offsetof(EchoBlock, WetLevel));
        EffectByte(t, code::Phase, i + 1, b + offsetof(EchoBlock, WetPhase));
        EffectByte(t, code::Level, i + 2, b + offsetof(EchoBlock, DryLevel));
        EffectByte(t, code::Phase, i + 2, b + offsetof(EchoBlock, DryPhase));
    }
    EffectByte(t, code::Level, 6, kReverb + offsetof(ReverbBlock, WetLevel));
    EffectByte(t, code::Level, 7, kReverb + offsetof(ReverbBlock, DryLevel));
    EffectByte(t, code::Phase, 6, kReverb + offsetof(ReverbBlock, WetPhase));
    EffectByte(t, code::Phase, 7, kReverb + offsetof(ReverbBlock, DryPhase));
    for (int c = 0; c < kOutputChannels; ++c) {
        const std::size_t mix = Out(kMixWireOrder[c]) + offsetof(OutputChannel, Mix);
        const int first = (c <= 4 ? 8 : 18) + 5 * c;
        for (int s = 0; s < 5; ++s)
            t.Output(code::Level, first + s, 4, mix + sizeof(MixPair) * s + offsetof(MixPair, Level), 1);
        for (int s = 0; s < 5; ++s)
            t.Output(code::Phase, first + s, 4, mix + sizeof(MixPair) * s + offsetof(MixPair, Phase), 1);
    }

    // 3. EQ bands in band-number order.
    int band = 0;
    auto bands = [&](std::size_t first, int count) {
        for (int b = 0; b < count; ++b)
            t.Img(code::EqBand, band++, 8, first + sizeof(EqBand) * b, sizeof(EqBand));
    };
    for (Off m : kMusic) {
        bands(m + offsetof(MusicChannel, Eq), 15);
        bands(m + offsetof(MusicChannel, EqExtra), 5);
    }
    for (Off m : kMic) {
        bands(m + offsetof(MicChannel, Eq), 20);
        bands(m + offsetof(MicChannel, EqExtra), 5);
    }
    bands(kEchoA + offsetof(EchoBlock, Eq), 7);
    bands(kReverb + offsetof(ReverbBlock, Eq), 7);
    bands(kEchoB + offsetof(EchoBlock, Eq), 7);
    for (int k = 0; k < kOutputChannels; ++k)
        for (int b = 0; b < 10; ++b)
            t.Output(code::EqBand, band++, 8, Out(k) + offsetof(OutputChannel, Eq) + sizeof(EqBand) * b,
                     sizeof(EqBand));

    // 4. Crossovers: Hpf then Lpf of each index, then the two main high-passes.
    for (int m = 0; m < 2; ++m)
        AddCrossover(t, m, kMusic[m] + offsetof(MusicChannel, Hpf), kMusic[m] + offsetof(MusicChannel, Lpf), false);
    for (int m = 0; m < 2; ++m)
        AddCrossover(t, 2 + m, kMic[m] + offsetof(MicChannel, Hpf), kMic[m] + offsetof(MicChannel, Lpf), false);
    AddCrossover(t, 4, kEchoA + offsetof(EchoBlock, Hpf), kEchoA + offsetof(EchoBlock, Lpf), false);
    AddCrossover(t, 5, kReverb + offsetof(ReverbBlock, Hpf), kReverb + offsetof(ReverbBlock, Lpf), false);
    AddCrossover(t, 6, kEchoB + offsetof(EchoBlock, Hpf), kEchoB + offsetof(EchoBlock, Lpf), false);
    for (int k = 0; k < kOutputChannels; ++k)
        AddCrossover(t, 7 + k, Out(k) + offsetof(OutputChannel, Hpf), Out(k) + offsetof(OutputChannel, Lpf), true);
    t.Img(code::Crossover, 15, 7, kMusic[0] + offsetof(MusicChannel, MainHpf), 4);
    t.Img(code::Crossover, 16, 7, kMusic[1] + offsetof(MusicChannel, MainHpf), 4);

    // 5. 16-bit times.
    for (int e = 0; e < 2; ++e) {
        const std::size_t b = e == 0 ? kEchoA : kEchoB;
        t.Img(code::Time16, 4 * e + 0, 5, b + offsetof(EchoBlock, PreDelay), 2);
        t.Img(code::Time16, 4 * e + 1, 5, b + offsetof(EchoBlock, RightPreDelay), 2);
        t.Img(code::Time16, 4 * e + 2, 5, b + offsetof(EchoBlock, Delay), 2);
        t.Img(code::Time16, 4 * e + 3, 5, b + offsetof(EchoBlock, RightDelay), 2);
    }
    t.Img(code::Time16, 8, 5, kReverb + offsetof(ReverbBlock, PreDelay), 2);
    t.Img(code::Time16, 9, 5, kReverb + offsetof(ReverbBlock, Time), 2);
    for (int k = 0; k < kOutputChannels; ++k)
        t.Output(code::Time16, 10 + k, 5, Out(k) + offsetof(OutputChannel, Delay), 2);

    // 6. Compressors and limiters.
    t.Img(code::Compressor, 0, 7, kMic[0] + offsetof(MicChannel, Comp), 4);
    t.Img(code::Compressor, 1, 7, kMic[1] + offsetof(MicChannel, Comp), 4);
    for (int i = 0; i < 5; ++i)
        t.Output(code::Compressor, 2 + i, 7, Out(kLimiterChannels[i]) + offsetof(OutputChannel, Limiter), 4);
    t.Img(code::Compressor, 7, 7, kMusic[0] + offsetof(MusicChannel, Comp), 4);

    // 7. Output mutes, record order. Data: Mute, then a zero byte.
    for (int k = 0; k < kOutputChannels; ++k)
        t.Output(code::Mute, k, 5, Out(k) + offsetof(OutputChannel, Mute), 1);

    // 8. Input levels; index 0 is the low half of byte 9.
    t.Sys(code::InputLevel, 0, 4, offsetof(SystemBlock, SensitivityKey)).field.nibble = Nibble::Low;
    t.Img(code::InputLevel, 1, 4, kMic[0] + offsetof(MicChannel, Level), 1);
    t.Img(code::InputLevel, 2, 4, kMic[1] + offsetof(MicChannel, Level), 1);
    for (int i = 0; i < 4; ++i)
        t.Sys(code::InputLevel, 3 + i, 4, offsetof(SystemBlock, InputGain) + i);

    // 9. EQ bypasses.
    int bypass = 0;
    for (Off m : kMusic) {
        t.Img(code::EqBypass, bypass++, 4, m + offsetof(MusicChannel, EqBypass), 1);
        t.Img(code::EqBypass, bypass++, 4, m + offsetof(MusicChannel, EqExtraBypass), 1);
    }
    for (Off m : kMic) {
        t.Img(code::EqBypass, bypass++, 4, m + offsetof(MicChannel, EqBypass), 1);
        t.Img(code::EqBypass, bypass++, 4, m + offsetof(MicChannel, EqExtraBypass), 1);
    }
    t.Img(code::EqBypass, bypass++, 4, kEchoA + offsetof(EchoBlock, EqBypass), 1);
    t.Img(code::EqBypass, bypass++, 4, kReverb + offsetof(ReverbBlock, EqBypass), 1);
    t.Img(code::EqBypass, bypass++, 4, kEchoB + offsetof(EchoBlock, EqBypass), 1);
    for (int k = 0; k < kOutputChannels; ++k)
        t.Output(code::EqBypass, bypass++, 4, Out(k) + offsetof(OutputChannel, EqBypass), 1);

    // 10. Link flags.
    t.Img(code::LinkFlags, 0, 4, offsetof(ParamImage, MicSync), 1);
    t.Img(code::LinkFlags, 1, 4, offsetof(ParamImage, MusicSync), 1);
    for (int i = 0; i < 4; ++i)
        t.Img(code::LinkFlags, 2 + i, 4, offsetof(ParamImage, OutputSync) + i, 1);

    // 11. Dynamic EQ bands.
    for (int m = 0; m < 2; ++m)
        for (int b = 0; b < 3; ++b)
            t.Img(code::DynEq, 3 * m + b, 13, kMusic[m] + offsetof(MusicChannel, DynEq) + sizeof(DynEqBand) * b,
                  sizeof(DynEqBand));

    // 12. Feedback suppression. Data: a zero byte, then Feedback.
    t.Img(code::Feedback, 0, 5, kMic[0] + offsetof(MicChannel, Feedback), 1, 7);
    t.Img(code::Feedback, 1, 5, kMic[1] + offsetof(MicChannel, Feedback), 1, 7);

    // 13. Music key: the high half of byte 9, carried in the index.
    t.Sys(code::MusicKey, 0, 5, offsetof(SystemBlock, SensitivityKey), 5).field.nibble = Nibble::High;

    // 14. Input selection, carried in the index.
    t.Sys(code::InputSelect, 0, 3, offsetof(SystemBlock, InputSelect), 5);

    // 15. Noise gates: the 3 bytes, then whether the gate is on.
    t.Img(code::NoiseGate, 0, 7, kMic[0] + offsetof(MicChannel, Gate), 3).extra = FrameExtra::GateFlag;
    t.Img(code::NoiseGate, 1, 7, kMic[1] + offsetof(MicChannel, Gate), 3).extra = FrameExtra::GateFlag;
    t.Img(code::NoiseGate, 2, 7, kMusic[0] + offsetof(MusicChannel, Gate), 3).extra = FrameExtra::GateFlag;

    // 16. Exciters: whether the exciter is on, then its 4 bytes.
    int exciter = 0;
    for (bool high : {true, false}) {
        const std::size_t inMusic = high ? offsetof(MusicChannel, HighExciter) : offsetof(MusicChannel, LowExciter);
        const std::size_t inMic = high ? offsetof(MicChannel, HighExciter) : offsetof(MicChannel, LowExciter);
        for (std::size_t at : {kMusic[0] + inMusic, kMusic[1] + inMusic, kMic[0] + inMic, kMic[1] + inMic})
            t.Img(code::Exciter, exciter++, 13, at, sizeof(Exciter), 7).extra = FrameExtra::ExciterFlag;
    }

    // 17. Maximum volumes.
    t.Sys(code::MaxVolume, 0, 4, offsetof(SystemBlock, MusicMaxVolume));
    t.Sys(code::MaxVolume, 1, 4, offsetof(SystemBlock, MicMaxVolume));
    t.Sys(code::MaxVolume, 2, 4, offsetof(SystemBlock, EffectMaxVolume));

    // 18. Switches carried in the index.
    t.Sys(code::PhantomPower, 0, 3, offsetof(SystemBlock, PhantomPower), 5);
    t.Sys(code::IrRemote, 0, 3, offsetof(SystemBlock, IrRemote), 5);

    // 19. The active output group, last so every output change of the old group goes first.
    t.Img(code::OutputMode, 0, 3, offsetof(ParamImage, OutputMode), 1, 5);

    return t;
}

constexpr TableBuilder kTable = BuildTable();
static_assert(kTable.n == kSlotCount, "every slot of the change order is in the table");

const std::uint8_t* FieldBase(Area a, const ParamImage& img, const SystemBlock& sys)
{
    return a == Area::Image ? Bytes(img) : Bytes(sys);
}
std::uint8_t* FieldBase(Area a, ParamImage& img, SystemBlock& sys)
{
    return a == Area::Image ? Bytes(img) : Bytes(sys);
}

std::uint8_t NibbleValue(std::uint8_t byte, Nibble n)
{
    switch (n) {
    case Nibble::Low:
        return byte & 0x0F;
    case Nibble::High:
        return static_cast<std::uint8_t>(byte >> 4);
    case Nibble::Whole:
        break;
    }
    return byte;
}

// The slot a received frame addresses; code 4 indices 0..14 are told apart by `kind`.
const ChangeSlot* FindSlot(std::uint8_t c, std::uint8_t index, std::uint8_t kind)
{
    for (const ChangeSlot& s : kTable.slots) {
        if (s.code != c)
            continue;
        if (s.ValueInIndex())
            return &s;
        if (s.index == index && (s.kind == kAnyKind || s.kind == kind))
            return &s;
    }
    return nullptr;
}

} // namespace

std::span<const ChangeSlot> ChangeSlots() { return {kTable.slots.data(), kTable.n}; }

void BuildChangeFrame(const ChangeSlot& slot, const ChangeField& f, const ParamImage& img, const SystemBlock& sys,
                      FrameRecord& r)
{
    const std::uint8_t* value = FieldBase(f.area, img, sys) + f.offset;

    // Every data byte is written, the undefined ones as zeros: the record is reused and
    // would otherwise carry what an earlier frame left there.
    std::uint8_t data[16] = {};
    const std::size_t dataLen = slot.L - 3u;
    std::uint8_t index = slot.index;
    if (slot.ValueInIndex()) {
        index = NibbleValue(value[0], f.nibble);
    } else {
        const std::size_t at = f.frameOffset - 6u;
        if (f.nibble != Nibble::Whole)
            data[at] = NibbleValue(value[0], f.nibble);
        else
            std::memcpy(data + at, value, f.width);
    }
    switch (slot.extra) {
    case FrameExtra::GateFlag:
        data[3] = value[offsetof(NoiseGate, Threshold)] != 0 ? 1 : 0;
        break;
    case FrameExtra::ExciterFlag:
        data[0] = (value[offsetof(Exciter, Harmonic)] != 0 || value[offsetof(Exciter, Timbre)] != 0) ? 1 : 0;
        break;
    case FrameExtra::None:
        break;
    }
    BuildFrame(r, slot.L, slot.code, index, data, dataLen);
}

bool LocateChange(std::uint8_t c, std::uint8_t index, int group, ChangeField& out, std::uint8_t kind)
{
    const ChangeSlot* s = FindSlot(c, index, kind);
    return s != nullptr && ResolveField(*s, group, out);
}

int ApplyChangeFrame(const std::uint8_t* frame, std::size_t n, ParamImage& img, SystemBlock& sys, int group)
{
    if (frame == nullptr || n < 7 || frame[0] != 0xFF || frame[1] != 0x55)
        return 0;
    const std::size_t L = frame[2] | (frame[3] << 8);
    if (L < 3 || n < L + 4)
        return 0;
    unsigned sum = 0;
    for (std::size_t i = 2; i <= L + 2; ++i)
        sum += frame[i];
    if (static_cast<std::uint8_t>(sum) != frame[L + 3])
        return 0;

    const std::uint8_t c = frame[4];
    const std::uint8_t index = frame[5];
    const std::uint8_t kind = L > 3 ? frame[6] : 0;
    const ChangeSlot* s = FindSlot(c, index, kind);
    ChangeField f;
    if (s == nullptr || s->L != L || !ResolveField(*s, group, f))
        return 0;

    std::uint8_t* dst = FieldBase(f.area, img, sys) + f.offset;
    const std::uint8_t* src = frame + f.frameOffset;
    if (f.nibble == Nibble::Whole) {
        std::memcpy(dst, src, f.width);
        return 1;
    }
    // Half of a shared byte: the value must fit in four bits; the other half stays.
    if (*src > 0x0F)
        return 0;
    const std::uint8_t mask = NibbleMask(f.nibble);
    const std::uint8_t shifted = f.nibble == Nibble::High ? static_cast<std::uint8_t>(*src << 4) : *src;
    *dst = static_cast<std::uint8_t>((*dst & ~mask) | shifted);
    return 1;
}

} // namespace kelvo

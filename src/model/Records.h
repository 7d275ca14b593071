#pragma once
// Byte-exact layout of the processor's memory. These records go to the wire and
// into preset files as they stand: sizes and offsets below are the format.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model/U16.h"

namespace kelvo {

using u8 = std::uint8_t;

struct EqBand {
    U16 Freq; // frequency code 0..361
    u8 Gain;  // gain code, 120 = 0 dB
    u8 Q;     // Q code 0..100
    u8 Type;  // 0 BY, 1 P, 2 LS, 3 HS
};

struct CrossoverFilter {
    u8 Kind; // 0 high-pass, 1 low-pass; fixed per slot
    U16 Freq;
    u8 Type; // 0..12, 0 = off
};

struct Compressor {
    u8 Threshold;
    u8 Attack;
    u8 Release;
    u8 Ratio;
};

struct NoiseGate {
    u8 Threshold;
    u8 Attack;
    u8 Release;
};

struct Exciter {
    U16 Freq;
    u8 Harmonic; // 0..9
    u8 Timbre;   // 0..9
};

struct DynEqBand {
    U16 Freq;
    u8 Gain;
    u8 Q;
    u8 Type;
    u8 Threshold;
    u8 Attack;
    u8 Release;
    u8 Ratio;
    u8 Enable;
};

struct EchoBlock {
    EqBand Eq[7];
    u8 EqBypass;
    u8 WetLevel;
    u8 WetPhase;
    u8 DryLevel;
    u8 DryPhase;
    CrossoverFilter Hpf;
    CrossoverFilter Lpf;
    U16 PreDelay;      // slider position x 10
    U16 RightPreDelay; // slider position x 1
    U16 Delay;         // slider position x 20
    U16 RightDelay;    // slider position x 1
    u8 Repeat;
};

struct ReverbBlock {
    EqBand Eq[7];
    u8 EqBypass;
    u8 WetLevel;
    u8 WetPhase;
    u8 DryLevel;
    u8 DryPhase;
    CrossoverFilter Hpf;
    CrossoverFilter Lpf;
    U16 PreDelay; // slider position x 20
    U16 Time;     // slider position x 500
};

struct MicChannel {
    u8 Level;
    u8 Feedback; // 0 OFF, 1..4 FB.EX1..FB.EX4
    Compressor Comp;
    NoiseGate Gate;
    CrossoverFilter Hpf;
    CrossoverFilter Lpf;
    EqBand Eq[20];
    u8 EqBypass;
    EqBand EqExtra[5];
    u8 EqExtraBypass;
    Exciter LowExciter;
    Exciter HighExciter;
    u8 Reserved[5];
};

struct MusicChannel {
    Compressor Comp; // only MusicL's copy is edited and sent
    NoiseGate Gate;  // only MusicL's copy is edited and sent
    CrossoverFilter Hpf;
    CrossoverFilter Lpf;
    EqBand Eq[15];
    u8 EqBypass;
    EqBand EqExtra[5];
    u8 EqExtraBypass;
    CrossoverFilter MainHpf;
    DynEqBand DynEq[3];
    Exciter LowExciter;
    Exciter HighExciter;
    u8 Reserved[5];
};

struct MixPair {
    u8 Level;
    u8 Phase;
};

// Sources of an output mix, in record order.
enum MixSource { MixMusic = 0, MixMic = 1, MixEchoA = 2, MixEchoB = 3, MixReverb = 4 };

struct OutputChannel {
    u8 Mute;
    MixPair Mix[5];
    EqBand Eq[10];
    u8 EqBypass;
    Compressor Limiter; // used in channels 0, 2, 3, 4, 6 only
    CrossoverFilter Hpf;
    CrossoverFilter Lpf;
    U16 Delay;
};

// Output channels inside a group, in record order.
enum OutputChannelIndex {
    OutMainL = 0, OutMainR, OutCenter, OutSub, OutRearL, OutRearR, OutSurroundL, OutSurroundR
};

constexpr int kOutputGroups = 3;
constexpr int kOutputChannels = 8;
constexpr int kStoredModeCount = 21;
constexpr std::size_t kModeNameSize = 20;

struct ParamImage {
    u8 ModeName[kModeNameSize];
    EchoBlock EchoA;
    EchoBlock EchoB;
    ReverbBlock Reverb;
    ReverbBlock ReverbB; // spare copy of Reverb; never edited, compared or sent
    MicChannel Mic1;
    MicChannel Mic2;
    u8 MicSync;
    MusicChannel MusicL;
    MusicChannel MusicR;
    u8 MusicSync;
    OutputChannel Outputs[kOutputGroups][kOutputChannels];
    u8 OutputMode;    // active group + 1
    u8 OutputSync[4]; // [0] main, [1] spare, [2] rear, [3] surround
    u8 ImageSum;
};

struct SystemBlock {
    u8 CurrentMode;
    u8 EffectVolume; // bits 0..6 volume, bit 7 mute
    u8 MicVolume;
    u8 MusicVolume;
    u8 EffectMaxVolume;
    u8 MicMaxVolume;
    u8 MusicMaxVolume;
    u8 PhantomPower;
    u8 InputSelect;
    u8 SensitivityKey; // low nibble AnalogSensitivity, high nibble MusicKey
    u8 InputGain[4];   // VOD, BGM, COAX, OPTI
    u8 IrRemote;
    u8 PanelPassword[4];
    u8 SystemPassword[6];
    u8 Reserved[41];
};

// The PC-side copy of everything the processor stores; a .dat file is this record.
struct ModeBank {
    SystemBlock StoredSystemBlock;
    ParamImage StoredModes[kStoredModeCount]; // mode k at index k - 1
    u8 StoredModesValid;
};

constexpr u8 AnalogSensitivity(const SystemBlock& s) { return s.SensitivityKey & 0x0F; }
constexpr u8 MusicKey(const SystemBlock& s) { return static_cast<u8>(s.SensitivityKey >> 4); }
constexpr void SetAnalogSensitivity(SystemBlock& s, u8 v) { s.SensitivityKey = static_cast<u8>((s.SensitivityKey & 0xF0) | (v & 0x0F)); }
constexpr void SetMusicKey(SystemBlock& s, u8 key) { s.SensitivityKey = static_cast<u8>((key << 4) | (s.SensitivityKey & 0x0F)); }

// Byte view of a record, for comparisons and block copies.
template <typename T>
inline u8* Bytes(T& r)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return reinterpret_cast<u8*>(&r);
}
template <typename T>
inline const u8* Bytes(const T& r)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return reinterpret_cast<const u8*>(&r);
}

static_assert(sizeof(EqBand) == 5);
static_assert(sizeof(CrossoverFilter) == 4 && offsetof(CrossoverFilter, Freq) == 1 && offsetof(CrossoverFilter, Type) == 3);
static_assert(sizeof(Compressor) == 4 && sizeof(NoiseGate) == 3 && sizeof(Exciter) == 4);
static_assert(sizeof(DynEqBand) == 10 && offsetof(DynEqBand, Threshold) == 5 && offsetof(DynEqBand, Enable) == 9);

static_assert(sizeof(EchoBlock) == 57);
static_assert(offsetof(EchoBlock, EqBypass) == 35 && offsetof(EchoBlock, WetLevel) == 36 && offsetof(EchoBlock, DryPhase) == 39);
static_assert(offsetof(EchoBlock, Hpf) == 40 && offsetof(EchoBlock, Lpf) == 44 && offsetof(EchoBlock, PreDelay) == 48);
static_assert(offsetof(EchoBlock, RightPreDelay) == 50 && offsetof(EchoBlock, Delay) == 52 && offsetof(EchoBlock, RightDelay) == 54);
static_assert(offsetof(EchoBlock, Repeat) == 56);

static_assert(sizeof(ReverbBlock) == 52 && offsetof(ReverbBlock, PreDelay) == 48 && offsetof(ReverbBlock, Time) == 50);

static_assert(sizeof(MicChannel) == 157);
static_assert(offsetof(MicChannel, Comp) == 2 && offsetof(MicChannel, Gate) == 6 && offsetof(MicChannel, Hpf) == 9);
static_assert(offsetof(MicChannel, Lpf) == 13 && offsetof(MicChannel, Eq) == 17 && offsetof(MicChannel, EqBypass) == 117);
static_assert(offsetof(MicChannel, EqExtra) == 118 && offsetof(MicChannel, EqExtraBypass) == 143);
static_assert(offsetof(MicChannel, LowExciter) == 144 && offsetof(MicChannel, HighExciter) == 148 && offsetof(MicChannel, Reserved) == 152);

static_assert(sizeof(MusicChannel) == 164);
static_assert(offsetof(MusicChannel, Gate) == 4 && offsetof(MusicChannel, Hpf) == 7 && offsetof(MusicChannel, Lpf) == 11);
static_assert(offsetof(MusicChannel, Eq) == 15 && offsetof(MusicChannel, EqBypass) == 90 && offsetof(MusicChannel, EqExtra) == 91);
static_assert(offsetof(MusicChannel, EqExtraBypass) == 116 && offsetof(MusicChannel, MainHpf) == 117 && offsetof(MusicChannel, DynEq) == 121);
static_assert(offsetof(MusicChannel, LowExciter) == 151 && offsetof(MusicChannel, HighExciter) == 155 && offsetof(MusicChannel, Reserved) == 159);

static_assert(sizeof(OutputChannel) == 76);
static_assert(offsetof(OutputChannel, Mix) == 1 && offsetof(OutputChannel, Eq) == 11 && offsetof(OutputChannel, EqBypass) == 61);
static_assert(offsetof(OutputChannel, Limiter) == 62 && offsetof(OutputChannel, Hpf) == 66 && offsetof(OutputChannel, Lpf) == 70);
static_assert(offsetof(OutputChannel, Delay) == 74);

static_assert(sizeof(ParamImage) == 2712);
static_assert(offsetof(ParamImage, EchoA) == 20 && offsetof(ParamImage, EchoB) == 77 && offsetof(ParamImage, Reverb) == 134);
static_assert(offsetof(ParamImage, ReverbB) == 186 && offsetof(ParamImage, Mic1) == 238 && offsetof(ParamImage, Mic2) == 395);
static_assert(offsetof(ParamImage, MicSync) == 552 && offsetof(ParamImage, MusicL) == 553 && offsetof(ParamImage, MusicR) == 717);
static_assert(offsetof(ParamImage, MusicSync) == 881 && offsetof(ParamImage, Outputs) == 882);
static_assert(offsetof(ParamImage, OutputMode) == 2706 && offsetof(ParamImage, OutputSync) == 2707 && offsetof(ParamImage, ImageSum) == 2711);

static_assert(sizeof(SystemBlock) == 66);
static_assert(offsetof(SystemBlock, MusicVolume) == 3 && offsetof(SystemBlock, MusicMaxVolume) == 6 && offsetof(SystemBlock, InputSelect) == 8);
static_assert(offsetof(SystemBlock, SensitivityKey) == 9 && offsetof(SystemBlock, InputGain) == 10 && offsetof(SystemBlock, IrRemote) == 14);
static_assert(offsetof(SystemBlock, PanelPassword) == 15 && offsetof(SystemBlock, SystemPassword) == 19 && offsetof(SystemBlock, Reserved) == 25);

static_assert(sizeof(ModeBank) == 57019 && offsetof(ModeBank, StoredModes) == 66 && offsetof(ModeBank, StoredModesValid) == 57018);

static_assert(std::is_trivially_copyable_v<ParamImage> && std::is_trivially_copyable_v<ModeBank>);
static_assert(alignof(ParamImage) == 1 && alignof(ModeBank) == 1);

} // namespace kelvo

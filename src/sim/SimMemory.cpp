#include "sim/SimMemory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/Presets.h"

namespace kelvo::sim {

namespace {

// Settings every mode of the simulated processor shares: a voiced-up room rather than a
// flat one, so that read-back tests see values no default produces.
void VoiceImage(ParamImage& img)
{
    for (MusicChannel* m : {&img.MusicL, &img.MusicR}) {
        m->Eq[2].Gain = 132; // +2.4 dB at 50 Hz
        m->Eq[2].Type = 1;
        m->Eq[10].Gain = 110;
        m->Eq[10].Q = 24;
        m->Eq[10].Type = 1;
        m->Comp = {20, 6, 3, 12};
        m->DynEq[1].Threshold = 9;
    }
    for (MicChannel* m : {&img.Mic1, &img.Mic2}) {
        m->Feedback = 2;
        m->Hpf.Freq = 90; // about 100 Hz
        m->Hpf.Type = 3;
        m->Eq[5].Gain = 114;
        m->Eq[5].Type = 1;
        m->Gate = {12, 4, 2};
        m->HighExciter.Harmonic = 3;
    }
    img.EchoA.WetLevel = 60;
    img.EchoA.DryLevel = 70;
    img.EchoA.Repeat = 45;
    img.EchoA.PreDelay = 120;
    img.EchoB.WetLevel = 40;
    img.EchoB.Repeat = 30;
    img.Reverb.WetLevel = 50;
    img.Reverb.Time = 1500;
    img.Reverb.PreDelay = 40;
    for (auto& group : img.Outputs) {
        for (int k = 0; k < kOutputChannels; ++k) {
            OutputChannel& ch = group[k];
            ch.Mix[MixMusic].Level = 80;
            ch.Mix[MixMic].Level = 75;
            ch.Mix[MixEchoA].Level = 50;
            ch.Mix[MixEchoB].Level = 45;
            ch.Mix[MixReverb].Level = 40;
            ch.Delay = static_cast<std::uint16_t>(10 * k);
        }
        group[OutSub].Lpf.Freq = 120; // about 200 Hz
        group[OutSub].Lpf.Type = 9;
        group[OutSub].Mix[MixEchoA].Level = 0;
        group[OutCenter].Eq[4].Gain = 126;
        group[OutCenter].Eq[4].Type = 1;
    }
    img.Outputs[0][OutSurroundR].Mute = 1;
}

std::uint8_t Sum8(const ParamImage& img)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < sizeof(ParamImage); ++i)
        s += Bytes(img)[i];
    return static_cast<std::uint8_t>(s);
}

} // namespace

std::uint8_t StoredModeMarker(const ParamImage& img) { return static_cast<std::uint8_t>(img.Mic1.Level - 10); }

SimMemory DefaultSimMemory()
{
    auto st = std::make_unique<DeviceState>();
    ResetImage(*st);

    SimMemory mem;
    mem.System = st->System;
    SystemBlock& s = mem.System;
    s.CurrentMode = 1;
    s.EffectVolume = 30;
    s.MicVolume = 35;
    s.MusicVolume = 40 | 0x80; // muted, so the mute bit travels too
    s.EffectMaxVolume = 66;
    s.MicMaxVolume = 80;
    s.MusicMaxVolume = 82;
    s.PhantomPower = 1;
    s.InputSelect = 5; // HDMI1
    SetAnalogSensitivity(s, 1);
    SetMusicKey(s, 9);
    s.InputGain[0] = 24;
    s.InputGain[1] = 22;
    s.InputGain[2] = 18;
    s.InputGain[3] = 30;
    s.IrRemote = 1;
    // Both ends of the reserved tail, so a read-back off by one byte shows.
    s.Reserved[0] = 0xA5;
    s.Reserved[sizeof(s.Reserved) - 1] = 0x5A;

    ParamImage base = st->Image;
    VoiceImage(base);
    for (int k = 1; k <= kStoredModeCount; ++k) {
        ParamImage img = base;
        char name[kModeNameSize + 1];
        std::snprintf(name, sizeof name, "Sim Mode %02d", k);
        StringToFixedText(name, kModeNameSize, img.ModeName);
        img.Mic1.Level = static_cast<std::uint8_t>(10 + k); // inside the 0..40 range of the level
        img.Mic2.Level = static_cast<std::uint8_t>(10 + k);
        img.MusicL.Eq[0].Gain = static_cast<std::uint8_t>(120 + k);
        img.EchoA.Delay = static_cast<std::uint16_t>(100 * k);
        img.Outputs[0][OutCenter].Delay = static_cast<std::uint16_t>(1000 + k);
        img.ImageSum = Sum8(img);
        mem.Stored[k - 1] = img;
    }
    mem.Image = mem.Stored[0];
    mem.StorePermission = 1;
    return mem;
}

bool LoadPreset(const std::vector<std::uint8_t>& bytes, PresetKind kind, SimMemory& mem)
{
    if (kind == PresetKind::Mode) {
        SystemBlock sys{};
        auto img = std::make_unique<ParamImage>();
        if (!DecodeModeFile(bytes, sys, *img))
            return false;
        mem.System = sys;
        mem.Image = *img;
        return true;
    }
    auto bank = std::make_unique<ModeBank>();
    if (!DecodeBankFile(bytes, *bank))
        return false;
    mem.System = bank->StoredSystemBlock;
    std::copy(std::begin(bank->StoredModes), std::end(bank->StoredModes), mem.Stored.begin());
    const int current = mem.System.CurrentMode == 0 ? 1 : mem.System.CurrentMode;
    if (current <= kStoredModeCount)
        mem.Image = mem.Stored[current - 1];
    return true;
}

bool LoadPresetFile(const std::string& path, SimMemory& mem, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto endsWith = [&](const char* ext) {
        std::string lower = path;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string e = ext;
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    const PresetKind kind = endsWith(".dat") ? PresetKind::Bank : PresetKind::Mode;
    if (!LoadPreset(bytes, kind, mem)) {
        error = path + " is too short for a " + (kind == PresetKind::Bank ? "bank (.dat)" : "mode (.dia)") + " file";
        return false;
    }
    return true;
}

} // namespace kelvo::sim

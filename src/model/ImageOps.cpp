#include "model/ImageOps.h"

#include <array>
#include <cstring>
#include <mutex>

#include "model/BuildConfig.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"

namespace kelvo {

namespace {

// Default band frequencies in hertz; the image holds the nearest frequency code.
constexpr std::array<double, 15> kMusicEqHz = {20.5, 31.9, 50.6, 80.3, 125,  198,  315, 490,
                                               721,  1240, 1920, 3050, 4940, 7550, 12000};
constexpr std::array<double, 20> kMicEqHz = {20.5, 31.9, 50.6, 80.3, 125,  198,  315,  490,   721,   1240,
                                             1920, 3050, 4940, 6230, 8160, 9890, 12000, 14500, 17600, 20200};
constexpr std::array<double, 7> kEffectEqHz = {20.5, 51.6, 135, 354, 926, 2420, 6350};
constexpr std::array<double, 10> kOutputEqHz = {20.5, 36.5, 65, 116, 206, 367, 655, 1170, 2080, 3700};
constexpr std::array<double, 3> kDynEqHz = {28.9, 236, 4230};
constexpr double kExtraEqHz = 1000;

constexpr u8 kDefaultQ = 10;
constexpr u8 kTypeBypass = 0;
constexpr u8 kTypePeaking = 1;

// Curve-view numbers of the band sets whose records the operations change.
constexpr int kViewMusicR = 1;
constexpr int kViewMic2 = 3;
constexpr int kViewEchoB = 5;
constexpr int kViewReverbB = 7;
constexpr int kViewOutputFirst = 8;
constexpr int kViewDynEqL = 16;
constexpr int kViewDynEqR = 17;

template <typename Band, std::size_t N>
void SetBands(Band (&bands)[N], const std::array<double, N>& hz, u8 type)
{
    for (std::size_t i = 0; i < N; ++i) {
        bands[i].Freq = static_cast<std::uint16_t>(FreqCodeFromHz(hz[i]));
        bands[i].Gain = kGainCodeZeroDb;
        bands[i].Q = kDefaultQ;
        bands[i].Type = type;
    }
}

template <std::size_t N>
void SetExtraBands(EqBand (&bands)[N])
{
    std::array<double, N> hz;
    hz.fill(kExtraEqHz);
    SetBands(bands, hz, kTypeBypass);
}

void SetCrossovers(CrossoverFilter& hpf, CrossoverFilter& lpf)
{
    hpf = CrossoverFilter{0, 0, 0};
    lpf = CrossoverFilter{1, static_cast<std::uint16_t>(kFreqCodeMax), 0};
}

void SetExciters(Exciter& low, Exciter& high)
{
    low = Exciter{static_cast<std::uint16_t>(kFreqCodeMax), 0, 0};
    high = Exciter{0, 0, 0};
}

template <std::size_t N>
void CopyPassword(u8 (&field)[N], const char (&digits)[N + 1])
{
    std::memcpy(field, digits, N);
}

// right := left except Mute and Delay, which belong to the channel itself.
void CopyOutputExceptMuteDelay(const OutputChannel& left, OutputChannel& right)
{
    const u8 mute = right.Mute;
    const U16 delay = right.Delay;
    right = left;
    right.Mute = mute;
    right.Delay = delay;
}

// Left channel of an output pair for its CopyOutputLeftToRight number (9, 13, 15), or -1.
int LeftOfPair(int pair)
{
    switch (pair) {
    case kViewOutputFirst + OutMainR: return OutMainL;
    case kViewOutputFirst + OutRearR: return OutRearL;
    case kViewOutputFirst + OutSurroundR: return OutSurroundL;
    default: return -1;
    }
}

void CopyOutputPair(ParamImage& img, int left)
{
    for (auto& group : img.Outputs)
        CopyOutputExceptMuteDelay(group[left], group[left + 1]);
}

} // namespace

void ResetImage(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    ParamImage& img = st.Image;
    // Everything not named below starts at zero: levels, phases, bypasses, dynamics,
    // delays, mutes, link flags, the mode name and the sum byte.
    std::memset(Bytes(img), 0, sizeof img);

    // Bands.
    SetBands(img.MusicL.Eq, kMusicEqHz, kTypeBypass);
    SetExtraBands(img.MusicL.EqExtra);
    SetBands(img.Mic1.Eq, kMicEqHz, kTypeBypass);
    SetExtraBands(img.Mic1.EqExtra);
    SetBands(img.EchoA.Eq, kEffectEqHz, kTypeBypass);
    SetBands(img.Reverb.Eq, kEffectEqHz, kTypeBypass);
    OutputChannel& out0 = img.Outputs[0][0];
    SetBands(out0.Eq, kOutputEqHz, kTypeBypass);
    SetBands(img.MusicL.DynEq, kDynEqHz, kTypeBypass);
    for (DynEqBand& b : img.MusicL.DynEq)
        b.Enable = 1;

    // Crossovers.
    SetCrossovers(img.MusicL.Hpf, img.MusicL.Lpf);
    img.MusicL.MainHpf = CrossoverFilter{0, 0, 1};
    SetCrossovers(img.Mic1.Hpf, img.Mic1.Lpf);
    SetCrossovers(img.EchoA.Hpf, img.EchoA.Lpf);
    SetCrossovers(img.Reverb.Hpf, img.Reverb.Lpf);
    SetCrossovers(out0.Hpf, out0.Lpf);

    // Exciters.
    SetExciters(img.MusicL.LowExciter, img.MusicL.HighExciter);
    SetExciters(img.Mic1.LowExciter, img.Mic1.HighExciter);

    // Partners and the other output records start as copies.
    img.MusicR = img.MusicL;
    img.Mic2 = img.Mic1;
    img.EchoB = img.EchoA;
    img.ReverbB = img.Reverb;
    for (auto& group : img.Outputs)
        for (OutputChannel& ch : group)
            ch = out0;

    SetOutputMode(st, 1);

    SystemBlock& sys = st.System;
    std::memset(Bytes(sys), 0, sizeof sys);
    sys.EffectMaxVolume = 70;
    sys.MicMaxVolume = 84;
    sys.MusicMaxVolume = 84;
    SetMusicKey(sys, 14);
    CopyPassword(sys.PanelPassword, KELVO_FACTORY_PANEL_PASSWORD);
    CopyPassword(sys.SystemPassword, KELVO_FACTORY_SYSTEM_PASSWORD);

    ResetFrameRecords(st);
    for (std::size_t i = 0; i < st.Meters.size(); ++i)
        st.Meters[i] = i < 12 ? 200 : 100;

    // Band sets built over the image (if any yet) must drop what they cached.
    st.ReloadBandSet(BandSetObserver::kAll);
}

void CopyMusicLeftToRight(DeviceState& st, int rebind)
{
    std::lock_guard lock(st.ImageLock);
    st.Image.MusicR = st.Image.MusicL;
    st.SentImage.MusicR = st.Image.MusicR;
    if (rebind) {
        st.ReloadBandSet(kViewMusicR);
        st.ReloadBandSet(kViewDynEqR);
    }
}

void CopyMic1ToMic2(DeviceState& st, int rebind)
{
    std::lock_guard lock(st.ImageLock);
    st.Image.Mic2 = st.Image.Mic1;
    st.SentImage.Mic2 = st.Image.Mic2;
    if (rebind)
        st.ReloadBandSet(kViewMic2);
}

void CopyEchoAToEchoB(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    st.Image.EchoB = st.Image.EchoA;
    st.ReloadBandSet(kViewEchoB);
}

void CopyReverbToSpare(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    st.Image.ReverbB = st.Image.Reverb;
    st.ReloadBandSet(kViewReverbB);
}

void CopyOutputLeftToRight(DeviceState& st, int pair)
{
    const int left = LeftOfPair(pair);
    if (left < 0)
        return;
    std::lock_guard lock(st.ImageLock);
    CopyOutputPair(st.Image, left);
    for (int g = 0; g < kOutputGroups; ++g)
        st.SentImage.Outputs[g][left + 1] = st.Image.Outputs[g][left + 1];
    st.ReloadBandSet(pair);
}

void EqReset(DeviceState& st, int block)
{
    std::lock_guard lock(st.ImageLock);
    ParamImage& img = st.Image;
    switch (block) {
    case 0: SetBands(img.MusicL.Eq, kMusicEqHz, kTypePeaking); break;
    case 1: SetBands(img.MusicR.Eq, kMusicEqHz, kTypePeaking); break;
    case 2: SetBands(img.Mic1.Eq, kMicEqHz, kTypePeaking); break;
    case 3: SetBands(img.Mic2.Eq, kMicEqHz, kTypePeaking); break;
    case 4: SetBands(img.EchoA.Eq, kEffectEqHz, kTypePeaking); break;
    case 5: SetBands(img.EchoB.Eq, kEffectEqHz, kTypePeaking); break;
    case 6: SetBands(img.Reverb.Eq, kEffectEqHz, kTypePeaking); break;
    // The dynamics bytes and Enable follow the band fields and are left alone.
    case kViewDynEqL: SetBands(img.MusicL.DynEq, kDynEqHz, kTypePeaking); break;
    case kViewDynEqR: SetBands(img.MusicR.DynEq, kDynEqHz, kTypePeaking); break;
    default: {
        const int k = block - kViewOutputFirst;
        if (k < 0 || k >= kOutputChannels)
            return;
        SetBands(img.Outputs[ActiveOutputGroup(st) - 1][k].Eq, kOutputEqHz, kTypePeaking);
        break;
    }
    }
    st.ReloadBandSet(block);
}

void ApplyLinksToImage(ParamImage& img)
{
    if (img.MusicSync)
        img.MusicR = img.MusicL;
    if (img.MicSync)
        img.Mic2 = img.Mic1;
    if (img.OutputSync[0])
        CopyOutputPair(img, OutMainL);
    if (img.OutputSync[2])
        CopyOutputPair(img, OutRearL);
    if (img.OutputSync[3])
        CopyOutputPair(img, OutSurroundL);
}

void ApplyLinksToStoredModes(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    for (ParamImage& mode : st.Bank.StoredModes)
        ApplyLinksToImage(mode);
}

} // namespace kelvo

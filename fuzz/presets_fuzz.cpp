// Arbitrary bytes as preset files: the decoders, both imports, and the block operations
// on whatever image an import left behind (any OutputMode byte, any link flags).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/Presets.h"

using namespace kelvo;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(Bytes(a), Bytes(b), sizeof(T)) == 0;
}

bool LinksHold(const ParamImage& img)
{
    if (img.MicSync && !SameBytes(img.Mic2, img.Mic1))
        return false;
    if (img.MusicSync && !SameBytes(img.MusicR, img.MusicL))
        return false;
    return true;
}

void CheckDecoders(std::span<const std::uint8_t> in)
{
    SystemBlock sys{};
    ParamImage img{};
    const bool mode = DecodeModeFile(in, sys, img);
    Check(mode == (in.size() >= kDiaSize));
    if (mode) {
        const auto again = EncodeModeFile(sys, img);
        Check(again.size() == kDiaSize && std::memcmp(again.data(), in.data(), kDiaSize) == 0);
    }
    auto bank = std::make_unique<ModeBank>();
    const bool dat = DecodeBankFile(in, *bank);
    Check(dat == (in.size() >= kDatSize));
    if (dat) {
        const auto again = EncodeBankFile(*bank);
        Check(again.size() == kDatSize && std::memcmp(again.data(), in.data(), kDatSize) == 0);
    }
}

void CheckModeImport(DeviceState& st, std::span<const std::uint8_t> in)
{
    const SystemBlock sys = st.System;
    const SystemBlock sentSys = st.SentSystem;
    const auto before = std::make_unique<ParamImage>(st.Image);
    const PresetResult r = ImportModeFile(st, in);
    Check(SameBytes(st.System, sys));
    if (r == PresetResult::TooShort) {
        Check(in.size() < kDiaSize && SameBytes(st.Image, *before));
        return;
    }
    Check(in.size() >= kDiaSize);
    // The image is in sync; a system change not yet sent stays pending.
    Check(SameBytes(st.SentImage, st.Image) && SameBytes(st.SentSystem, sentSys));
    Check(LinksHold(st.Image));
    // The sum counts the byte's value from the file.
    ParamImage withFileSum = st.Image;
    withFileSum.ImageSum = in[kDiaSize - 1];
    Check(ImageSum(withFileSum) == st.Image.ImageSum);
}

void CheckBankImport(DeviceState& st, std::span<const std::uint8_t> in)
{
    const PresetResult r = ImportBankFile(st, in);
    if (r == PresetResult::TooShort) {
        Check(in.size() < kDatSize);
        return;
    }
    Check(st.Bank.StoredModesValid == 1);
    Check(SameBytes(st.System, st.Bank.StoredSystemBlock) && SameBytes(st.SentSystem, st.System));
    for (const ParamImage& m : st.Bank.StoredModes)
        Check(LinksHold(m));
    const int mode = st.System.CurrentMode == 0 ? 1 : st.System.CurrentMode;
    if (mode <= kStoredModeCount)
        Check(SameBytes(st.Image, st.Bank.StoredModes[mode - 1]));
}

void RunBlockOperations(DeviceState& st)
{
    for (int block = -1; block <= 18; ++block)
        EqReset(st, block);
    for (int pair : {9, 13, 15})
        CopyOutputLeftToRight(st, pair);
    CopyMusicLeftToRight(st, 1);
    CopyMic1ToMic2(st, 1);
    const auto file = EncodeModeFile(st);
    SystemBlock sys{};
    auto img = std::make_unique<ParamImage>();
    Check(DecodeModeFile(file, sys, *img) && SameBytes(*img, st.Image) && SameBytes(sys, st.System));
    EncodeBankFile(st);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> in(data, size);
    CheckDecoders(in);

    auto st = std::make_unique<DeviceState>();
    ResetImage(*st);
    CheckModeImport(*st, in);
    CheckBankImport(*st, in);
    RunBlockOperations(*st);
    return 0;
}

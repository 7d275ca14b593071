#include "model/Presets.h"

#include <cstring>
#include <mutex>

#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"

namespace kelvo {

namespace {

// The link copies on the live image, through the same operations the pages use, so the
// partner records reach SentImage too and their band sets are reloaded.
void ApplyLinksToLiveImage(DeviceState& st)
{
    if (st.Image.MicSync)
        CopyMic1ToMic2(st, 1);
    if (st.Image.MusicSync)
        CopyMusicLeftToRight(st, 1);
    if (st.Image.OutputSync[0])
        CopyOutputLeftToRight(st, 8 + OutMainR);
    if (st.Image.OutputSync[2])
        CopyOutputLeftToRight(st, 8 + OutRearR);
    if (st.Image.OutputSync[3])
        CopyOutputLeftToRight(st, 8 + OutSurroundR);
}

template <typename T>
void Append(std::vector<std::uint8_t>& out, const T& record)
{
    const u8* p = Bytes(record);
    out.insert(out.end(), p, p + sizeof record);
}

template <typename T>
void Load(T& record, const std::uint8_t* p)
{
    std::memcpy(Bytes(record), p, sizeof record);
}

} // namespace

std::uint8_t ImageSum(const ParamImage& img)
{
    unsigned sum = 0;
    const u8* p = Bytes(img);
    for (std::size_t i = 0; i < sizeof img; ++i)
        sum += p[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::vector<std::uint8_t> EncodeModeFile(const SystemBlock& sys, const ParamImage& img)
{
    std::vector<std::uint8_t> out;
    out.reserve(kDiaSize);
    Append(out, sys);
    Append(out, img);
    return out;
}

std::vector<std::uint8_t> EncodeBankFile(const ModeBank& bank)
{
    std::vector<std::uint8_t> out;
    out.reserve(kDatSize);
    Append(out, bank);
    return out;
}

bool DecodeModeFile(std::span<const std::uint8_t> bytes, SystemBlock& sys, ParamImage& img)
{
    if (bytes.size() < kDiaSize)
        return false;
    Load(sys, bytes.data());
    Load(img, bytes.data() + sizeof(SystemBlock));
    return true;
}

bool DecodeBankFile(std::span<const std::uint8_t> bytes, ModeBank& bank)
{
    if (bytes.size() < kDatSize)
        return false;
    Load(bank, bytes.data());
    return true;
}

std::vector<std::uint8_t> EncodeModeFile(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    ApplyLinksToLiveImage(st);
    return EncodeModeFile(st.System, st.Image);
}

PresetResult ImportModeFile(DeviceState& st, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kDiaSize)
        return PresetResult::TooShort;
    // Whichever command loads it, an imported preset is one undo step.
    const EditScope step(st, nullptr, "导入预设", "Import preset");
    std::lock_guard lock(st.ImageLock);
    // The file's system bytes are not taken. SentSystem stays as it is: a header or system
    // change the worker has not sent yet still goes out after the load.
    Load(st.Image, bytes.data() + sizeof(SystemBlock));
    ApplyLinksToLiveImage(st);
    st.Image.ImageSum = ImageSum(st.Image);
    SyncShadowsFromEdit(st, 0);
    return PresetResult::Ok;
}

std::vector<std::uint8_t> EncodeBankFile(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    ApplyLinksToStoredModes(st);
    return EncodeBankFile(st.Bank);
}

PresetResult ImportBankFile(DeviceState& st, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kDatSize)
        return PresetResult::TooShort;
    std::lock_guard lock(st.ImageLock);
    Load(st.Bank, bytes.data());
    ApplyLinksToStoredModes(st);
    st.Bank.StoredModesValid = 1;
    st.System = st.Bank.StoredSystemBlock;
    st.SentSystem = st.System;

    // A bank saved before the current mode was known says 0: that is mode 1.
    const int mode = st.System.CurrentMode == 0 ? 1 : st.System.CurrentMode;
    if (mode > kStoredModeCount)
        return PresetResult::Ok;
    st.Image = st.Bank.StoredModes[mode - 1];
    SyncShadowsFromEdit(st, 0);
    return PresetResult::Ok;
}

} // namespace kelvo

#pragma once
// Preset files as bytes: a mode file (.dia) is SystemBlock followed by ParamImage, a bank
// file (.dat) is the whole ModeBank. Plain dumps without header or checksum.
//
// The model never touches the file system. Callers read the whole file and hand the bytes
// in; to save, they write the encoded bytes through QSaveFile (or another write-then-rename
// scheme), so a save that fails half way never replaces a good file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Records.h"

namespace kelvo {

struct DeviceState;

constexpr std::size_t kDiaSize = sizeof(SystemBlock) + sizeof(ParamImage); // 2778
constexpr std::size_t kDatSize = sizeof(ModeBank);                         // 57019
static_assert(kDiaSize == 2778 && kDatSize == 57019);

enum class PresetResult {
    Ok,
    TooShort, // shorter than the format; nothing was changed
};

// 8-bit sum of all 2712 bytes, ImageSum's own current value included.
std::uint8_t ImageSum(const ParamImage& img);

// Applies the link flags to Image (the partner copies also go to SentImage, as the page
// copies do) and returns System then Image. Takes ImageLock.
std::vector<std::uint8_t> EncodeModeFile(DeviceState& st);

// Loads Image from a mode file. SystemBlock and SentSystem are left as they are, so an
// unsent system change is still sent; the link copies are applied, ImageSum is set, SentImage := Image and every band set
// reloaded. Bytes past kDiaSize are ignored. Takes ImageLock.
PresetResult ImportModeFile(DeviceState& st, std::span<const std::uint8_t> bytes);

// Applies the link flags inside every stored mode and returns the bank. Takes ImageLock.
std::vector<std::uint8_t> EncodeBankFile(DeviceState& st);

// Replaces the bank (links applied, StoredModesValid forced to 1), then System := the
// stored system block, SentSystem := System, Image := stored mode CurrentMode (0 counts
// as 1), SentImage := Image and every band set reloaded. A CurrentMode above 21 names no
// stored mode: Image and SentImage are then left as they were. Takes ImageLock.
PresetResult ImportBankFile(DeviceState& st, std::span<const std::uint8_t> bytes);

// For tools that only inspect or edit files: the records exactly as the bytes hold them,
// without link copies. False (outputs untouched) when the input is too short.
bool DecodeModeFile(std::span<const std::uint8_t> bytes, SystemBlock& sys, ParamImage& img);
bool DecodeBankFile(std::span<const std::uint8_t> bytes, ModeBank& bank);
std::vector<std::uint8_t> EncodeModeFile(const SystemBlock& sys, const ParamImage& img);
std::vector<std::uint8_t> EncodeBankFile(const ModeBank& bank);

} // namespace kelvo

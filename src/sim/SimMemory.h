#pragma once
// What the simulated processor keeps: its current settings, its system block, the 21
// stored modes and the store permission it answers to code 127.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Records.h"

namespace kelvo::sim {

struct SimMemory {
    ParamImage Image{};
    SystemBlock System{};
    std::array<ParamImage, kStoredModeCount> Stored{}; // mode k at k - 1
    std::uint8_t StorePermission = 1;
};

// The processor as it comes up in the simulator: the console's start-up defaults with
// distinct values laid over them, so that anything read back is recognisably the
// processor's and not the console's own defaults. Current mode 1, its image equal to
// stored mode 1; every stored mode k is named "Sim Mode kk" and carries k in a few fields
// (see the implementation) so that a recall proves which mode came back.
SimMemory DefaultSimMemory();

// The marker fields that tell stored modes apart.
std::uint8_t StoredModeMarker(const ParamImage& img); // Mic1.Level - 10: k for stored mode k

enum class PresetKind { Mode, Bank };

// Lays a preset file over the memory. A mode file (.dia) sets the system block and the
// current image; a bank file (.dat) sets the system block and the 21 stored modes and
// makes the stored mode of its CurrentMode current (0 counts as 1; above 21 keeps the
// current image). False, with the memory unchanged, when the bytes are too short.
bool LoadPreset(const std::vector<std::uint8_t>& bytes, PresetKind kind, SimMemory& mem);

// Reads a preset file; the kind follows the extension (.dat is a bank, anything else a
// mode file). False with a reason in error when the file cannot be read or is too short.
bool LoadPresetFile(const std::string& path, SimMemory& mem, std::string& error);

} // namespace kelvo::sim

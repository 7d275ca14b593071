#pragma once
// The fields in which two preset files of one kind differ, for kelvoctl diff, restore
// --dry-run and the window's comparison with a file.
#include <cstdint>
#include <span>
#include <vector>

#include "model/FieldRegistry.h"

namespace kelvo {

// False for bytes that no page shows, no change frame carries and the processor does not
// check: ImageSum (recomputed on every load), reserved and spare bytes, and the spare
// reverb copy. A faithful restore can still leave these different, so diffs hide them
// unless asked for everything.
bool FieldVerified(const FieldDef& f);

// The fields of a file of the given kind whose bits differ between a and b, in file
// order; with all = false only the verified ones. Both spans must hold the whole file.
std::vector<const FileField*> DifferingFields(PresetKind kind, std::span<const std::uint8_t> a,
                                              std::span<const std::uint8_t> b, bool all);

} // namespace kelvo

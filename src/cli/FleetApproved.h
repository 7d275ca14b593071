#pragma once
// 'fleet restore --approved': a mode file's restore leaves the header volumes as they are,
// so the approved volumes follow in a second pass and the room ends as it was approved.
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

#include "cli/FleetRun.h"

namespace kelvoctl {

// The maximum volumes and the header volumes (mute bit included) of a mode file, as
// 'set' takes them: "System.MusicMaxVolume=84", ... Empty for a file of another size.
QStringList VolumeEdits(std::span<const std::uint8_t> modeFile);

// For every restored room whose file is a mode file: 'set' of its volumes, on the same
// port; a room whose volumes fail is failed with the reason. extraArgs go to each child.
void SetApprovedVolumes(std::vector<FleetJob>& restored, int jobs, const QStringList& extraArgs);

} // namespace kelvoctl

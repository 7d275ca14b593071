#pragma once
// Change detection: compares the edit copies with their shadows in a fixed order and
// turns the first difference into one change frame, or a meter poll when nothing differs.
namespace kelvo {

struct DeviceState;

// Builds the next frame in st.SyncFrame and returns 1. Caller holds st.ImageLock.
int SyncStep(DeviceState& st);

// withSystem != 0: SentImage := Image and SentSystem := System (a link just opened).
// withSystem == 0: SentImage := Image, then every band set is reloaded (image replaced).
void SyncShadowsFromEdit(DeviceState& st, int withSystem);

} // namespace kelvo

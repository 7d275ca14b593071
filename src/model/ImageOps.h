#pragma once
// Start-up defaults and block operations on the images.
#include <cstdint>

namespace kelvo {

struct DeviceState;
struct ParamImage;

// Fills Image and System with the start-up defaults, sets the output mode and resets
// the frame records. Shadows are left as they are.
void ResetImage(DeviceState& st);

// MusicR := MusicL in Image and SentImage (the copy sends nothing); rebind != 0 reloads
// MusicR's band set.
void CopyMusicLeftToRight(DeviceState& st, int rebind);
void CopyMic1ToMic2(DeviceState& st, int rebind);
void CopyEchoAToEchoB(DeviceState& st);  // Image only
void CopyReverbToSpare(DeviceState& st); // Image only
// pair = 8 + right channel index: 9, 13 or 15; others do nothing. All three groups,
// Mute and Delay of the right record kept; SentImage follows.
void CopyOutputLeftToRight(DeviceState& st, int pair);
// Resets one band array to its default frequencies (block numbers as the curve views).
void EqReset(DeviceState& st, int block);

// The link copies applied to one image's own bytes (used for the stored modes and files).
void ApplyLinksToImage(ParamImage& img);
// Applies every stored mode's own link flags; Image and SentImage untouched.
void ApplyLinksToStoredModes(DeviceState& st);

int ActiveOutputGroup(const DeviceState& st); // 1..3
void SetOutputMode(DeviceState& st, int m);

} // namespace kelvo

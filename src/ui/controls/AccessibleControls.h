#pragma once
// What assistive tools see of the self-drawn controls: a fader reports its value, range and
// step and can be set; a caption reads as static text. Installed once, by the first
// control that needs it.
namespace kelvo {

void InstallAccessibleControls();

} // namespace kelvo

#pragma once
// What assistive tools see of the self-drawn controls: a fader reports its value, range and
// step and can be set; a caption reads as static text; the page tabs are a tab list whose
// children are the tabs. Installed once, by the first control that needs it.
namespace kelvo {

void InstallAccessibleControls();

} // namespace kelvo

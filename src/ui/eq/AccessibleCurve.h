#pragma once
// What assistive tools see of the curve view: a chart, named like any control, whose
// description tells the band the keys move now. Installed once, by the first view.
namespace kelvo {

void InstallAccessibleCurve();

} // namespace kelvo

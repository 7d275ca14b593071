#pragma once
// Notification numbers of the curve view and the band strip. They notify through Qt
// signals named after these; the numbers stay for code that dispatches on them.
#include "model/DeviceState.h"

namespace kelvo {

enum : unsigned {
    WM_EQVIEW_CHANGED = WM_USER + 100, // posted: wParam view id, lParam selected band index
    WM_EQBAND_CHANGED = WM_USER + 151, // wParam 0, lParam band index
};

} // namespace kelvo

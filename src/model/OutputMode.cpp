#include "model/DeviceState.h"
#include "model/ImageOps.h"

namespace kelvo {

int ActiveOutputGroup(const DeviceState& st)
{
    // A byte from a file or a read-back can hold anything; only 1..3 name a group.
    const int m = st.Image.OutputMode;
    return m >= 1 && m <= 3 ? m : st.OutputModeFallback;
}

void SetOutputMode(DeviceState& st, int m)
{
    if (m == 0) {
        st.Image.OutputMode = 0;
    } else if (m >= 1 && m <= 3) {
        st.Image.OutputMode = static_cast<std::uint8_t>(m);
        st.OutputModeFallback = static_cast<std::uint8_t>(m);
    }
}

} // namespace kelvo

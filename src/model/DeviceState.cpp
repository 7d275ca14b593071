#include "model/DeviceState.h"

namespace kelvo {

DeviceState::DeviceState()
{
    for (std::size_t i = 0; i < Meters.size(); ++i)
        Meters[i] = i < 12 ? 200 : 100;
    ResetFrameRecords(*this);
}

} // namespace kelvo

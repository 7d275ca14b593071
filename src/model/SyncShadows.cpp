#include "model/DeviceState.h"
#include "model/SyncEngine.h"

namespace kelvo {

void SyncShadowsFromEdit(DeviceState& st, int withSystem)
{
    std::lock_guard lock(st.ImageLock);
    st.SentImage = st.Image;
    if (withSystem) {
        st.SentSystem = st.System;
        return;
    }
    st.ReloadBandSet(BandSetObserver::kAll);
}

} // namespace kelvo

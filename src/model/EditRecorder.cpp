#include "model/EditRecorder.h"

#include "model/DeviceState.h"

namespace kelvo {

EditScope::EditScope(DeviceState& st, const void* source, const char* zh, const char* en) : recorder_(st.Recorder)
{
    if (recorder_)
        recorder_->BeginEdit(source, zh, en);
}

EditScope::~EditScope()
{
    if (recorder_)
        recorder_->EndEdit();
}

} // namespace kelvo

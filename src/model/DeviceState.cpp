#include "model/DeviceState.h"

namespace kelvo {

DeviceState::DeviceState()
{
    for (std::size_t i = 0; i < Meters.size(); ++i)
        Meters[i] = i < 12 ? 200 : 100;
    ResetFrameRecords(*this);
}

void MessageSink::Deliver(const Message& m)
{
    if (const auto* f = std::get_if<msg::WM_LINK_FAILED>(&m)) {
        if (f->link)
            PostLinkFailed(f->link, f->kind, f->permissionQuery);
        else
            Post(f->id, f->kind, f->permissionQuery);
    } else if (const auto* r = std::get_if<msg::WM_METERS_READ>(&m)) {
        Post(r->id, r->which, 0);
    } else {
        Post(MessageId(m), 0, 0);
    }
}

} // namespace kelvo

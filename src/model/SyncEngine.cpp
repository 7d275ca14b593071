#include "model/SyncEngine.h"

#include <cstring>

#include "model/ChangeTable.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"

namespace kelvo {

namespace {

// The output group whose records the output slots compare. An OutputMode byte outside
// 1..3 (a damaged preset, say) must not index past the three groups: the last valid mode
// set stands in for it.
int CompareGroup(const DeviceState& st)
{
    const int g = ActiveOutputGroup(st);
    if (g >= 1 && g <= kOutputGroups)
        return g;
    const int fallback = st.OutputModeFallback;
    return fallback >= 1 && fallback <= kOutputGroups ? fallback : 1;
}

bool Differs(const ChangeField& f, const std::uint8_t* edit, const std::uint8_t* sent)
{
    if (f.nibble != Nibble::Whole)
        return ((edit[0] ^ sent[0]) & NibbleMask(f.nibble)) != 0;
    return std::memcmp(edit, sent, f.width) != 0;
}

void CopyToShadow(const ChangeField& f, const std::uint8_t* edit, std::uint8_t* sent)
{
    if (f.nibble != Nibble::Whole) {
        const std::uint8_t mask = NibbleMask(f.nibble);
        sent[0] = static_cast<std::uint8_t>((sent[0] & ~mask) | (edit[0] & mask));
        return;
    }
    std::memcpy(sent, edit, f.width);
}

} // namespace

int SyncStep(DeviceState& st)
{
    const int group = CompareGroup(st);
    for (const ChangeSlot& slot : ChangeSlots()) {
        ChangeField f;
        if (!ResolveField(slot, group, f))
            continue;
        const bool inImage = f.area == Area::Image;
        const std::uint8_t* edit = (inImage ? Bytes(st.Image) : Bytes(st.System)) + f.offset;
        std::uint8_t* sent = (inImage ? Bytes(st.SentImage) : Bytes(st.SentSystem)) + f.offset;
        if (!Differs(f, edit, sent))
            continue;
        BuildChangeFrame(slot, f, st.Image, st.System, st.SyncFrame);
        CopyToShadow(f, edit, sent);
        return 1;
    }

    // Nothing differs: poll the meters, blocks A and B in turn.
    const std::uint8_t poll = st.PollToggle == 1 ? code::MeterB : code::MeterA;
    st.PollToggle = st.PollToggle == 1 ? 0 : 1;
    BuildFrame(st.SyncFrame, 3, poll, st.Image.OutputMode);
    return 1;
}

} // namespace kelvo

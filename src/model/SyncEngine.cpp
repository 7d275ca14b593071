#include "model/SyncEngine.h"

#include <array>
#include <cstring>
#include <vector>

#include "model/ChangeTable.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"

namespace kelvo {

namespace {

// Field widths are 1 to 10 bytes: a plain loop beats a library call here.
bool Differs(const ChangeField& f, const std::uint8_t* edit, const std::uint8_t* sent)
{
    unsigned acc = 0;
    for (std::size_t i = 0; i < f.width; ++i)
        acc |= static_cast<unsigned>(edit[i] ^ sent[i]);
    return (acc & NibbleMask(f.nibble)) != 0;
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

// The bytes the walk compares for one active group, merged into runs in address order.
// Comparing the runs is a quick test for "nothing to send" that bytes no change code
// carries (the mode name, the spare reverb) cannot spoil.
struct Run {
    Area area;
    std::uint16_t offset;
    std::uint16_t length;
};

std::vector<Run> BuildRuns(int group)
{
    std::vector<bool> image(sizeof(ParamImage), false);
    std::vector<bool> system(sizeof(SystemBlock), false);
    for (const ChangeSlot& slot : ChangeSlots()) {
        ChangeField f;
        if (!ResolveField(slot, group, f))
            continue;
        std::vector<bool>& used = f.area == Area::Image ? image : system;
        for (std::size_t i = 0; i < f.width; ++i)
            used[f.offset + i] = true;
    }
    std::vector<Run> runs;
    for (Area area : {Area::Image, Area::System}) {
        const std::vector<bool>& used = area == Area::Image ? image : system;
        for (std::size_t i = 0; i < used.size();) {
            if (!used[i]) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < used.size() && used[end])
                ++end;
            runs.push_back({area, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(end - i)});
            i = end;
        }
    }
    return runs;
}

bool AnyCompared(const DeviceState& st, int group)
{
    static const std::array<std::vector<Run>, kOutputGroups> runs = {BuildRuns(1), BuildRuns(2), BuildRuns(3)};
    for (const Run& r : runs[static_cast<std::size_t>(group - 1)]) {
        const bool inImage = r.area == Area::Image;
        const std::uint8_t* edit = (inImage ? Bytes(st.Image) : Bytes(st.System)) + r.offset;
        const std::uint8_t* sent = (inImage ? Bytes(st.SentImage) : Bytes(st.SentSystem)) + r.offset;
        if (std::memcmp(edit, sent, r.length) != 0)
            return true;
    }
    return false;
}

const ChangeSlot& OutputModeSlot()
{
    static const ChangeSlot& slot = []() -> const ChangeSlot& {
        for (const ChangeSlot& s : ChangeSlots())
            if (s.code == code::OutputMode)
                return s;
        return ChangeSlots().back();
    }();
    return slot;
}

} // namespace

int SyncStep(DeviceState& st)
{
    const int group = ActiveOutputGroup(st);
    if (AnyCompared(st, group)) {
        for (const ChangeSlot& listed : ChangeSlots()) {
            ChangeField f;
            if (!ResolveField(listed, group, f))
                continue;
            const bool inImage = f.area == Area::Image;
            const std::uint8_t* edit = (inImage ? Bytes(st.Image) : Bytes(st.System)) + f.offset;
            std::uint8_t* sent = (inImage ? Bytes(st.SentImage) : Bytes(st.SentSystem)) + f.offset;
            if (!Differs(f, edit, sent))
                continue;
            const ChangeSlot* slot = &listed;
            // The processor applies an output-channel frame to the group it has active: while
            // the scene is changing, the switch goes first, or the new scene's values would
            // land in the old one.
            if (listed.perGroup && st.Image.OutputMode != st.SentImage.OutputMode) {
                slot = &OutputModeSlot();
                ResolveField(*slot, group, f);
                edit = Bytes(st.Image) + f.offset;
                sent = Bytes(st.SentImage) + f.offset;
            }
            BuildChangeFrame(*slot, f, st.Image, st.System, st.SyncFrame);
            CopyToShadow(f, edit, sent);
            return 1;
        }
    }

    // Nothing differs: poll the meters, blocks A and B in turn.
    const std::uint8_t poll = st.PollToggle == 1 ? code::MeterB : code::MeterA;
    st.PollToggle = st.PollToggle == 1 ? 0 : 1;
    BuildFrame(st.SyncFrame, 3, poll, st.Image.OutputMode);
    return 1;
}

} // namespace kelvo

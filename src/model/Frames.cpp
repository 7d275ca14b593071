#include "model/Frames.h"

#include <algorithm>
#include <cstring>

#include "model/DeviceState.h"

namespace kelvo {

namespace {

std::uint8_t SumBytes(const FrameRecord& r, std::size_t from, std::size_t to) // inclusive
{
    unsigned s = 0;
    for (std::size_t i = from; i <= to && i < r.size(); ++i)
        s += r[i];
    return static_cast<std::uint8_t>(s);
}

std::size_t ChecksumIndex(const FrameRecord& r)
{
    // An L that would reach past the frame area is clamped so no byte outside is touched.
    return std::min<std::size_t>(std::size_t{FrameL(r)} + 3, kFrameArea - 1);
}

} // namespace

int ComputeChecksum(FrameRecord& r)
{
    const std::size_t at = ChecksumIndex(r);
    const std::uint8_t sum = SumBytes(r, 2, at - 1);
    r[at] = sum;
    r[rec::ChecksumCopy] = sum;
    return 1;
}

bool VerifyChecksum(const FrameRecord& r)
{
    return SumBytes(r, 2, ChecksumIndex(r) - 1) == r[rec::ChecksumCopy];
}

void BuildFrame(FrameRecord& r, std::uint16_t L, std::uint8_t c, std::uint8_t index, const std::uint8_t* data,
                std::size_t n)
{
    SetU16(r, 2, L);
    r[4] = c;
    r[5] = index;
    if (n > 0)
        std::memcpy(r.data() + 6, data, std::min(n, kFrameArea - 7));
    ComputeChecksum(r);
}

CSendData::CSendData() : record_(std::make_unique<FrameRecord>())
{
    record_->fill(0);
    (*record_)[0] = 0xFF;
    (*record_)[1] = 0x55;
}

int CSendDataQueue::PopInto(FrameRecord& rec)
{
    if (items_.empty())
        return 0;
    rec = items_.front()->Record();
    items_.pop_front();
    return 1;
}

void ResetFrameRecords(DeviceState& st)
{
    st.SyncFrame.fill(0);
    st.UsbTx.fill(0);
    st.UsbRx.fill(0);
    st.ComRx.fill(0);
    // The sync frame doubles as the COM transmit record.
    for (FrameRecord* tx : {&st.SyncFrame, &st.UsbTx}) {
        (*tx)[0] = 0xFF;
        (*tx)[1] = 0x55;
    }
}

int QueueRequest(DeviceState& st, int c, std::uint8_t a)
{
    auto append = [&](std::uint16_t L, std::uint8_t index, const std::uint8_t* data, std::size_t n,
                      std::initializer_list<std::size_t> flags) {
        auto d = std::make_unique<CSendData>();
        for (std::size_t f : flags)
            d->Record()[f] = 1;
        BuildFrame(d->Record(), L, static_cast<std::uint8_t>(c), index, data, n);
        st.Queue.Append(std::move(d));
    };

    switch (c) {
    case code::StorePermission:
        append(3, 0, nullptr, 0, {rec::PermissionQuery});
        break;
    case code::Names:
        for (std::uint8_t i = 0; i <= kStoredModeCount; ++i)
            append(3, i, nullptr, 0, {});
        break;
    case code::SystemBlock:
        append(3, 0, nullptr, 0, {});
        break;
    case code::Image:
        if (a == 0) {
            append(3, 0, nullptr, 0, {});
        } else {
            for (std::uint8_t k = 1; k <= kStoredModeCount; ++k)
                append(3, k, nullptr, 0, {rec::Wait1000});
        }
        break;
    case code::WriteSystem:
        append(69, a, Bytes(st.Bank.StoredSystemBlock), sizeof(SystemBlock), {rec::Wait3000});
        break;
    case code::WriteImage:
        if (a == 0) {
            append(2715, 0, Bytes(st.Image), sizeof(ParamImage), {rec::Wait3000, rec::HoldsBusy});
            st.TransferBusy = 1;
        } else {
            for (std::uint8_t k = 1; k <= kStoredModeCount; ++k)
                append(2715, k, Bytes(st.Bank.StoredModes[k - 1]), sizeof(ParamImage), {rec::Wait1000});
        }
        break;
    case code::Recall:
        if (a != 0) {
            append(3, a, nullptr, 0, {rec::HoldsBusy, rec::Wait3000});
            st.TransferBusy = 1;
        } else {
            append(3, 0, nullptr, 0, {});
        }
        break;
    case code::Store: {
        // Mode 0 names the current settings.
        const std::uint8_t* name =
            (a >= 1 && a <= kStoredModeCount) ? st.Bank.StoredModes[a - 1].ModeName : st.Image.ModeName;
        if (a != 0) {
            append(23, a, name, kModeNameSize, {rec::HoldsBusy});
            st.TransferBusy = 1;
        } else {
            append(23, 0, name, kModeNameSize, {});
        }
        break;
    }
    case code::SystemPassword: {
        // The index byte is the first password byte: frame bytes 5..16.
        std::uint8_t pw[12];
        std::memcpy(pw, st.System.SystemPassword, 6);
        std::memcpy(pw + 6, st.PasswordEntry.data() + pwentry::NewSystem, 6);
        append(14, pw[0], pw + 1, 11, {});
        std::memcpy(st.System.SystemPassword, pw + 6, 6);
        break;
    }
    case code::PanelPassword: {
        std::uint8_t pw[8];
        std::memcpy(pw, st.System.PanelPassword, 4);
        std::memcpy(pw + 4, st.PasswordEntry.data() + pwentry::NewPanel, 4);
        append(10, pw[0], pw + 1, 7, {});
        std::memcpy(st.System.PanelPassword, pw + 4, 4);
        break;
    }
    default:
        break;
    }
    return 1;
}

} // namespace kelvo

#pragma once
// Small helpers the model tests share.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo::test {

struct ReloadRecorder : BandSetObserver {
    std::vector<int> views;
    void ReloadBandSet(int view) override { views.push_back(view); }
};

template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(Bytes(a), Bytes(b), sizeof(T)) == 0;
}

// Every byte different from its neighbours, so a misplaced copy shows.
template <typename T>
void FillPattern(T& r, unsigned seed)
{
    u8* p = Bytes(r);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<u8>((i * 7 + seed * 13 + 1) & 0xFF);
}

// The engine finds no difference: its next frame is a meter poll.
inline bool NextFrameIsPoll(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    SyncStep(st);
    return st.SyncFrame[4] == code::MeterA || st.SyncFrame[4] == code::MeterB;
}

} // namespace kelvo::test

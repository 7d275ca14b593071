#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/ChangeTable.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"

using namespace kelvo;

namespace {

using Bytes8 = std::vector<std::uint8_t>;

// The processor's memory before a frame arrives: a pattern, so a write that spills over
// its field, or half a shared byte overwritten, shows.
struct Memory {
    ParamImage img;
    SystemBlock sys;
    Memory()
    {
        for (std::size_t i = 0; i < sizeof img; ++i)
            Bytes(img)[i] = static_cast<std::uint8_t>(0xA5 ^ i);
        for (std::size_t i = 0; i < sizeof sys; ++i)
            Bytes(sys)[i] = static_cast<std::uint8_t>(0x5A ^ (3 * i));
    }
    std::uint8_t* At(const ChangeField& f) { return (f.area == Area::Image ? Bytes(img) : Bytes(sys)) + f.offset; }
};

bool SameMemory(const Memory& a, const Memory& b)
{
    return std::memcmp(&a.img, &b.img, sizeof a.img) == 0 && std::memcmp(&a.sys, &b.sys, sizeof a.sys) == 0;
}

// For every slot and every group it moves with: edit the field in a console, take the frame
// the engine sends, apply it to a processor's memory. The field arrives, nothing else moves.
TEST(ChangeTable, EveryFieldTheEngineSendsArrivesAtTheProcessor)
{
    std::size_t checked = 0;
    for (const ChangeSlot& slot : ChangeSlots()) {
        for (int group = 1; group <= (slot.perGroup ? 3 : 1); ++group) {
            SCOPED_TRACE(testing::Message() << "code " << int{slot.code} << " index " << int{slot.index} << " kind "
                                            << int{slot.kind} << " group " << group);
            DeviceState st;
            SetOutputMode(st, group);
            SyncShadowsFromEdit(st, 1);
            ChangeField f;
            ASSERT_TRUE(ResolveField(slot, group, f));

            std::uint8_t* edit = (f.area == Area::Image ? Bytes(st.Image) : Bytes(st.System)) + f.offset;
            for (std::size_t i = 0; i < f.width; ++i)
                edit[i] = static_cast<std::uint8_t>(0x41 + 7 * i);
            if (slot.kind != kAnyKind)
                edit[0] = slot.kind;
            if (f.nibble != Nibble::Whole)
                edit[0] = f.nibble == Nibble::Low ? 0x09 : 0x90;
            if (slot.code == code::OutputMode)
                edit[0] = static_cast<std::uint8_t>(group % 3 + 1);

            ASSERT_EQ(SyncStep(st), 1);
            const FrameRecord frame = st.SyncFrame;
            ASSERT_EQ(frame[4], slot.code);

            Memory before;
            Memory after;
            ASSERT_EQ(ApplyChangeFrame(frame.data(), FrameSize(frame), after.img, after.sys, group), 1);
            const std::uint8_t mask = NibbleMask(f.nibble);
            std::uint8_t* expect = before.At(f);
            for (std::size_t i = 0; i < f.width; ++i)
                expect[i] = static_cast<std::uint8_t>((expect[i] & ~mask) | (edit[i] & mask));
            EXPECT_TRUE(SameMemory(before, after));

            ASSERT_EQ(SyncStep(st), 1);
            EXPECT_TRUE(st.SyncFrame[4] == code::MeterA || st.SyncFrame[4] == code::MeterB);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 413u + 2 * 205u); // 205 slots move with the output group
}

FrameRecord Frame(std::uint16_t L, std::uint8_t c, std::uint8_t index, Bytes8 data = {})
{
    FrameRecord r{};
    r[0] = 0xFF;
    r[1] = 0x55;
    BuildFrame(r, L, c, index, data.data(), data.size());
    return r;
}

int Apply(const FrameRecord& r, Memory& m, int group = 1)
{
    return ApplyChangeFrame(r.data(), FrameSize(r), m.img, m.sys, group);
}

TEST(ChangeTable, FramesItCannotPlaceChangeNothing)
{
    struct Case {
        const char* name;
        FrameRecord frame;
        std::size_t n; // 0: the whole frame
        int group;
    };
    FrameRecord badSum = Frame(4, 1, 0, {5});
    badSum[7] ^= 1;
    FrameRecord badHeader = Frame(4, 1, 0, {5});
    badHeader[0] = 0xFE;
    const std::vector<Case> cases = {
        {"bad checksum", badSum, 0, 1},
        {"bad header", badHeader, 0, 1},
        {"cut short", Frame(8, 3, 0, {1, 2, 3, 4, 5}), 11, 1},
        {"length not the code's", Frame(5, 1, 0, {5, 0}), 0, 1},
        {"poll A", Frame(3, 12, 1), 0, 1},
        {"poll B", Frame(3, 24, 1), 0, 1},
        {"store permission", Frame(3, 127, 0), 0, 1},
        {"image request", Frame(3, 130, 0), 0, 1},
        {"password", Frame(14, 140, 1, {2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}), 0, 1},
        {"unknown code", Frame(4, 14, 0, {1}), 0, 1},
        {"unused level index 33", Frame(4, 2, 33, {1}), 0, 1},
        {"unused level index 42", Frame(4, 2, 42, {1}), 0, 1},
        {"level index 58", Frame(4, 2, 58, {1}), 0, 1},
        {"phase index 0", Frame(4, 11, 0, {1}), 0, 1},
        {"phase index 3", Frame(4, 11, 3, {1}), 0, 1},
        {"band 191", Frame(8, 3, 191, {1, 2, 3, 4, 5}), 0, 1},
        {"crossover kind 2", Frame(7, 4, 3, {2, 1, 1, 1}), 0, 1},
        {"crossover 17", Frame(7, 4, 17, {0, 1, 1, 1}), 0, 1},
        {"time 18", Frame(5, 5, 18, {1, 1}), 0, 1},
        {"feedback 2", Frame(5, 6, 2, {0, 1}), 0, 1},
        {"compressor 8", Frame(7, 7, 8, {1, 1, 1, 1}), 0, 1},
        {"mute 8", Frame(5, 8, 8, {1, 0}), 0, 1},
        {"key that needs five bits", Frame(5, 9, 16, {0, 0}), 0, 1},
        {"gate 3", Frame(7, 10, 3, {1, 1, 1, 1}), 0, 1},
        {"dyn eq 6", Frame(13, 17, 6, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 0, 1},
        {"exciter 8", Frame(13, 18, 8, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}), 0, 1},
        {"sensitivity that needs five bits", Frame(4, 19, 0, {0x10}), 0, 1},
        {"input level 7", Frame(4, 19, 7, {1}), 0, 1},
        {"bypass 19", Frame(4, 20, 19, {1}), 0, 1},
        {"link flag 6", Frame(4, 135, 6, {1}), 0, 1},
        {"max volume 3", Frame(4, 137, 3, {1}), 0, 1},
        {"output field, no group", Frame(5, 8, 0, {1, 0}), 0, 0},
        {"output field, group 4", Frame(8, 3, 150, {1, 2, 3, 4, 5}), 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory m;
        const std::size_t n = c.n ? c.n : FrameSize(c.frame);
        EXPECT_EQ(ApplyChangeFrame(c.frame.data(), n, m.img, m.sys, c.group), 0);
        EXPECT_TRUE(SameMemory(m, Memory{}));
    }
    Memory m;
    EXPECT_EQ(ApplyChangeFrame(nullptr, 0, m.img, m.sys, 1), 0);
}

TEST(ChangeTable, CrossoverKindPicksTheRecord)
{
    Memory m;
    ASSERT_EQ(Apply(Frame(7, 4, 3, {1, 0x2C, 0x01, 9}), m), 1);
    EXPECT_EQ(m.img.Mic2.Lpf.Kind, 1);
    EXPECT_EQ(m.img.Mic2.Lpf.Freq, 300);
    EXPECT_EQ(m.img.Mic2.Lpf.Type, 9);
    ASSERT_EQ(Apply(Frame(7, 4, 3, {0, 5, 0, 2}), m), 1);
    EXPECT_EQ(m.img.Mic2.Hpf.Kind, 0);
    EXPECT_EQ(m.img.Mic2.Hpf.Freq, 5);
    EXPECT_EQ(m.img.Mic2.Lpf.Freq, 300);

    // Output channel 6 of group 2 is crossover index 13.
    ASSERT_EQ(Apply(Frame(7, 4, 13, {1, 0x10, 0, 4}), m, 2), 1);
    EXPECT_EQ(m.img.Outputs[1][6].Lpf.Freq, 16);

    // The main high-passes have one record each and take all four bytes.
    ASSERT_EQ(Apply(Frame(7, 4, 16, {0, 7, 0, 1}), m), 1);
    EXPECT_EQ(Bytes8(Bytes(m.img.MusicR.MainHpf), Bytes(m.img.MusicR.MainHpf) + 4), (Bytes8{0, 7, 0, 1}));
}

TEST(ChangeTable, DerivedAndPaddingBytesAreNotStored)
{
    Memory m;
    const std::uint8_t hpfKindAfterGate = m.img.Mic1.Hpf.Kind;
    ASSERT_EQ(Apply(Frame(7, 10, 0, {4, 5, 6, 1}), m), 1);
    EXPECT_EQ(m.img.Mic1.Gate.Threshold, 4);
    EXPECT_EQ(m.img.Mic1.Gate.Attack, 5);
    EXPECT_EQ(m.img.Mic1.Gate.Release, 6);
    EXPECT_EQ(m.img.Mic1.Hpf.Kind, hpfKindAfterGate);

    ASSERT_EQ(Apply(Frame(13, 18, 6, {1, 0x69, 0x01, 3, 4, 0, 0, 0, 0, 0}), m), 1);
    EXPECT_EQ(m.img.Mic1.LowExciter.Freq, 361);
    EXPECT_EQ(m.img.Mic1.LowExciter.Harmonic, 3);
    EXPECT_EQ(m.img.Mic1.LowExciter.Timbre, 4);

    ASSERT_EQ(Apply(Frame(5, 6, 1, {0, 3}), m), 1);
    EXPECT_EQ(m.img.Mic2.Feedback, 3);

    ASSERT_EQ(Apply(Frame(5, 8, 5, {1, 0}), m, 3), 1);
    EXPECT_EQ(m.img.Outputs[2][5].Mute, 1);
}

TEST(ChangeTable, HalvesOfByte9AndValuesInTheIndex)
{
    Memory m;
    m.sys.SensitivityKey = 0x71;
    ASSERT_EQ(Apply(Frame(5, 9, 12, {0, 0}), m), 1);
    EXPECT_EQ(m.sys.SensitivityKey, 0xC1);
    ASSERT_EQ(Apply(Frame(4, 19, 0, {0}), m), 1);
    EXPECT_EQ(m.sys.SensitivityKey, 0xC0);

    ASSERT_EQ(Apply(Frame(3, 13, 5), m), 1);
    EXPECT_EQ(m.sys.InputSelect, 5);
    ASSERT_EQ(Apply(Frame(3, 138, 1), m), 1);
    EXPECT_EQ(m.sys.PhantomPower, 1);
    ASSERT_EQ(Apply(Frame(3, 139, 0), m), 1);
    EXPECT_EQ(m.sys.IrRemote, 0);
}

// The processor applies output frames to its own active group, which code 142 sets.
TEST(ChangeTable, OutputModeFrameMovesTheProcessorsGroup)
{
    Memory m;
    m.img.OutputMode = 1;
    ASSERT_EQ(Apply(Frame(3, 142, 3), m), 1);
    EXPECT_EQ(m.img.OutputMode, 3);
    const std::uint8_t group1 = m.img.Outputs[0][2].Mix[4].Level;
    ASSERT_EQ(Apply(Frame(4, 2, 8 + 5 * 1 + 4, {77}), m, m.img.OutputMode), 1); // center, reverb
    EXPECT_EQ(m.img.Outputs[2][2].Mix[4].Level, 77);
    EXPECT_EQ(m.img.Outputs[0][2].Mix[4].Level, group1);
}

TEST(ChangeTable, LocateChangeNamesTheField)
{
    ChangeField f;
    ASSERT_TRUE(LocateChange(4, 3, 1, f, 1));
    EXPECT_EQ(f.area, Area::Image);
    EXPECT_EQ(f.offset, offsetof(ParamImage, Mic2) + offsetof(MicChannel, Lpf));
    EXPECT_EQ(f.width, 4);

    ASSERT_TRUE(LocateChange(3, 190, 3, f));
    EXPECT_EQ(f.offset, offsetof(ParamImage, Outputs) + 2 * 608 + 7 * 76 + offsetof(OutputChannel, Eq) + 9 * 5);
    EXPECT_EQ(f.width, 5);

    ASSERT_TRUE(LocateChange(9, 4, 1, f));
    EXPECT_EQ(f.area, Area::System);
    EXPECT_EQ(f.offset, 9);
    EXPECT_EQ(f.frameOffset, 5);
    EXPECT_EQ(f.nibble, Nibble::High);

    ASSERT_TRUE(LocateChange(1, 0, 1, f));
    EXPECT_EQ(f.offset, offsetof(SystemBlock, MusicVolume));

    ASSERT_TRUE(LocateChange(6, 0, 1, f));
    EXPECT_EQ(f.frameOffset, 7);

    EXPECT_FALSE(LocateChange(3, 111, 0, f));
    EXPECT_FALSE(LocateChange(2, 33, 1, f));
    EXPECT_FALSE(LocateChange(12, 1, 1, f));
    EXPECT_FALSE(LocateChange(127, 0, 1, f));
}

} // namespace

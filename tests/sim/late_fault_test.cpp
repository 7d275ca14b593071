// The simulator's late fault: which replies it holds back, and by how much.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "sim/harness.h"

namespace kelvo::sim::test {
namespace {

struct LateCase {
    const char* name;
    std::vector<std::uint8_t> codes; // empty: every code counts
    unsigned from, every, count;
    std::vector<bool> late; // per frame sent: levels (code 2) and meter polls (code 12) in turn
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class LateFault : public testing::TestWithParam<LateCase> {};

TEST_P(LateFault, HoldsBackExactlyTheChosenReplies)
{
    const LateCase& c = GetParam();
    SimFaults f;
    f.late.by = 1200ms;
    for (std::uint8_t code : c.codes)
        f.late.codes.set(code);
    f.late.from = c.from;
    f.late.every = c.every;
    f.late.count = c.count;
    Bench b(f);
    // Built as the console builds them.
    FrameRecord r{};
    r[0] = 0xFF;
    r[1] = 0x55;
    const std::uint8_t value = 40;
    BuildFrame(r, 4, code::Level, 0, &value, 1);
    const Bytes levelFrame = FrameBytes(r);
    BuildFrame(r, 3, code::MeterA, 1);
    const Bytes pollFrame = FrameBytes(r);
    for (std::size_t i = 0; i < c.late.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& frame = i % 2 == 0 ? levelFrame : pollFrame;
        const Micros sent = b.now;
        const Bytes reply = b.Send(frame);
        ASSERT_FALSE(reply.empty());
        ASSERT_TRUE(b.firstByteAt);
        const Micros after = *b.firstByteAt - sent;
        if (c.late[i]) {
            EXPECT_GE(after, 1200ms);
            EXPECT_LT(after, 1220ms);
        } else {
            EXPECT_LT(after, 20ms);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LateFault,
    testing::Values(LateCase{"EveryFrame", {}, 1, 1, 0, {true, true, true, true}},
                    // Only levels count: the 2nd and 4th of them, then no more.
                    LateCase{"SecondAndFourthLevel", {code::Level}, 2, 2, 2,
                             {false, false, true, false, false, false, true, false, false, false, false, false}},
                    LateCase{"FromTheThirdFrameTwice", {}, 3, 1, 2, {false, false, true, true, false, false}}),
    [](const testing::TestParamInfo<LateCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace kelvo::sim::test

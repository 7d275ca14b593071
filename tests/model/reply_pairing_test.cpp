// A reply counts only for the frame it answers. A processor that answers late gets a frame
// written again; the late reply and the reply to the second write must not be taken as
// the answers to the frames after it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ReplyParser.h"

using namespace kelvo;

namespace {

using ByteVec = std::vector<std::uint8_t>;

ByteVec Wire(std::uint8_t c, std::uint8_t index, const ByteVec& data = {})
{
    const auto L = static_cast<std::uint16_t>(3 + data.size());
    ByteVec f{0xFF, 0x55, static_cast<std::uint8_t>(L & 0xFF), static_cast<std::uint8_t>(L >> 8), c, index};
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::size_t i = 2; i < f.size(); ++i)
        sum += f[i];
    f.push_back(static_cast<std::uint8_t>(sum));
    return f;
}

ByteVec Cat(std::initializer_list<ByteVec> parts)
{
    ByteVec out;
    for (const ByteVec& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

ByteVec Mode(unsigned seed) // a stored mode's bytes, different for every seed
{
    ByteVec v(sizeof(ParamImage));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    return v;
}

ByteVec ModeBytes(const ParamImage& m) { return ByteVec(Bytes(m), Bytes(m) + sizeof m); }

class Sink : public MessageSink {
public:
    void Deliver(const Message& m) override { posts.push_back(MessageId(m)); }
    void ShowBox(std::string_view text) override { boxes.emplace_back(text); }
    std::vector<unsigned> posts;
    std::vector<std::string> boxes;
};

class Pairing : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        st->LinkKind = GetParam();
        st->Sink = &sink;
    }
    int kind() const { return GetParam(); }
    FrameRecord& Tx() { return st->TxRecord(kind()); }
    FrameRecord& Rx() { return st->RxRecord(kind()); }

    // Frame `nth` of a request is in flight, written `writes` times.
    void Sent(int c, std::uint8_t arg, std::size_t nth = 0, int writes = 1)
    {
        QueueRequest(*st, c, arg);
        for (std::size_t i = 0; i < nth; ++i)
            st->Queue.DropFirst();
        st->Queue.PopInto(Tx());
        st->Queue.Clear();
        Written(writes);
    }
    void SentChange(std::uint8_t c, std::uint8_t index, int writes = 1)
    {
        const std::uint8_t value = 9;
        BuildFrame(Tx(), 4, c, index, &value, 1);
        Written(writes);
    }
    void Written(int writes)
    {
        for (int i = 0; i < writes; ++i)
            NoteFrameWritten(*st, kind());
    }
    int Feed(const ByteVec& b) { return FeedBytes(*st, kind(), b.data(), b.size()); }

    std::unique_ptr<DeviceState> st = std::make_unique<DeviceState>();
    Sink sink;
};

TEST_P(Pairing, RepliesOfOtherFramesAreDroppedAndTheOwnOneInTheSameBatchIsTaken)
{
    // The bank read waits for mode 5; the late reply for mode 4 comes first.
    Sent(code::Image, 1, 4);
    ASSERT_EQ(Tx()[5], 5);
    const ModeBank before = st->Bank;
    const SystemBlock system = st->System;
    EXPECT_EQ(Feed(Wire(code::Image, 4, Mode(4))), 0);
    EXPECT_EQ(std::memcmp(&st->Bank, &before, sizeof before), 0) << "nothing stored from mode 4's reply";
    EXPECT_EQ(sink.boxes, std::vector<std::string>{"11"});
    EXPECT_EQ(Tx()[4], code::Image) << "the request still waits";

    // Other codes and another mode's name, then the reply itself, all in one batch.
    EXPECT_EQ(Feed(Cat({Wire(code::StorePermission, 0, {1}), Wire(code::Names, 5, ByteVec(kModeNameSize, 'x')),
                        Wire(code::SystemBlock, 3, ByteVec(sizeof(SystemBlock) - 1, 0x77)),
                        Wire(code::Image, 5, Mode(5))})),
              1);
    for (int k = 1; k <= kStoredModeCount; ++k)
        EXPECT_EQ(ModeBytes(st->Bank.StoredModes[k - 1]), k == 5 ? Mode(5) : ModeBytes(before.StoredModes[k - 1]))
            << "mode " << k;
    EXPECT_EQ(std::memcmp(&st->System, &system, sizeof system), 0) << "no system block applied";
    EXPECT_EQ(st->StorePermission, 0);
    EXPECT_TRUE(sink.posts.empty());
}

TEST_P(Pairing, NameRepliesCountOnlyForTheirOwnIndex)
{
    for (int reply : {0, 6, 22, 255}) {
        SCOPED_TRACE(reply);
        st = std::make_unique<DeviceState>();
        SetUp();
        Sent(code::Names, 0, 7); // the name of stored mode 7
        const ModeBank bank = st->Bank;
        const ParamImage img = st->Image;
        EXPECT_EQ(Feed(Wire(code::Names, static_cast<std::uint8_t>(reply), ByteVec(kModeNameSize, 'n'))), 0);
        EXPECT_EQ(std::memcmp(&st->Bank, &bank, sizeof bank), 0);
        EXPECT_EQ(std::memcmp(&st->Image, &img, sizeof img), 0);
        EXPECT_EQ(Feed(Wire(code::Names, 7, ByteVec(kModeNameSize, 's'))), 1);
        EXPECT_EQ(st->Bank.StoredModes[6].ModeName[0], 's');
    }
}

TEST_P(Pairing, RepliesToEarlierWritesOfAnAnsweredFrameAreSwallowed)
{
    struct Case {
        const char* name;
        bool owedInSameBatch; // the second reply came with the first
    };
    for (const Case c : {Case{"owed reply later", false}, Case{"owed reply in the same batch", true}}) {
        SCOPED_TRACE(c.name);
        st = std::make_unique<DeviceState>();
        SetUp();
        // Two changes of the same code: their acknowledgements look alike.
        SentChange(code::Level, 3, 2);
        const ByteVec ack = Wire(code::Level, 0);
        EXPECT_EQ(Feed(c.owedInSameBatch ? Cat({ack, ack}) : ack), 1);

        SentChange(code::Level, 4);
        if (!c.owedInSameBatch) {
            EXPECT_EQ(Feed(ack), 0) << "the second write's reply answers nothing now";
        }
        EXPECT_EQ(Tx()[4], code::Level) << "still waiting";
        EXPECT_EQ(Feed(ack), 1) << "its own reply";
    }
}

TEST_P(Pairing, ThrownAwayBytesCountTheOwedReplies)
{
    Sent(code::Image, 1, 2, 3); // mode 3, written three times
    EXPECT_EQ(Feed(Wire(code::Image, 3, Mode(3))), 1);
    // The link clears its input before the next write; one owed reply was in it, whole, and
    // the start of another that is lost with the rest.
    const ByteVec owed = Wire(code::Image, 3, Mode(3));
    const ByteVec thrown = Cat({owed, ByteVec(owed.begin(), owed.begin() + 100)});
    DiscardBytes(*st, kind(), thrown.data(), thrown.size());

    Sent(code::Image, 1, 3); // mode 4
    const ModeBank before = st->Bank;
    EXPECT_EQ(Feed(owed), 0) << "the third write's reply";
    EXPECT_TRUE(sink.boxes.empty()) << "an owed reply is no surprise";
    EXPECT_EQ(std::memcmp(&st->Bank, &before, sizeof before), 0);
    EXPECT_EQ(Feed(owed), 0) << "nothing more is owed: now it is a stray reply";
    EXPECT_EQ(sink.boxes, std::vector<std::string>{"11"});
    EXPECT_EQ(Feed(Wire(code::Image, 4, Mode(4))), 1);
    EXPECT_EQ(ModeBytes(st->Bank.StoredModes[3]), Mode(4));
    EXPECT_EQ(ModeBytes(st->Bank.StoredModes[2]), Mode(3));
}

TEST_P(Pairing, OwedRepliesEndWithTheNextAnswerAndWithTheLink)
{
    // The processor answers in order: once the next frame's own reply is in, what was owed
    // before it is never coming.
    SentChange(code::Level, 1, 2);
    EXPECT_EQ(Feed(Wire(code::Level, 0)), 1);
    SentChange(code::EqBand, 2);
    EXPECT_EQ(Feed(Wire(code::EqBand, 0)), 1);
    SentChange(code::Level, 5);
    EXPECT_EQ(Feed(Wire(code::Level, 0)), 1);

    SentChange(code::Level, 1, 3);
    EXPECT_EQ(Feed(Wire(code::Level, 0)), 1);
    ForgetReplies(*st, kind()); // a new link
    SentChange(code::Level, 5);
    EXPECT_EQ(Feed(Wire(code::Level, 0)), 1);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, Pairing, testing::Values(LinkCom, LinkUsb),
                         [](const testing::TestParamInfo<int>& i) { return i.param == LinkCom ? "Com" : "Usb"; });

} // namespace

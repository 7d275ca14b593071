#include <gtest/gtest.h>

#include <algorithm>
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

// A reply as the processor puts it on the wire, checksum computed here on its own.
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

ByteVec Pattern(std::size_t n, unsigned seed)
{
    ByteVec v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return v;
}

ByteVec Cat(ByteVec a, const ByteVec& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

template <typename T>
ByteVec BytesOf(const T& r)
{
    return ByteVec(Bytes(r), Bytes(r) + sizeof(T));
}

struct Posted {
    unsigned msg;
    std::intptr_t w;
    bool operator==(const Posted&) const = default;
};

class RecordingSink : public MessageSink {
public:
    void Deliver(const Message& m) override
    {
        const auto* meters = std::get_if<msg::WM_METERS_READ>(&m);
        posts.push_back({MessageId(m), meters ? meters->which : 0});
    }
    void ShowBox(std::string_view text) override { boxes.emplace_back(text); }
    std::vector<Posted> posts;
    std::vector<std::string> boxes;
};

class RecordingBands : public BandSetObserver {
public:
    void ReloadBandSet(int view) override { reloads.push_back(view); }
    std::vector<int> reloads;
};

class Parser : public ::testing::Test {
protected:
    void SetUp() override { Fresh(LinkUsb); }

    // A new console with an open link of this kind.
    void Fresh(int k)
    {
        kind = k;
        sink = RecordingSink{};
        bands = RecordingBands{};
        st = std::make_unique<DeviceState>();
        st->LinkKind = k;
        st->Sink = &sink;
        st->BandSets = &bands;
    }

    // Makes frame `nth` of a request the frame just sent on the link.
    void Sent(int c, std::uint8_t arg, std::size_t nth = 0)
    {
        QueueRequest(*st, c, arg);
        for (std::size_t i = 0; i < nth; ++i)
            st->Queue.DropFirst();
        ASSERT_EQ(st->Queue.PopInto(Tx()), 1);
        st->Queue.Clear();
    }
    // A change frame or a poll built in the transmit record.
    void SentChange(std::uint16_t L, std::uint8_t c, std::uint8_t index, const ByteVec& data = {})
    {
        BuildFrame(Tx(), L, c, index, data.data(), data.size());
    }

    int Feed(const ByteVec& b) { return FeedBytes(*st, kind, b.data(), b.size()); }
    FrameRecord& Rx() { return st->RxRecord(kind); }
    FrameRecord& Tx() { return st->TxRecord(kind); }
    std::uint16_t RxCount() { return GetU16(Rx(), rec::RxCount); }

    int kind = LinkUsb;
    RecordingSink sink;
    RecordingBands bands;
    std::unique_ptr<DeviceState> st;
};

bool AllZero(const std::uint8_t* b, const std::uint8_t* e)
{
    return std::all_of(b, e, [](std::uint8_t v) { return v == 0; });
}

// ---- acknowledgements --------------------------------------------------------------

TEST_F(Parser, WireHelperMatchesTheKnownAcknowledgements)
{
    EXPECT_EQ(Wire(1, 0), (ByteVec{0xFF, 0x55, 0x03, 0x00, 0x01, 0x00, 0x04}));
    EXPECT_EQ(Wire(1, 2), (ByteVec{0xFF, 0x55, 0x03, 0x00, 0x01, 0x02, 0x06}));
}

struct AckCase {
    std::uint8_t sentCode; // code of the frame just sent
    std::uint8_t replyCode;
    std::uint8_t index;
    int accepted; // 1 accepted, 0 refused, -1 dropped: no reply to the frame sent
};

TEST_F(Parser, AcknowledgementAcceptedOrRefusedByIndex)
{
    const AckCase cases[] = {
        {1, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 2, 0},    {1, 1, 3, 0},   {1, 1, 4, 1},
        {1, 1, 255, 1}, {12, 12, 2, 0}, {3, 3, 0, 1},
        // Another code than the one sent answers another frame: dropped, the wait goes on.
        {3, 1, 2, -1}, {12, 1, 1, -1}, {12, 1, 0, -1},
    };
    for (int k : {LinkCom, LinkUsb}) {
        for (const AckCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << k << " sent " << int(c.sentCode) << " reply "
                                            << int(c.replyCode) << " index " << int(c.index));
            Fresh(k);
            SentChange(4, c.sentCode, 0, {5});
            Tx()[rec::TxWritten] = 1;
            const ByteVec before(Tx().begin(), Tx().end());

            EXPECT_EQ(Feed(Wire(c.replyCode, c.index)), c.accepted == 1 ? 1 : 0);
            if (c.accepted < 0) {
                EXPECT_EQ(Rx()[rec::RxRefused], 0) << "not refused";
                EXPECT_EQ(RxCount(), 0) << "the record waits for the next reply";
                EXPECT_TRUE(std::equal(Tx().begin(), Tx().end(), before.begin())) << "still in flight";
            } else if (c.accepted) {
                EXPECT_TRUE(AllZero(Rx().begin(), Rx().end())) << "receive record reset";
                EXPECT_TRUE(std::equal(Tx().begin(), Tx().begin() + 4, before.begin())) << "header and L kept";
                EXPECT_TRUE(AllZero(Tx().begin() + 4, Tx().end())) << "transmit record cleared from 4";
            } else {
                EXPECT_EQ(Rx()[rec::RxRefused], 1);
                EXPECT_EQ(RxCount(), 7);
                EXPECT_TRUE(std::equal(Tx().begin(), Tx().end(), before.begin())) << "transmit record untouched";
            }
            EXPECT_TRUE(sink.posts.empty());
        }
    }
}

TEST_F(Parser, SplitBatchesGiveTheSameResultOnTheLastBatch)
{
    for (std::size_t chunk : {1u, 2u, 3u, 4u, 7u}) {
        for (auto [index, expected] : {std::pair{0, 1}, std::pair{2, 0}}) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << " index " << index);
            Fresh(LinkUsb);
            SentChange(4, 1, 0, {5});
            const ByteVec b = Wire(1, static_cast<std::uint8_t>(index));
            for (std::size_t at = 0; at < b.size(); at += chunk) {
                const std::size_t n = std::min(chunk, b.size() - at);
                const int r = FeedBytes(*st, kind, b.data() + at, n);
                EXPECT_EQ(r, at + n == b.size() ? expected : 0) << "at " << at;
            }
        }
    }
}

TEST_F(Parser, ImageReplyAssembledAcrossBatchesOfAnySize)
{
    const ByteVec img = Pattern(sizeof(ParamImage), 3);
    const ByteVec b = Wire(code::Image, 0, img);
    ASSERT_EQ(b.size(), 2719u);
    for (std::size_t chunk : {1u, 31u, 1000u, 2718u, 2719u}) {
        SCOPED_TRACE(testing::Message() << "chunk " << chunk);
        Fresh(LinkUsb);
        Sent(code::Image, 0);
        int last = 0;
        for (std::size_t at = 0; at < b.size(); at += chunk) {
            ASSERT_EQ(last, 0) << "completed early at " << at;
            last = FeedBytes(*st, kind, b.data() + at, std::min(chunk, b.size() - at));
        }
        EXPECT_EQ(last, 1);
        EXPECT_EQ(BytesOf(st->Image), img);
    }
}

TEST_F(Parser, BytesBeforeTheHeader)
{
    // 00 12 are dropped; 03 and CC are kept, CC opening the frame by itself.
    const ByteVec ack = Wire(1, 0);
    const ByteVec body(ack.begin() + 2, ack.end()); // 03 00 01 00 04
    const ByteVec accepted[] = {
        Cat({0x00, 0x12}, ack),
        Cat({0x03, 0xCC}, body),
        Cat({0xFF, 0xCC}, body),
        Cat({0xCC, 0x55}, body),
        Cat({0x00, 0x12, 0x42}, Cat({0x03, 0x21, 0xCC}, body)),
        // Opened too late to hold a length field: dropped, and the real header follows.
        Cat({0xFF, 0x03, 0xFF, 0x55}, ack),
        Cat({0x03, 0x03, 0x03, 0x03, 0xCC}, ack),
    };
    for (const ByteVec& b : accepted) {
        SCOPED_TRACE(testing::PrintToString(b));
        Fresh(LinkCom);
        SentChange(4, 1, 0, {5});
        EXPECT_EQ(Feed(b), 1);
    }

    Fresh(LinkCom);
    EXPECT_EQ(Feed({0x00, 0x12}), 0);
    EXPECT_EQ(RxCount(), 0);
    EXPECT_EQ(Rx()[rec::RxStarted], 0);
    EXPECT_EQ(Feed({0x03}), 0);
    EXPECT_EQ(RxCount(), 1);
    EXPECT_EQ(Rx()[0], 0x03);
    EXPECT_EQ(Rx()[rec::RxStarted], 0);
    EXPECT_EQ(Feed({0xCC}), 0);
    EXPECT_EQ(RxCount(), 2);
    EXPECT_EQ(Rx()[1], 0xCC);
    EXPECT_EQ(Rx()[rec::RxStarted], 1);
}

TEST_F(Parser, BadChecksumRefusesUntilTheLinkClearsTheRecord)
{
    Sent(code::Recall, 2);
    ASSERT_EQ(st->TransferBusy, 1);
    const ByteVec imageBefore = BytesOf(st->Image);
    const ByteVec good = Wire(code::Recall, 2, Pattern(sizeof(ParamImage), 9));
    ByteVec bad = good;
    bad.back() ^= 0x01;

    EXPECT_EQ(Feed(bad), 0);
    EXPECT_EQ(Rx()[rec::RxRefused], 1);
    EXPECT_EQ(BytesOf(st->Image), imageBefore);
    EXPECT_EQ(st->TransferBusy, 1);
    EXPECT_TRUE(sink.posts.empty());

    // A refused record stays complete: a good reply now is not taken.
    EXPECT_EQ(Feed(good), 0);
    EXPECT_EQ(BytesOf(st->Image), imageBefore);

    Rx().fill(0); // the link clears it before writing the frame again
    EXPECT_EQ(Feed(good), 1);
    EXPECT_EQ(st->TransferBusy, 0);
    EXPECT_EQ(BytesOf(st->Image), Pattern(sizeof(ParamImage), 9));
}

// ---- data replies ------------------------------------------------------------------

TEST_F(Parser, MetersUpdateAlwaysButPostOnlyOnTheSystemPageOncePerArming)
{
    for (std::uint8_t c : {code::MeterA, code::MeterB}) {
        SCOPED_TRACE(int(c));
        Fresh(LinkUsb);
        const std::size_t first = c == code::MeterA ? 0 : 12;
        const ByteVec m = Pattern(12, c);
        const ByteVec reply = Wire(c, m[0], ByteVec(m.begin() + 1, m.end()));
        auto feed = [&] {
            SentChange(3, c, 1);
            return Feed(reply);
        };

        st->CurrentPage = 3;
        EXPECT_EQ(feed(), 1);
        EXPECT_TRUE(std::equal(m.begin(), m.end(), st->Meters.begin() + first));
        const std::size_t other = first == 0 ? 12 : 0;
        EXPECT_TRUE(std::all_of(st->Meters.begin() + other, st->Meters.begin() + other + 12,
                                [&](std::uint8_t v) { return v == (other == 0 ? 200 : 100); }));
        EXPECT_TRUE(sink.posts.empty());

        st->CurrentPage = kSystemPage;
        EXPECT_EQ(feed(), 1);
        EXPECT_EQ(feed(), 1);
        EXPECT_EQ(sink.posts, (std::vector<Posted>{{WM_METERS_READ, c}}));
        EXPECT_FALSE(st->MeterPostArmed);

        st->MeterPostArmed = true; // the window handled the reading
        EXPECT_EQ(feed(), 1);
        EXPECT_EQ(sink.posts.size(), 2u);
    }
}

TEST_F(Parser, StorePermissionReply)
{
    Sent(code::StorePermission, 0);
    st->StorePermission = 7;
    EXPECT_EQ(Feed(Wire(code::StorePermission, 0, {0})), 1);
    EXPECT_EQ(st->StorePermission, 0);
    EXPECT_EQ(sink.posts, (std::vector<Posted>{{WM_PERMISSION_READ, 0}}));
}

TEST_F(Parser, NameRepliesGoToTheCurrentOrAStoredMode)
{
    const ByteVec name = Pattern(kModeNameSize, 0x41);
    for (int i : {0, 1, 7, 21}) {
        SCOPED_TRACE(i);
        Fresh(LinkUsb);
        Sent(code::Names, 0, static_cast<std::size_t>(i));
        ParamImage imgBefore = st->Image;
        const ByteVec bankBefore = BytesOf(st->Bank);

        EXPECT_EQ(Feed(Wire(code::Names, static_cast<std::uint8_t>(i), name)), 1);
        if (i == 0)
            std::memcpy(imgBefore.ModeName, name.data(), kModeNameSize);
        EXPECT_EQ(BytesOf(st->Image), BytesOf(imgBefore));
        ByteVec bankAfter = bankBefore;
        if (i >= 1 && i <= 21)
            std::copy(name.begin(), name.end(),
                      bankAfter.begin() + sizeof(SystemBlock) + sizeof(ParamImage) * std::size_t(i - 1));
        EXPECT_EQ(BytesOf(st->Bank), bankAfter);
        EXPECT_TRUE(sink.posts.empty());
    }
}

TEST_F(Parser, SystemBlockReplyFillsBothCopiesAndPreparesThePasswordEntry)
{
    Sent(code::SystemBlock, 0);
    ByteVec sys = Pattern(sizeof(SystemBlock), 0x30);
    sys[0] = 5; // the index byte is CurrentMode
    st->PasswordEntry.fill(0xEE);

    EXPECT_EQ(Feed(Wire(code::SystemBlock, sys[0], ByteVec(sys.begin() + 1, sys.end()))), 1);
    EXPECT_EQ(BytesOf(st->System), sys);
    EXPECT_EQ(st->System.CurrentMode, 5);
    EXPECT_EQ(BytesOf(st->SentSystem), sys);

    std::array<std::uint8_t, kPasswordEntrySize> pe;
    pe.fill(0xEE);
    std::copy_n(sys.begin() + 19, 4, pe.begin() + 8); // first four of SystemPassword
    std::fill_n(pe.begin() + 14, 4, ' ');
    pe[20] = 0;
    EXPECT_EQ(st->PasswordEntry, pe);
    EXPECT_EQ(sink.posts, (std::vector<Posted>{{WM_SYSTEM_READ, 0}}));
}

TEST_F(Parser, CurrentImageReplyReplacesImageAndShadow)
{
    struct Case {
        int requestCode;
        std::uint8_t arg;
    };
    for (Case c : {Case{code::Image, 0}, Case{code::Recall, 0}, Case{code::Recall, 4}}) {
        SCOPED_TRACE(c.requestCode);
        Fresh(LinkCom);
        Sent(c.requestCode, c.arg);
        std::memset(Bytes(st->SentImage), 0x5A, sizeof(ParamImage));
        const ByteVec img = Pattern(sizeof(ParamImage), 1);
        const ByteVec bankBefore = BytesOf(st->Bank);

        EXPECT_EQ(Feed(Wire(static_cast<std::uint8_t>(c.requestCode), c.arg, img)), 1);
        EXPECT_EQ(BytesOf(st->Image), img);
        EXPECT_EQ(BytesOf(st->SentImage), img) << "nothing left for the engine to send";
        EXPECT_EQ(BytesOf(st->Bank), bankBefore);
        EXPECT_EQ(bands.reloads, std::vector<int>{BandSetObserver::kAll});
        EXPECT_EQ(sink.posts, (std::vector<Posted>{{WM_IMAGE_READ, 0}}));
        EXPECT_EQ(st->TransferBusy, 0);
    }
}

TEST_F(Parser, StoredModeOnlyFromTheReplyToItsOwnRequest)
{
    struct Case {
        int k; // index of the request
        int i; // index the reply names
        bool box;
        bool storedPost;
    };
    // A reply naming another mode answers an earlier request: the box warns, nothing is
    // stored, and the request still waits for its own reply.
    const Case cases[] = {
        {7, 5, true, false}, {7, 7, false, false}, {21, 21, false, true},
        {5, 21, true, false}, {21, 20, true, false}, {1, 0xFF, true, false}, {3, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " i " << c.i);
        Fresh(LinkUsb);
        Sent(code::Image, 1, static_cast<std::size_t>(c.k - 1));
        ASSERT_EQ(Tx()[5], c.k);
        const ByteVec img = Pattern(sizeof(ParamImage), 77);
        const ByteVec imageBefore = BytesOf(st->Image);
        const ByteVec sentBefore = BytesOf(st->SentImage);
        ModeBank expected = st->Bank;
        const bool own = c.i == c.k;
        if (own)
            std::memcpy(Bytes(expected.StoredModes[c.k - 1]), img.data(), img.size());

        EXPECT_EQ(Feed(Wire(code::Image, static_cast<std::uint8_t>(c.i), img)), own ? 1 : 0);
        EXPECT_EQ(BytesOf(st->Bank), BytesOf(expected));
        EXPECT_EQ(BytesOf(st->Image), imageBefore);
        EXPECT_EQ(BytesOf(st->SentImage), sentBefore);
        EXPECT_EQ(Tx()[4], own ? 0 : code::Image) << "answered, or still in flight";
        EXPECT_EQ(sink.boxes, c.box ? std::vector<std::string>{"11"} : std::vector<std::string>{});
        const std::vector<Posted> posts =
            c.storedPost ? std::vector<Posted>{{WM_STORED_MODES_READ, 0}} : std::vector<Posted>{};
        EXPECT_EQ(sink.posts, posts);
        EXPECT_TRUE(bands.reloads.empty());
    }
}

TEST_F(Parser, StoredModeReplyToARequestWithoutAModeStoresNothing)
{
    Sent(code::Image, 0); // index 0: there is no stored mode 0
    const ByteVec bankBefore = BytesOf(st->Bank);
    const ByteVec imageBefore = BytesOf(st->Image);
    EXPECT_EQ(Feed(Wire(code::Image, 21, Pattern(sizeof(ParamImage), 2))), 0);
    EXPECT_EQ(BytesOf(st->Bank), bankBefore);
    EXPECT_EQ(BytesOf(st->Image), imageBefore);
    EXPECT_EQ(sink.boxes, std::vector<std::string>{"11"});
    EXPECT_TRUE(sink.posts.empty());
}

TEST_F(Parser, DataReplyTooShortForItsCodeIsRefused)
{
    struct Case {
        std::uint8_t c;
        std::size_t dataBytes; // after the index byte
    };
    // Each to its own request; with no data at all (L = 3) a reply is an acknowledgement.
    const Case cases[] = {
        {code::Image, 100}, {code::Image, 2711}, {code::Recall, 1}, {code::SystemBlock, 64},
        {code::MeterA, 10}, {code::MeterB, 1},   {code::Names, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.c) << " data " << c.dataBytes);
        Fresh(LinkUsb);
        if (c.c == code::MeterA || c.c == code::MeterB)
            SentChange(3, c.c, 1);
        else
            Sent(c.c, 0);
        st->CurrentPage = kSystemPage;
        const ByteVec img = BytesOf(st->Image), sys = BytesOf(st->System);
        const auto meters = st->Meters;

        EXPECT_EQ(Feed(Wire(c.c, 0, Pattern(c.dataBytes, 4))), 0);
        EXPECT_EQ(Rx()[rec::RxRefused], 1);
        EXPECT_EQ(BytesOf(st->Image), img);
        EXPECT_EQ(BytesOf(st->System), sys);
        EXPECT_EQ(st->Meters, meters);
        EXPECT_TRUE(sink.posts.empty());
    }
}

TEST_F(Parser, WithoutMainWindowRepliesApplyAndNothingIsPosted)
{
    st->Sink = nullptr;
    st->CurrentPage = kSystemPage;
    Sent(code::Image, 1, 6); // stored mode 7
    EXPECT_EQ(Feed(Wire(code::Image, 7, Pattern(sizeof(ParamImage), 8))), 1);
    EXPECT_EQ(BytesOf(st->Bank.StoredModes[6]), Pattern(sizeof(ParamImage), 8));

    Sent(code::Image, 0);
    EXPECT_EQ(Feed(Wire(code::Image, 0, Pattern(sizeof(ParamImage), 6))), 1);
    EXPECT_EQ(BytesOf(st->SentImage), Pattern(sizeof(ParamImage), 6));

    SentChange(3, code::MeterA, 1);
    EXPECT_EQ(Feed(Wire(code::MeterA, 1, Pattern(11, 0))), 1);
    EXPECT_FALSE(st->MeterPostArmed) << "disarmed even with nobody to tell";
    EXPECT_TRUE(sink.posts.empty());
    EXPECT_TRUE(sink.boxes.empty());
}

// ---- link kind and TransferBusy -------------------------------------------------

TEST_F(Parser, OnlyBytesOfTheOpenLinkKindAreTaken)
{
    struct Case {
        int linkKind;
        int fedKind;
        int accepted;
    };
    for (Case c : {Case{LinkUsb, LinkCom, 0}, Case{LinkCom, LinkUsb, 0}, Case{LinkNone, LinkCom, 0},
                   Case{LinkNone, LinkUsb, 0}, Case{LinkNone, LinkNone, 0}, Case{LinkCom, LinkCom, 1},
                   Case{LinkUsb, LinkUsb, 1}}) {
        SCOPED_TRACE(testing::Message() << "open " << c.linkKind << " fed " << c.fedKind);
        Fresh(LinkUsb);
        st->LinkKind = c.linkKind;
        for (int k : {LinkCom, LinkUsb})
            BuildFrame(st->TxRecord(k), 4, 1, 0);
        const ByteVec b = Wire(1, 0);
        EXPECT_EQ(FeedBytes(*st, c.fedKind, b.data(), b.size()), c.accepted);
        for (int k : {LinkCom, LinkUsb}) {
            EXPECT_TRUE(AllZero(st->RxRecord(k).begin(), st->RxRecord(k).end())) << "kind " << k;
            EXPECT_EQ(st->TxRecord(k)[4], k == c.fedKind && c.accepted ? 0 : 1) << "kind " << k;
        }
    }
}

TEST_F(Parser, TransferBusyClearedOnlyByTheReplyToTheFrameHoldingIt)
{
    struct Case {
        const char* what;
        int requestCode; // 0: a poll
        std::uint8_t arg;
        ByteVec reply;
        int busyAfter;
    };
    const Case cases[] = {
        {"image write acknowledged", code::WriteImage, 0, Wire(code::WriteImage, 0), 0},
        {"image write refused", code::WriteImage, 0, Wire(code::WriteImage, 1), 1},
        {"store acknowledged", code::Store, 3, Wire(code::Store, 0), 0},
        {"store refused", code::Store, 3, Wire(code::Store, 3), 1},
        {"stored mode write does not hold it", code::WriteImage, 5, Wire(code::WriteImage, 0), 1},
        {"poll answered", 0, 0, Wire(code::MeterA, 1, Pattern(11, 0)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(LinkUsb);
        if (c.requestCode)
            Sent(c.requestCode, c.arg);
        else
            SentChange(3, code::MeterA, 1);
        st->TransferBusy = 1; // a bulk request is outstanding
        Feed(c.reply);
        EXPECT_EQ(st->TransferBusy, c.busyAfter);
    }
}

// ---- length fields that no frame can have -------------------------------------------

TEST_F(Parser, LengthBeyondTheFrameAreaResetsTheRecordAndScanningGoesOn)
{
    struct Case {
        std::uint16_t L;
        bool kept;
    };
    // L + 4 bytes must fit below the bookkeeping at 4206; L below 3 has no code and index.
    for (Case c : {Case{3, true}, Case{4202, true}, Case{4203, false}, Case{0xFFFF, false}, Case{0, false},
                   Case{2, false}}) {
        SCOPED_TRACE(c.L);
        Fresh(LinkCom);
        Rx()[rec::FailCount] = 2;   // the COM link's resend counter
        Rx()[rec::EmptyPolls] = 4; // and its idle counter
        EXPECT_EQ(Feed({0xFF, 0x55, static_cast<std::uint8_t>(c.L & 0xFF), static_cast<std::uint8_t>(c.L >> 8)}), 0);
        EXPECT_EQ(Rx()[rec::RxStarted], c.kept ? 1 : 0);
        EXPECT_EQ(RxCount(), c.kept ? 4 : 0);
        if (!c.kept) {
            EXPECT_TRUE(AllZero(Rx().begin(), Rx().begin() + 4));
        }
        EXPECT_EQ(Rx()[rec::FailCount], 2);
        EXPECT_EQ(Rx()[rec::EmptyPolls], 4);
    }

    // A good reply after the damaged header, in the same batch, is still taken.
    Fresh(LinkUsb);
    Sent(code::Image, 0);
    const ByteVec img = Pattern(sizeof(ParamImage), 5);
    EXPECT_EQ(Feed(Cat({0xFF, 0x55, 0xFF, 0xFF, 0x00, 0x12}, Wire(code::Image, 0, img))), 1);
    EXPECT_EQ(BytesOf(st->Image), img);
}

TEST_F(Parser, LongestFrameThatFitsIsAccepted)
{
    const ByteVec b = Wire(200, 0, Pattern(4202 - 3, 1)); // L = 4202, unknown code
    ASSERT_EQ(b.size(), kFrameArea);
    SentChange(4, 200, 0);
    EXPECT_EQ(Feed(b), 1);
}

TEST_F(Parser, EndlessHeaderBytesStayInsideTheFrameArea)
{
    st->UsbRx[rec::FailCount] = 3;
    st->UsbRx[rec::EmptyPolls] = 1;
    for (std::uint8_t fill : {0xFF, 0x03}) {
        const ByteVec run(3 * kFrameArea + 17, fill);
        for (std::size_t at = 0; at < run.size(); at += 500) {
            EXPECT_EQ(FeedBytes(*st, kind, run.data() + at, std::min<std::size_t>(500, run.size() - at)), 0);
            ASSERT_LE(RxCount(), kFrameArea);
        }
    }
    EXPECT_EQ(st->UsbRx[rec::FailCount], 3);
    EXPECT_EQ(st->UsbRx[rec::EmptyPolls], 1);
    EXPECT_EQ(st->UsbRx[rec::RxRefused], 0);
    EXPECT_TRUE(AllZero(st->ComRx.begin(), st->ComRx.end()));
}

} // namespace

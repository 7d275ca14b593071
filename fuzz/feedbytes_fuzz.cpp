// Arbitrary reply bytes into a console with an open link.
//
// Input: a set-up byte, a request argument, then batches, each a length byte and that many
// bytes (the last batch takes what is left). Length 0 stands for the link clearing its
// receive record, as it does before writing a frame again.
// Set-up byte: bit 0 link kind (COM/USB), bit 1 also offer every batch as the other kind,
// bit 2 system page shown, bit 3 the window re-arms the meter post after each batch,
// bits 4..7 the frame just sent. Bit 0 of the request argument: the frame was written twice,
// so one more reply to it is owed once it has been answered.
//
// Beyond memory safety the target checks what a reply may change: nothing unless the
// reply was accepted, and then only what the frame in flight asked for, from bytes that
// were really on the line (129 -> SystemBlock, 130 with index k -> stored mode k alone).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ReplyParser.h"

using namespace kelvo;

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

class CheckingSink : public MessageSink {
public:
    void Deliver(const Message& m) override
    {
        std::visit(Overloaded{
                       [this](const msg::WM_METERS_READ& meters) {
                           Check(meters.which == code::MeterA || meters.which == code::MeterB,
                                 "meter post names its block");
                           Check(page9, "meter post only on the system page");
                           Check(++meterPosts <= 1, "one meter post per arming");
                       },
                       [](const msg::WM_PERMISSION_READ&) {},
                       [](const msg::WM_SYSTEM_READ&) {},
                       [](const msg::WM_IMAGE_READ&) {},
                       [](const msg::WM_STORED_MODES_READ&) {},
                       [](const auto&) { Check(false, "only parser messages are posted"); },
                   },
                   m);
    }
    void ShowBox(std::string_view text) override { Check(text == "11", "only the mismatch box"); }
    bool page9 = false;
    int meterPosts = 0;
};

// The frame just sent, picked by the set-up byte.
void PrepareSent(DeviceState& st, int kind, unsigned pick, std::uint8_t arg)
{
    static constexpr int kRequests[] = {0,   code::StorePermission, code::Names, code::SystemBlock, code::Image,
                                        code::Image, code::WriteSystem, code::WriteImage, code::Recall,
                                        code::Store, code::SystemPassword, code::PanelPassword, 0, 0, 0, 0};
    FrameRecord& tx = st.TxRecord(kind);
    const int c = kRequests[pick & 15];
    if (c == 0) {
        // A change frame or a poll: code and index from the argument.
        BuildFrame(tx, 4, static_cast<std::uint8_t>(arg % 25), static_cast<std::uint8_t>(arg >> 3), &arg, 1);
        return;
    }
    QueueRequest(st, c, pick == 5 ? static_cast<std::uint8_t>(1 + arg % 21) : arg);
    // Any frame of a multi-frame request may be the one outstanding.
    for (std::size_t skip = arg % 22; skip > 0 && st.Queue.Count() > 1; --skip)
        st.Queue.DropFirst();
    st.Queue.PopInto(tx);
    st.Queue.Clear();
}

constexpr std::uint8_t kResendsMark = 0xA5, kIdleMark = 0x5A;

void MarkLinkCounters(FrameRecord& rx)
{
    rx[rec::FailCount] = kResendsMark;
    rx[rec::EmptyPolls] = kIdleMark;
}

bool ParserOwned(std::size_t i)
{
    return i < kFrameArea || i == rec::ChecksumCopy || i == rec::RxStarted || i == rec::RxRefused ||
           (i >= rec::RxCount && i < rec::RxCount + 2) || (i >= rec::RxLength && i < rec::RxLength + 2);
}

// `before` is null after an accepted reply, which clears the whole record.
void CheckReceiveRecord(const FrameRecord& rx, const FrameRecord* before)
{
    const std::size_t pos = GetU16(rx, rec::RxCount);
    Check(pos <= kFrameArea, "position inside the frame area");
    for (std::size_t i = pos; i < kFrameArea; ++i)
        Check(rx[i] == 0, "nothing stored past the position");
    if (rx[rec::RxStarted] && pos >= 4) {
        const std::size_t L = GetU16(rx, rec::RxLength);
        Check(L >= 3 && L + 4 <= kFrameArea, "a kept length fits the frame area");
        Check(pos <= L + 4, "no byte past the frame");
    }
    for (std::size_t i = kFrameArea; before && i < kFrameRecordSize; ++i)
        if (!ParserOwned(i))
            Check(rx[i] == (*before)[i], "link bookkeeping untouched");
}

// Everything a reply can be applied to.
struct Applied {
    ParamImage image;
    SystemBlock system;
    SystemBlock sentSystem;
    ModeBank bank;
    std::array<std::uint8_t, 24> meters;
    std::uint8_t permission;

    explicit Applied(const DeviceState& st)
        : image(st.Image), system(st.System), sentSystem(st.SentSystem), bank(st.Bank), meters(st.Meters),
          permission(st.StorePermission)
    {
    }
};

template <typename T>
bool Same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The code byte, the index byte and then `n` record bytes, as a reply carries them, occur
// together in what came in since the record was last reset.
bool OnTheLine(const std::vector<std::uint8_t>& line, std::uint8_t code, const std::uint8_t* index,
               const std::uint8_t* record, std::size_t n)
{
    std::vector<std::uint8_t> needle{code};
    if (index)
        needle.push_back(*index);
    needle.insert(needle.end(), record, record + n);
    return std::search(line.begin(), line.end(),
                       std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) != line.end();
}

void CheckApplied(const DeviceState& st, const Applied& was, int accepted, std::uint8_t sentCode,
                  std::uint8_t sentIndex, const std::vector<std::uint8_t>& line)
{
    const bool current = accepted && ((sentCode == code::Image && sentIndex == 0) || sentCode == code::Recall);
    const bool system = accepted && sentCode == code::SystemBlock;
    const bool stored = accepted && sentCode == code::Image && sentIndex >= 1 && sentIndex <= kStoredModeCount;
    const bool name = accepted && sentCode == code::Names;

    if (!current) {
        ParamImage img = st.Image;
        if (name && sentIndex == 0)
            std::memcpy(img.ModeName, was.image.ModeName, kModeNameSize);
        Check(Same(img, was.image), "current settings only from the image or recall reply");
    } else if (sentCode == code::Image) {
        Check(OnTheLine(line, code::Image, &sentIndex, Bytes(st.Image), sizeof(ParamImage)),
              "current settings are the bytes of the image reply");
    }
    if (system) {
        Check(Same(st.SentSystem, st.System), "system reply fills both copies");
        Check(OnTheLine(line, code::SystemBlock, nullptr, Bytes(st.System), sizeof(SystemBlock)),
              "system block is the bytes of its reply");
    } else {
        Check(Same(st.System, was.system) && Same(st.SentSystem, was.sentSystem),
              "system block only from the system reply");
    }
    for (int k = 1; k <= kStoredModeCount; ++k) {
        ParamImage mode = st.Bank.StoredModes[k - 1];
        const ParamImage& before = was.bank.StoredModes[k - 1];
        if (stored && k == sentIndex) {
            const auto idx = static_cast<std::uint8_t>(k);
            Check(OnTheLine(line, code::Image, &idx, Bytes(mode), sizeof(ParamImage)),
                  "a stored mode is the reply for that mode");
            continue;
        }
        if (name && k == sentIndex)
            std::memcpy(mode.ModeName, before.ModeName, kModeNameSize);
        Check(Same(mode, before), "other stored modes untouched");
    }
    if (!(accepted && (sentCode == code::MeterA || sentCode == code::MeterB)))
        Check(st.Meters == was.meters, "meters only from a meter reply");
    if (!(accepted && sentCode == code::StorePermission))
        Check(st.StorePermission == was.permission, "permission only from its reply");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t setup = data[0], arg = data[1];
    const int kind = (setup & 1) ? LinkUsb : LinkCom;
    const int other = kind == LinkUsb ? LinkCom : LinkUsb;

    auto st = std::make_unique<DeviceState>();
    CheckingSink sink;
    sink.page9 = (setup & 4) != 0;
    st->Sink = &sink;
    st->LinkKind = kind;
    st->CurrentPage = sink.page9 ? kSystemPage : 2;
    PrepareSent(*st, kind, setup >> 4, arg);
    for (int w = 0; w < 1 + (arg & 1); ++w)
        NoteFrameWritten(*st, kind);
    MarkLinkCounters(st->RxRecord(kind));
    std::vector<std::uint8_t> line; // what came in since the receive record was last reset
    const std::array<std::uint8_t, sizeof(SystemBlock)> storedSystem = [&] {
        std::array<std::uint8_t, sizeof(SystemBlock)> a{};
        std::memcpy(a.data(), Bytes(st->Bank.StoredSystemBlock), a.size());
        return a;
    }();

    std::size_t at = 2;
    while (at < size) {
        std::size_t n = data[at++];
        if (n == 0) {
            st->RxRecord(kind).fill(0);
            MarkLinkCounters(st->RxRecord(kind));
            line.clear();
            continue;
        }
        n = std::min(n, size - at);
        const std::uint8_t* batch = data + at;
        at += n;

        if (setup & 2) {
            const FrameRecord otherRx = st->RxRecord(other), rx = st->RxRecord(kind);
            Check(FeedBytes(*st, other, batch, n) == 0, "bytes of the other link kind refused");
            Check(st->RxRecord(other) == otherRx && st->RxRecord(kind) == rx, "other kind changes nothing");
        }

        const FrameRecord rxBefore = st->RxRecord(kind);
        const FrameRecord otherRx = st->RxRecord(other), otherTx = st->TxRecord(other);
        std::array<std::uint8_t, 4> txHead;
        std::copy_n(st->TxRecord(kind).begin(), 4, txHead.begin());

        const std::uint8_t sentCode = st->TxRecord(kind)[4], sentIndex = st->TxRecord(kind)[5];
        const auto was = std::make_unique<Applied>(*st);
        line.insert(line.end(), batch, batch + n);

        const int r = FeedBytes(*st, kind, batch, n);
        Check(r == 0 || r == 1, "result is 0 or 1");
        CheckApplied(*st, *was, r, sentCode, sentIndex, line);
        if (r == 1)
            line.clear();
        const FrameRecord& rx = st->RxRecord(kind);
        CheckReceiveRecord(rx, r == 1 ? nullptr : &rxBefore);
        if (r == 1) {
            Check(std::all_of(rx.begin(), rx.end(), [](std::uint8_t b) { return b == 0; }), "accepted: record reset");
            Check(std::all_of(st->TxRecord(kind).begin() + 4, st->TxRecord(kind).end(),
                              [](std::uint8_t b) { return b == 0; }),
                  "accepted: transmit record cleared");
            MarkLinkCounters(st->RxRecord(kind));
        }
        Check(std::equal(txHead.begin(), txHead.end(), st->TxRecord(kind).begin()), "transmit header kept");
        Check(st->RxRecord(other) == otherRx && st->TxRecord(other) == otherTx, "the other link untouched");
        Check(std::memcmp(Bytes(st->Bank.StoredSystemBlock), storedSystem.data(), storedSystem.size()) == 0,
              "stored system block untouched");
        Check(st->Bank.StoredModesValid == 0, "bank validity untouched");
        Check(st->TransferBusy == 0 || st->TransferBusy == 1, "busy flag is a flag");

        if (setup & 8) {
            st->MeterPostArmed = true;
            sink.meterPosts = 0;
        }
    }
    return 0;
}

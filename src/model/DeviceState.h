#pragma once
// All device storage of one console: images and shadows, the mode bank, frame records,
// request queue, meters and flags, guarded by ImageLock.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "model/Frames.h"
#include "model/Messages.h"
#include "model/Records.h"

namespace kelvo {

class EditRecorder;

// Link kinds.
enum : int { LinkNone = 0, LinkCom = 1, LinkUsb = 2 };

constexpr int kSystemPage = 9;

// Where the parser and the worker post. The window implements it with queued calls,
// tests with a recorder. Called from the link thread.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A message of the worker or the parser.
    virtual void Deliver(const Message& m) = 0;
    // A message box the parser asks for; text in the system's own words.
    virtual void ShowBox(std::string_view text) = 0;
    // A numbered bulk frame was written (the progress window is called directly, not posted).
    virtual void ReportProgress(int /*sequence*/) {}
};

// The EQ band sets the window builds over the image; told when records change beneath them.
class BandSetObserver {
public:
    static constexpr int kAll = -1;
    virtual ~BandSetObserver() = default;
    // view: curve view identifier 0..17, or kAll.
    virtual void ReloadBandSet(int view) = 0;
};

constexpr std::size_t kPasswordEntrySize = 21;
namespace pwentry {
constexpr std::size_t NewPanel = 4;   // 4 bytes
constexpr std::size_t OldSystem = 8;  // 4 bytes, first four of SystemPassword at read-back
constexpr std::size_t NewSystem = 14; // 6 bytes
constexpr std::size_t Terminator = 20;
} // namespace pwentry

// Per link: complete writes of the frame in flight, and the replies still owed to the
// frame answered before it (each earlier write of it may yet be answered).
struct ReplyTrack {
    std::uint8_t writes = 0;
    std::uint8_t owed = 0;
    std::uint8_t owedCode = 0;
    std::uint8_t owedIndex = 0;
};

struct DeviceState {
    DeviceState();
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;

    ParamImage Image{};      // edit copy
    ParamImage SentImage{};  // what the processor holds
    SystemBlock System{};    // edit copy
    SystemBlock SentSystem{};
    ModeBank Bank{};         // StoredSystemBlock, StoredModes, StoredModesValid

    FrameRecord SyncFrame{}; // built by the sync engine; COM transmit record
    FrameRecord UsbTx{};
    FrameRecord UsbRx{};
    FrameRecord ComRx{};
    CSendDataQueue Queue;
    std::array<ReplyTrack, 3> Replies{}; // by link kind
    // Replies accepted so far on any link: a waiter that saw its change leave in a frame
    // knows the frame was answered once this has moved past it.
    std::uint64_t AcceptedReplies = 0;

    std::array<std::uint8_t, 24> Meters{};
    std::array<std::uint8_t, kPasswordEntrySize> PasswordEntry{};
    std::uint8_t PollToggle = 0;
    std::uint8_t OutputModeFallback = 1;

    std::atomic<bool> MeterPostArmed{true};
    std::atomic<std::uint8_t> StorePermission{0};
    std::atomic<int> TransferBusy{0};
    std::atomic<int> LinkKind{LinkNone};
    std::atomic<int> CurrentPage{8};

    MessageSink* Sink = nullptr;         // null until the main window exists
    BandSetObserver* BandSets = nullptr; // null until the band sets exist
    EditRecorder* Recorder = nullptr;    // the undo history, GUI thread only; null without one

    mutable std::recursive_mutex ImageLock;

    FrameRecord& TxRecord(int kind) { return kind == LinkUsb ? UsbTx : SyncFrame; }
    FrameRecord& RxRecord(int kind) { return kind == LinkUsb ? UsbRx : ComRx; }
    void ReloadBandSet(int view)
    {
        if (BandSets)
            BandSets->ReloadBandSet(view);
    }
    void Deliver(const Message& m)
    {
        if (Sink)
            Sink->Deliver(m);
    }
};

} // namespace kelvo

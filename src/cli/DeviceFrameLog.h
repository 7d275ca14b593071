#pragma once
// What kelvoctl sees on the line: both directions split into frames, for the --log-frames
// file and for saying which exchange failed. Password bytes never reach the text.
#include <QString>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/FrameTap.h"

class QFile;

namespace kelvoctl {

// Splits a byte stream into frames (FF 55, length, body, checksum). Bytes that belong to
// no frame come out as noise (in pieces of at most a frame area's size, wherever the reads
// cut the stream); a frame cut short stays pending until more bytes arrive.
class FrameSplitter {
public:
    struct Piece {
        enum Kind { Frame, Noise, Partial } kind = Frame;
        std::vector<std::uint8_t> bytes;
    };
    void Feed(const std::uint8_t* bytes, std::size_t n, std::vector<Piece>& out);
    // Ends the stream: pending noise, then a pending partial frame.
    void Flush(std::vector<Piece>& out);

private:
    void EmitNoise(std::vector<Piece>& out);
    std::vector<std::uint8_t> frame_;
    std::vector<std::uint8_t> noise_;
};

// Upper-case hex of a frame, or of the start of one (complete = false), with the password
// bytes and the checksums that would give away their sum shown as "**". outgoing: written
// by the console; otherwise sent by the processor.
std::string MaskedFrameText(bool outgoing, const std::uint8_t* frame, std::size_t n, bool complete = true);

// Collects what the link's tap reports (any thread, never blocking for long) and, on the
// owner's thread, turns it into log lines and a summary of the last exchange.
class LineWatch {
public:
    LineWatch();
    ~LineWatch();
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // Starts writing every frame to path (truncated). False with the reason in error.
    bool OpenLog(const QString& path, QString& error);
    kelvo::FrameTap Tap();

    // Processes what the tap collected since the last call; writes the log lines.
    void Drain();
    // Drains, then logs any partial frame and closes the log.
    void Finish();

    // The last frame the console wrote (code -1: none yet), and how many bytes have come
    // back since it was written.
    int LastOutgoingCode() const { return lastCode_; }
    int LastOutgoingIndex() const { return lastIndex_; }
    std::size_t BytesSinceLastWrite() const { return bytesSinceWrite_; }
    // False when writing the log failed.
    bool LogOk() const { return logOk_; }
    // What the replies to the frame in flight (its resends included) showed: its own bytes
    // coming back (a loopback or an echoing port), a refusal and its status (0: none), and
    // the longest time a reply came after its frame's last write (0: none was later than
    // the link allows), this frame's or an earlier one's.
    bool Echoed() const { return echoed_; }
    int RefusalStatus() const { return refusalStatus_; }
    int SlowestLateReplyMs() const { return slowestLateMs_; }
    // What the COM link allows a reply: the reply wait and its idle polls.
    static constexpr int kReplyAllowedMs = 1000;

    // When the line last carried something other than a meter poll and its reply: the
    // moment of the last such frame written or of the last bytes received for one.
    std::chrono::steady_clock::time_point LastActivity() const { return lastActivity_; }

private:
    struct Event {
        bool outgoing;
        double seconds;
        std::vector<std::uint8_t> bytes;
    };
    void Write(bool outgoing, double seconds, const FrameSplitter::Piece& p);
    void Witness(bool outgoing, double seconds, const std::vector<std::uint8_t>& frame);

    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::vector<Event> events_; // under mutex_

    FrameSplitter out_, in_;
    std::unique_ptr<QFile> log_;
    bool logOk_ = true;
    int lastCode_ = -1;
    int lastIndex_ = -1;
    std::size_t bytesSinceWrite_ = 0;
    std::vector<std::uint8_t> lastOut_;
    std::array<double, 256> writtenAt_{}; // by code: when its frame was last written, -1 never
    bool echoed_ = false;
    int refusalStatus_ = 0;
    int slowestLateMs_ = 0;
    std::chrono::steady_clock::time_point lastActivity_;
};

} // namespace kelvoctl

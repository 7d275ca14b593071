#include "cli/DeviceFrameLog.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "store/CliFiles.h"
#include "model/Frames.h"
#include "model/Records.h"
#include "sim/FrameLog.h"

namespace kelvoctl {

using namespace kelvo;

void FrameSplitter::EmitNoise(std::vector<Piece>& out)
{
    if (noise_.empty())
        return;
    out.push_back({Piece::Noise, std::move(noise_)});
    noise_.clear();
}

void FrameSplitter::Feed(const std::uint8_t* bytes, std::size_t n, std::vector<Piece>& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        // A line that sends only noise is logged a frame's worth at a time, not held whole.
        if (noise_.size() >= kFrameArea)
            EmitNoise(out);
        const std::uint8_t b = bytes[i];
        if (frame_.empty()) {
            if (b == 0xFF)
                frame_.push_back(b);
            else
                noise_.push_back(b);
            continue;
        }
        if (frame_.size() == 1 && b != 0x55) {
            // Not a header after all; a second FF may still start one.
            noise_.push_back(0xFF);
            frame_.clear();
            if (b == 0xFF)
                frame_.push_back(b);
            else
                noise_.push_back(b);
            continue;
        }
        frame_.push_back(b);
        if (frame_.size() < 4)
            continue;
        const std::size_t L = frame_[2] | (frame_[3] << 8);
        if (L < 3 || L + 4 > kFrameArea) {
            // No frame of the protocol is that long or that short.
            noise_.insert(noise_.end(), frame_.begin(), frame_.end());
            frame_.clear();
            continue;
        }
        if (frame_.size() == L + 4) {
            EmitNoise(out);
            out.push_back({Piece::Frame, std::move(frame_)});
            frame_.clear();
        }
    }
}

void FrameSplitter::Flush(std::vector<Piece>& out)
{
    EmitNoise(out);
    if (!frame_.empty()) {
        out.push_back({Piece::Partial, std::move(frame_)});
        frame_.clear();
    }
}

std::string MaskedFrameText(bool outgoing, const std::uint8_t* frame, std::size_t n, bool complete)
{
    std::string text = sim::FrameToLogText(frame, n);
    if (outgoing || n < 5 || frame[4] != code::SystemBlock)
        return text;
    // The system block reply starts its data at the index byte and carries both passwords.
    constexpr std::size_t first = 5 + offsetof(SystemBlock, PanelPassword);
    constexpr std::size_t last = 5 + offsetof(SystemBlock, Reserved); // exclusive
    auto mask = [&](std::size_t i) { text.replace(3 * i, 2, "**"); };
    for (std::size_t i = first; i < last && i < n; ++i)
        mask(i);
    if (complete && n > last)
        mask(n - 1);
    return text;
}

LineWatch::LineWatch() : start_(std::chrono::steady_clock::now()), lastActivity_(start_) { writtenAt_.fill(-1); }

LineWatch::~LineWatch() = default;

bool LineWatch::OpenLog(const QString& path, QString& error)
{
    auto f = std::make_unique<QFile>();
    if (!OpenWrite(*f, path, error))
        return false;
    log_ = std::move(f);
    return true;
}

FrameTap LineWatch::Tap()
{
    return [this](bool outgoing, const std::uint8_t* bytes, std::size_t n) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::lock_guard lock(mutex_);
        events_.push_back({outgoing, seconds, std::vector<std::uint8_t>(bytes, bytes + n)});
    };
}

void LineWatch::Write(bool outgoing, double seconds, const FrameSplitter::Piece& p)
{
    if (!log_ || !logOk_)
        return;
    const char* dir = outgoing ? "TX" : "RX";
    std::string line;
    char head[48];
    switch (p.kind) {
    case FrameSplitter::Piece::Frame:
        std::snprintf(head, sizeof head, "%10.3f %s ", seconds, dir);
        line = head + MaskedFrameText(outgoing, p.bytes.data(), p.bytes.size());
        break;
    case FrameSplitter::Piece::Partial:
        std::snprintf(head, sizeof head, "%10.3f %s-PARTIAL ", seconds, dir);
        line = head + MaskedFrameText(outgoing, p.bytes.data(), p.bytes.size(), false);
        break;
    case FrameSplitter::Piece::Noise:
        // Only the count: a frame whose header was damaged may still carry a password.
        std::snprintf(head, sizeof head, "%10.3f %s-NOISE %zu bytes outside any frame", seconds, dir,
                      p.bytes.size());
        line = head;
        break;
    }
    line += '\n';
    if (log_->write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size()))
        logOk_ = false;
}

void LineWatch::Witness(bool outgoing, double seconds, const std::vector<std::uint8_t>& frame)
{
    if (frame.size() < 6)
        return;
    if (outgoing) {
        if (frame != lastOut_) { // a new frame, not the same one written again
            echoed_ = false;
            refusalStatus_ = 0;
            slowestLateMs_ = 0;
            lastOut_ = frame;
        }
        lastCode_ = frame[4];
        lastIndex_ = frame[5];
        writtenAt_[frame[4]] = seconds;
        bytesSinceWrite_ = 0;
        return;
    }
    if (frame == lastOut_) {
        echoed_ = true;
        return;
    }
    const std::uint8_t c = frame[4];
    if (c == lastCode_) {
        const unsigned length = frame[2] | (frame[3] << 8);
        if (length == 3 && frame[5] >= 1 && frame[5] <= 3)
            refusalStatus_ = frame[5];
    }
    // A reply to this frame or to an earlier one, come after the link stopped waiting for
    // it: how late it was, counted from the last write of its frame.
    if (writtenAt_[c] < 0)
        return;
    const int ms = static_cast<int>((seconds - writtenAt_[c]) * 1000.0);
    if (ms > kReplyAllowedMs)
        slowestLateMs_ = std::max(slowestLateMs_, ms);
}

void LineWatch::Drain()
{
    std::vector<Event> events;
    {
        std::lock_guard lock(mutex_);
        events.swap(events_);
    }
    std::vector<FrameSplitter::Piece> pieces;
    for (const Event& e : events) {
        pieces.clear();
        (e.outgoing ? out_ : in_).Feed(e.bytes.data(), e.bytes.size(), pieces);
        for (const auto& p : pieces)
            if (p.kind == FrameSplitter::Piece::Frame)
                Witness(e.outgoing, e.seconds, p.bytes);
        if (!e.outgoing)
            bytesSinceWrite_ += e.bytes.size();
        if (lastCode_ != code::MeterA && lastCode_ != code::MeterB)
            lastActivity_ = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(e.seconds));
        for (const auto& p : pieces)
            Write(e.outgoing, e.seconds, p);
    }
    if (log_ && logOk_ && !log_->flush())
        logOk_ = false;
}

void LineWatch::Finish()
{
    Drain();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::vector<FrameSplitter::Piece> pieces;
    out_.Flush(pieces);
    for (const auto& p : pieces)
        Write(true, seconds, p);
    pieces.clear();
    in_.Flush(pieces);
    for (const auto& p : pieces)
        Write(false, seconds, p);
    if (log_) {
        if (!log_->flush())
            logOk_ = false;
        log_->close();
        log_.reset();
    }
}

} // namespace kelvoctl

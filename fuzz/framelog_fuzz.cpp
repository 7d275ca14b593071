// The splitter behind kelvoctl's --log-frames, on an arbitrary byte stream.
//
// Input: a byte whose bit 0 says which direction the stream is and whose other bits seed
// how it is cut into reads; the rest is the stream. Cut or whole, the splitter must give
// the same pieces, lose and invent no byte, and every frame it names must be one; the log
// text of each piece holds hex and masks only.
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "cli/DeviceFrameLog.h"

using kelvo::fuzz::Check;
using kelvoctl::FrameSplitter;

namespace {

std::vector<FrameSplitter::Piece> Split(const std::uint8_t* p, std::size_t n, unsigned seed)
{
    FrameSplitter s;
    std::vector<FrameSplitter::Piece> out;
    std::size_t at = 0;
    while (at < n) {
        std::size_t step = seed == 0 ? n - at : 1 + (seed + at * 7) % (seed + 3);
        step = std::min(step, n - at);
        s.Feed(p + at, step, out);
        at += step;
    }
    s.Flush(out);
    return out;
}

void CheckLogText(const std::string& text)
{
    for (char c : text)
        Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ' || c == '*', "log text is hex and masks");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 20000)
        return 0;
    const bool outgoing = (data[0] & 1) != 0;
    const unsigned seed = data[0] >> 1;
    const std::uint8_t* stream = data + 1;
    const std::size_t n = size - 1;

    const auto whole = Split(stream, n, 0);
    const auto cut = Split(stream, n, seed);
    Check(whole.size() == cut.size(), "cutting the stream changes no piece");
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto& p = whole[i];
        Check(p.kind == cut[i].kind && p.bytes == cut[i].bytes, "cutting the stream changes no piece");
        Check(!p.bytes.empty(), "no empty piece");
        joined.insert(joined.end(), p.bytes.begin(), p.bytes.end());
        if (p.kind == FrameSplitter::Piece::Frame) {
            Check(p.bytes.size() >= 7 && p.bytes[0] == 0xFF && p.bytes[1] == 0x55, "a frame starts with its header");
            Check(p.bytes.size() == std::size_t(p.bytes[2] | (p.bytes[3] << 8)) + 4u, "a frame is as long as it says");
            CheckLogText(kelvoctl::MaskedFrameText(outgoing, p.bytes.data(), p.bytes.size()));
        } else if (p.kind == FrameSplitter::Piece::Partial) {
            Check(i + 1 == whole.size(), "a partial frame comes last");
            CheckLogText(kelvoctl::MaskedFrameText(outgoing, p.bytes.data(), p.bytes.size(), false));
        }
    }
    Check(joined == std::vector<std::uint8_t>(stream, stream + n), "the pieces are the stream");
    return 0;
}

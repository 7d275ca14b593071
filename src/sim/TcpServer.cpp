#include "sim/TcpServer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

namespace kelvo::sim {

namespace {
constexpr Micros kHangupGrace{50000};
} // namespace

bool ParseHostPort(std::string_view text, std::string& host, std::uint16_t& port, std::string& error)
{
    std::string_view h;
    std::string_view p;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "expected [ADDRESS]:PORT, not \"" + std::string(text) + "\"";
            return false;
        }
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos || text.find(':') != colon) {
            error = "expected HOST:PORT, not \"" + std::string(text) + "\"";
            return false;
        }
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
    }
    if (h.empty()) {
        error = "no host in \"" + std::string(text) + "\"";
        return false;
    }
    // A name or an address, nothing else: brackets, spaces or control bytes in a host would
    // only come back garbled in the messages that name it.
    const bool bracketed = text.front() == '[';
    for (const char c : h) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool ok = bracketed ? alnum || c == ':' || c == '.' || c == '%' : alnum || c == '.' || c == '-' || c == '_';
        if (!ok) {
            error = "no host name or address in \"" + std::string(text) + "\"";
            return false;
        }
    }
    if (bracketed && h.find(':') == std::string_view::npos) {
        error = "brackets hold an IPv6 address, not \"" + std::string(h) + "\"";
        return false;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (p.empty() || ec != std::errc() || end != p.data() + p.size() || value > 65535) {
        error = "bad port in \"" + std::string(text) + "\"";
        return false;
    }
    host = std::string(h);
    port = static_cast<std::uint16_t>(value);
    return true;
}

TcpServer::TcpServer(SimProcessor& sim) : sim_(sim) {}

TcpServer::~TcpServer() { Close(); }

bool TcpServer::Listen(const std::string& host, std::uint16_t port, std::string& error)
{
    Close();
    listener_ = net::Listen(host, port, host_, port_, error);
    return listener_ != net::kNoSocket;
}

std::string TcpServer::Address() const
{
    const bool v6 = host_.find(':') != std::string::npos;
    return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void TcpServer::DropClient()
{
    net::Close(client_);
    client_ = net::kNoSocket;
    out_.clear();
}

void TcpServer::Close()
{
    DropClient();
    net::Close(listener_);
    listener_ = net::kNoSocket;
}

void TcpServer::Pump(Micros now)
{
    for (net::Socket s; (s = net::Accept(listener_)) != net::kNoSocket;) {
        if (client_ == net::kNoSocket)
            client_ = s;
        else
            net::Close(s); // the line is taken
    }
    std::uint8_t buf[4096];
    while (client_ != net::kNoSocket) {
        const long r = net::Receive(client_, buf, sizeof buf);
        if (r > 0) {
            sim_.Receive(buf, static_cast<std::size_t>(r), now);
            continue;
        }
        if (r != net::kWouldBlock)
            DropClient(); // the console hung up; the processor keeps its memory
        break;
    }
    // Replies leave on the wire whether or not anyone listens.
    for (;;) {
        const std::size_t n = sim_.Transmit(buf, sizeof buf, now);
        if (n == 0)
            break;
        if (client_ != net::kNoSocket)
            out_.insert(out_.end(), buf, buf + n);
    }
    while (client_ != net::kNoSocket && !out_.empty()) {
        const long w = net::Send(client_, out_.data(), out_.size());
        if (w > 0) {
            out_.erase(out_.begin(), out_.begin() + w);
            continue;
        }
        if (w != net::kWouldBlock)
            DropClient();
        break;
    }
}

int TcpServer::Run(const std::function<bool()>& stop)
{
    const auto epoch = std::chrono::steady_clock::now();
    auto clock = [&] { return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - epoch); };
    std::optional<Micros> goneSince;
    while (!stop()) {
        if (listener_ == net::kNoSocket) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const Micros now = clock();
        Pump(now);
        if (!sim_.Present(now) && sim_.DueCount(now) == 0 && out_.empty()) {
            if (!goneSince)
                goneSince = now;
            if (now - *goneSince >= kHangupGrace) {
                Close();
                continue;
            }
        }
        int timeoutMs = 10;
        if (!out_.empty())
            timeoutMs = 1;
        else if (const auto due = sim_.NextDue())
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>((*due - now).count() / 1000, 0, 10));
        const net::Socket readers[] = {listener_, client_};
        net::Wait(readers, 2, out_.empty() ? net::kNoSocket : client_, timeoutMs);
    }
    return 0;
}

} // namespace kelvo::sim

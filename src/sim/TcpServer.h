#pragma once
// Serves a simulated processor on a TCP port, as a serial-to-network adapter in front of
// the rack unit would: raw bytes both ways, one console at a time. Works on every platform.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimProcessor.h"
#include "sim/Sockets.h"

namespace kelvo::sim {

// "HOST:PORT", "[v6addr]:PORT"; the port 0..65535 (0: any free one). False with the
// reason in error.
bool ParseHostPort(std::string_view text, std::string& host, std::uint16_t& port, std::string& error);

class TcpServer {
public:
    explicit TcpServer(SimProcessor& sim);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    bool Listen(const std::string& host, std::uint16_t port, std::string& error);
    // The bound address, "127.0.0.1:40123" or "[::1]:40123".
    std::string Address() const;
    std::uint16_t Port() const { return port_; }

    // Moves bytes between the connected console and the simulator until stop() returns
    // true (checked at least every 10 ms). A second console is turned away while one is
    // connected, as a busy port would be. When the simulator vanishes the connection and
    // the listener close. Returns 0.
    int Run(const std::function<bool()>& stop);
    void Close();

private:
    void DropClient();
    void Pump(Micros now);

    SimProcessor& sim_;
    net::Socket listener_ = net::kNoSocket;
    net::Socket client_ = net::kNoSocket;
    std::string host_;
    std::uint16_t port_ = 0;
    std::vector<std::uint8_t> out_; // due bytes the socket has not taken yet
};

} // namespace kelvo::sim
